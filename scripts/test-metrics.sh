#!/usr/bin/env bash
# The server's metrics as a real Prometheus sees them: a `zade serve` on a throwaway SQLite
# company with its metrics on a listener of their own, and Prometheus (Debian's package) on a
# loopback port scraping it with the scrape configuration of docs/admin.md. A clerk signs in,
# someone fails a sign-in, a plan is saved through the register's form, a backup is taken and a
# refund run pays one plan; then Prometheus's HTTP API is asked for each zade_... series with
# the value expected, once it has scraped them. Every metric docs/admin.md lists is served.
# Prints "# pass N" / "# fail N" for scripts/test.sh.
# Usage: scripts/test-metrics.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
. scripts/checks.sh

command -v prometheus >/dev/null || { bad "prometheus no está instalado (scripts/install-deps.sh)"; finish; }
work=$(mktemp -d /tmp/zade-metrics.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  # ZADE_KEEP=1 leaves the logs and Prometheus's data for a look.
  if [ "${ZADE_KEEP:-}" = 1 ]; then echo "queda $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

db="sqlite:$work/zade.db"
ZADE_ADMIN_PASSWORD=clave-admin "$build/zade" init-db --db "$db" >/dev/null || { bad "init-db"; finish; }
"$build/zade" demo --db "$db" --employees 40 >/dev/null || { bad "demo"; finish; }
sql() { sqlite3 -batch "$work/zade.db" "$1"; }
employee=$(sql "SELECT TRIM(EMPLEADO) FROM EMP WHERE ESTADO <> 'R' AND TRIM(CEDULA) <> '' AND TRIM(CTA_BANCO) <> ''
                ORDER BY EMPLEADO LIMIT 1")
[ -n "$employee" ] || { bad "un empleado con cuenta en el banco"; finish; }

port=$(freeport); mport=$(freeport); pport=$(freeport)
mkdir -p "$work/datos"
# The metrics address as an administrator sets it in zade.ini.
printf '[SERVIDOR]\nMETRICAS=127.0.0.1:%s\n' "$mport" >"$work/datos/zade.ini"
"$build/zade" serve --db "$db" --listen "127.0.0.1:$port" --data "$work/datos" >"$work/serve.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do curl -fsS "http://127.0.0.1:$port/api/health" >/dev/null 2>&1 && break; sleep 0.1; done
check "el servidor sirve las métricas en su dirección" 'curl -fsS "http://127.0.0.1:$mport/metrics" | grep -q "^zade_build_info"'
check "la dirección pública no sirve /metrics" '[ "$(curl -sS -o /dev/null -w "%{http_code}" "http://127.0.0.1:$port/metrics")" = 404 ]'

# The scrape configuration of docs/admin.md, pointed at this server, scraping every second.
sed -n '/^# prometheus-zade.yml/,/^```/p' docs/admin.md | sed '1d;$d' |
  sed -e "s/127\.0\.0\.1:9464/127.0.0.1:$mport/" -e "s/scrape_interval: .*/scrape_interval: 1s/" >"$work/prometheus.yml"
check "docs/admin.md trae la configuración de Prometheus" 'grep -q "127.0.0.1:$mport" "$work/prometheus.yml"'
# The alert rules of docs/admin.md, which Prometheus must accept.
sed -n '/^# zade-alertas.yml/,/^```/p' docs/admin.md | sed '1d;$d' >"$work/zade-alertas.yml"
printf 'rule_files:\n  - %s\n' "$work/zade-alertas.yml" >>"$work/prometheus.yml"
if command -v promtool >/dev/null; then
  check "promtool acepta las tres reglas de alerta" 'promtool check rules "$work/zade-alertas.yml" >"$work/promtool.log" 2>&1'
fi
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/prometheus" \
  --web.listen-address="127.0.0.1:$pport" >"$work/prometheus.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do curl -fsS "http://127.0.0.1:$pport/-/ready" >/dev/null 2>&1 && break; sleep 0.2; done
if curl -fsS "http://127.0.0.1:$pport/-/ready" >/dev/null; then ok "Prometheus arrancó"; else cat "$work/prometheus.log"; bad "Prometheus arrancó"; finish; fi

# The work.
base="http://127.0.0.1:$port"
check "un ingreso fallido" '[ "$(curl -sS -o /dev/null -w "%{http_code}" -H "Content-Type: application/json" \
  -d "{\"user\":\"admin\",\"password\":\"mala\"}" "$base/api/session")" = 401 ]'
check "un ahorro grabado por el formulario del registro" \
  'node tests/servers/metrics.mjs register "$base" "$employee" 777777 >"$work/registro.json" 2>"$work/registro.log"'
check "una copia de la base de datos" '"$build/zade" backup --db "$db" --to "$work/copia.bak" >/dev/null'
sql "UPDATE AHE SET ESTADO = 'D', F_DEPOSITO = 20010315, ACUMULADO = 123456 WHERE VR_CUOTA = 777777"
node tests/servers/metrics.mjs refund "$base" 15.03.2001 15.03.2001 07 0001 20512345678 >"$work/devolucion.json" \
  2>"$work/devolucion.log"
check "una generación de devoluciones pagó el ahorro ($(head -c 300 "$work/devolucion.json"))" \
  'grep -q "Se pagaron 1 ahorro" "$work/devolucion.json"'
schema=$(sql "SELECT MAX(NUMERO) FROM ZSYVER")

# The value Prometheus holds for a query (empty when it has no series); waits for the scrapes
# after the work, up to 30 s, for the value to be what is expected.
value() {
  curl -fsS -G "http://127.0.0.1:$pport/api/v1/query" --data-urlencode "query=$1" 2>/dev/null |
    python3 -c 'import json,sys; r=json.load(sys.stdin)["data"]["result"]; print(r[0]["value"][1] if r else "")'
}
expect() {  # query, then a Python test of v (a float)
  local got=""
  for _ in $(seq 1 60); do
    got=$(value "$1")
    if [ -n "$got" ] && python3 -c "import sys; v=float(sys.argv[1]); sys.exit(0 if ($2) else 1)" "$got"; then
      ok "$1 = $got"
      return
    fi
    sleep 0.5
  done
  bad "$1: se esperaba $2, Prometheus tiene '${got}'"
}
expect 'up{job="zade"}' 'v == 1'
expect 'zade_build_info' 'v == 1'
expect 'zade_sign_ins_total{outcome="rechazo"}' 'v == 1'
expect 'zade_sign_ins_total{outcome="ingreso"}' 'v == 2'
expect 'zade_http_requests_total{route="/api/session",method="POST",code="4xx"}' 'v == 1'
expect 'sum(zade_http_request_duration_seconds_count{route="/api/session",method="POST"})' 'v == 3'
expect 'zade_events_duration_seconds_count{procedure="TNHE:FRMAHE"}' 'v >= 4'
expect 'zade_refund_run_duration_seconds_count' 'v == 1'
expect 'zade_refund_plans_paid_total' 'v == 1'
expect 'zade_refund_amount_paid_total' 'v == 123456'
expect 'zade_backups_total' 'v == 1'
expect 'time() - zade_backup_last_time_seconds' '0 <= v < 600'
expect 'zade_db_schema_version' "v == ${schema:-0}"
expect 'zade_sessions_signed_in' 'v == 0'
expect 'zade_db_pool_connections_idle' 'v >= 1'
expect 'process_resident_memory_bytes' 'v > 0'

# Every metric docs/admin.md lists is one the server serves, and the server serves none the page
# leaves out. A family whose series are named by a label shows from its first series on: the
# report runs (by report) once a report ran, which this work does not do; the standby's lag only
# on a server with a standby, which this one on SQLite has not (the standby's tests cover it).
curl -fsS "http://127.0.0.1:$mport/metrics" >"$work/metrics.txt"
documented=$(grep -oE '^\| `(zade|process)_[a-z_]+`' docs/admin.md | grep -oE '(zade|process)_[a-z_]+' |
  grep -vx -e zade_report_run_duration_seconds -e zade_db_standby_lag_seconds | sort -u)
served=$(grep -oE '^# TYPE (zade|process)_[a-z_]+' "$work/metrics.txt" | awk '{print $3}' | sort -u)
check "docs/admin.md nombra cada métrica servida ($(comm -13 <(echo "$documented") <(echo "$served") | tr '\n' ' '))" \
  '[ -z "$(comm -13 <(echo "$documented") <(echo "$served"))" ]'
check "el servidor sirve cada métrica de docs/admin.md ($(comm -23 <(echo "$documented") <(echo "$served") | tr '\n' ' '))" \
  '[ -n "$documented" ] && [ -z "$(comm -23 <(echo "$documented") <(echo "$served"))" ]'
finish
