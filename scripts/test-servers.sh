#!/usr/bin/env bash
# Two `zade serve` on one throwaway PostgreSQL cluster behind nginx (docs/nginx-zade.conf, its
# ports moved to free loopback ones): browsers stay on their server; clerks on both servers at
# once number their plans without a repeat; two refund runs on one account, one on each server,
# pay each plan once; the sign-in guard counts failures made on both; and when one server is
# killed with SIGKILL while its clerks save, the other's clerks keep working, the killed
# server's users are told their session ended and the database holds no half-written record.
# The clerks (tests/servers/clerks.mjs) use the HTTP API as the browser does.
# Prints "# pass N" / "# fail N" for scripts/test.sh.
# Usage: scripts/test-servers.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
. scripts/checks.sh

command -v nginx >/dev/null || { bad "nginx no está instalado (scripts/install-deps.sh)"; finish; }
work=$(mktemp -d /tmp/zade-servers.XXXXXX)
chmod 755 "$work"
# A port nobody listens on now (other clusters may run on this machine).
pgport=$(freeport)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  bash scripts/pg-cluster.sh stop "$work/pg" "$pgport"
  # ZADE_KEEP=1 leaves the servers' logs and the clerks' results for a look.
  if [ "${ZADE_KEEP:-}" = 1 ]; then echo "queda $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# The benchmark gives each server cores of its own, as if it had its machine, and leaves the
# rest to PostgreSQL, nginx and the clients (ZADE_BENCH_CPUS1, ZADE_BENCH_CPUS2 and
# ZADE_BENCH_CPUS_REST, in taskset's list form, change the split; empty: no pinning).
if [ "${ZADE_BENCH:-}" = 1 ]; then
  last=$(($(nproc) - 1))
  cpus1=${ZADE_BENCH_CPUS1-1-3}
  cpus2=${ZADE_BENCH_CPUS2-4-6}
  cpusRest=${ZADE_BENCH_CPUS_REST-7-$last}
fi
# The words that put a command on those cores (taskset runs it in its own place, so $! of a
# command started in the background stays the command's own).
pin() { [ -n "$1" ] && echo "taskset -c $1"; }
url=$($(pin "${cpusRest:-}") bash scripts/pg-cluster.sh start "$work/pg" "$pgport") || { bad "PostgreSQL desechable"; finish; }
ZADE_ADMIN_PASSWORD=clave-admin "$build/zade" init-db --db "$url" >/dev/null || { bad "init-db"; finish; }
"$build/zade" user add --db "$url" ana --password clave-ana >/dev/null || { bad "user add"; finish; }
# The demo company (employees, classes, banks, the refund run's settings), with the change log
# of plans on, as an administrator sets it.
"$build/zade" demo --db "$url" --employees 300 >/dev/null || { bad "demo"; finish; }
sql() { psql "$url" -v ON_ERROR_STOP=1 -tAqc "$1"; }
sql "INSERT INTO ZSYSFL (TABLA, RESPUESTA) VALUES ('AHE', 'LOGAHE')" || { bad "bitácora"; finish; }
# Employees whose bank details a bank file can carry.
sql "SELECT TRIM(EMPLEADO) FROM EMP WHERE ESTADO <> 'R' AND TRIM(CEDULA) <> '' AND TRIM(CTA_BANCO) <> ''
     ORDER BY EMPLEADO" >"$work/empleados"

p1=$(freeport); p2=$(freeport); pn=$(freeport); pn1=$(freeport)
for i in 1 2; do
  port_var=p$i
  mkdir -p "$work/datos$i"
  # Each server takes the browser's address from nginx, its trusted balancer.
  printf '[SERVIDOR]\nPROXY=127.0.0.1\nHILOS=512\nSESIONESUSUARIO=500\n' >"$work/datos$i/zade.ini"
  # Each server's connections carry its name, so the database shows whose transaction is open.
  cpus_var=cpus$i
  $(pin "${!cpus_var:-}") "$build/zade" serve --db "$url?application_name=zade$i" --listen "127.0.0.1:${!port_var}" --data "$work/datos$i" >"$work/serve$i.log" 2>&1 &
  pids+=($!)
  eval "pid$i=$!"
done
sed -e "s/127\\\\.0\\\\.0\\\\.1:8081/127\\\\.0\\\\.0\\\\.1:$p1/; s/127\\\\.0\\\\.0\\\\.1:8082/127\\\\.0\\\\.0\\\\.1:$p2/" \
  -e "s/127\.0\.0\.1:8081/127.0.0.1:$p1/; s/127\.0\.0\.1:8082/127.0.0.1:$p2/" \
  -e "s/listen 80;/listen 127.0.0.1:$pn;/" docs/nginx-zade.conf >"$work/zade-site.conf"
mkdir -p "$work/nginx-tmp" && chmod 777 "$work/nginx-tmp"
cat >"$work/nginx.conf" <<CONF
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log warn;
worker_processes 2;
events { worker_connections 2048; }
http {
  access_log off;
  client_body_temp_path $work/nginx-tmp/body;
  proxy_temp_path $work/nginx-tmp/proxy;
  fastcgi_temp_path $work/nginx-tmp/fastcgi;
  uwsgi_temp_path $work/nginx-tmp/uwsgi;
  scgi_temp_path $work/nginx-tmp/scgi;
  include $work/zade-site.conf;
  # The benchmark's one server behind the same nginx, so both sides pay for the proxy.
  upstream zade_solo { server 127.0.0.1:$p1; keepalive 64; }
  server {
    listen 127.0.0.1:$pn1;
    location / {
      proxy_pass http://zade_solo;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host \$http_host;
      proxy_set_header X-Forwarded-For \$proxy_add_x_forwarded_for;
      proxy_read_timeout 90s;
      proxy_buffering off;
    }
  }
}
CONF
nginx -t -p "$work" -c "$work/nginx.conf" >"$work/nginx-t.log" 2>&1 && ok "nginx acepta docs/nginx-zade.conf" \
  || { cat "$work/nginx-t.log"; bad "nginx -t"; finish; }
$(pin "${cpusRest:-}") nginx -p "$work" -c "$work/nginx.conf" &
pids+=($!)

base="http://127.0.0.1:$pn"
for port in "$p1" "$p2" "$pn"; do
  for _ in $(seq 1 100); do curl -fsS "http://127.0.0.1:$port/api/health" >/dev/null 2>&1 && break; sleep 0.1; done
done
check "/api/health por nginx" 'curl -fsS "$base/api/health" | grep -q "\"status\":\"ok\""'

# ZADE_BENCH=1: the benchmark of one server against two behind nginx, on this set-up, instead
# of the checks below.
if [ "${ZADE_BENCH:-}" = 1 ]; then
  ZADE_BENCH_ONE="127.0.0.1:$pn1" ZADE_BENCH_TWO="127.0.0.1:$pn" ZADE_BENCH_PASSWORD=clave-admin \
    $(pin "${cpusRest:-}") "$build/zade_bench" --benchmark_filter="${ZADE_BENCH_FILTER:-BM_Servers}" \
    && ok "benchmark" || bad "benchmark"
  finish
fi

# Eight browsers sign in through nginx; each keeps its own cookies.
signin() {  # jar user password -> status
  curl -sS -o "$1.body" -w '%{http_code}' -b "$1" -c "$1" -H 'Content-Type: application/json' \
    -d "{\"user\":\"$2\",\"password\":\"$3\"}" "$base/api/session"
}
nodes=""
for c in $(seq 1 8); do
  jar=$work/cliente$c
  check "ingreso del cliente $c" '[ "$(signin "$jar" admin clave-admin)" = 200 ]'
  nodes+=" $(awk '$6 == "zade_nodo" {print $7}' "$jar" | tail -1)"
done
check "los ingresos se reparten entre los dos servidores ($nodes)" '[[ "$nodes" == *1* && "$nodes" == *2* ]]'
sticky=0
for c in $(seq 1 8); do
  for _ in 1 2 3 4 5; do
    [ "$(curl -sS -o /dev/null -w '%{http_code}' -b "$work/cliente$c" "$base/api/session")" = 200 ] || sticky=1
  done
done
check "cada navegador sigue en su servidor" '[ "$sticky" -eq 0 ]'

clerks=tests/servers/clerks.mjs
# The plans the clerks save carry their instalment from here on: 1000000 + i for plan i.
key=1000000
# Eight clerks at once, on both servers, insert 2,000 plans through the register's form.
node "$clerks" insert "$base" 8 2000 "$work/empleados" "$work/altas.json" >"$work/altas.log" 2>&1
check "8 empleados a la vez grabaron 2000 ahorros en los dos servidores ($(head -c 300 "$work/altas.json"))" \
  'python3 -c "import json,sys; r=json.load(open(sys.argv[1])); s=r[\"saved\"]; sys.exit(not (not r[\"errors\"] and s.get(\"1\",0)>0 and s.get(\"2\",0)>0 and sum(s.values())==2000))" "$work/altas.json"'
# The numbers come from one counter row locked in the database: none repeats, none is skipped.
read -r plans numbers low high counter <<<"$(sql "SELECT COUNT(*), COUNT(DISTINCT N_AHORRO),
  MIN(CAST(SUBSTR(N_AHORRO, 5) AS INTEGER)), MAX(CAST(SUBSTR(N_AHORRO, 5) AS INTEGER)),
  (SELECT CONSECUTIVO FROM CNS WHERE MODULO = 'TNHE')
  FROM AHE WHERE VR_CUOTA BETWEEN $key AND $key + 1999" | tr '|' ' ')"
check "2000 ahorros con 2000 números distintos, del $low al $high, y el consecutivo en $counter" \
  '[ "$plans" = 2000 ] && [ "$numbers" = 2000 ] && [ $((high - low + 1)) = 2000 ] && [ "$counter" = "$high" ]'
check "cada ahorro nuevo está en la bitácora una vez" \
  '[ "$(sql "SELECT COUNT(*) FROM AHE JOIN ZSYLOG ON ZSYLOG.TABLA = '"'"'AHE'"'"' AND ZSYLOG.ACCION = 1
        AND SUBSTR(ZSYLOG.IMAGEN, 29, 12) = AHE.N_AHORRO WHERE AHE.VR_CUOTA BETWEEN $key AND $key + 1999")" = 2000 ]'

# 300 of them to be refunded on one day, each with a balance of its own; two clerks, one on each
# server, generate the refunds of that day on the same account at the same time.
sql "UPDATE AHE SET ESTADO = 'D', F_DEPOSITO = '20010315', ACUMULADO = 100000 + (VR_CUOTA - $key) * 10
     WHERE VR_CUOTA BETWEEN $key AND $key + 299"
expected=$(sql "SELECT SUM(ACUMULADO) FROM AHE WHERE ESTADO = 'D' AND F_DEPOSITO = '20010315'")
node "$clerks" refund "$base" 15.03.2001 15.03.2001 07 0001 20512345678 "$work/banco" >"$work/devoluciones.log" 2>&1
check "dos generaciones a la vez en los dos servidores terminaron ($(head -c 600 "$work/banco/result.json" 2>/dev/null))" \
  '[ -s "$work/banco/result.json" ]'
check "los 300 ahorros quedaron en cero" \
  '[ "$(sql "SELECT COUNT(*) FROM AHE WHERE VR_CUOTA BETWEEN $key AND $key + 299 AND ACUMULADO = 0")" = 300 ]'
# Each plan's payment is one detail record (its value in columns 64 to 73) in one of the files.
cat "$work"/banco/servidor*.txt 2>/dev/null | tr -d '\r' | awk 'substr($0, 1, 1) == "6" {print substr($0, 64, 10) + 0}' \
  | sort -n >"$work/pagados"
seq 100000 10 102990 >"$work/esperados"
check "los archivos del banco pagan cada ahorro una vez ($(wc -l <"$work/pagados") pagos)" 'cmp -s "$work/pagados" "$work/esperados"'
check "los movimientos bancarios suman lo pagado ($expected)" \
  '[ "$(sql "SELECT SUM(VALOR) FROM MBC WHERE REFERENCIA2 LIKE '"'"'%CREADO ZADE:GENTESOD%'"'"'")" = "$expected" ]'

# Failures alternate between the servers (no cookie: round robin); together they lock ana out.
for _ in 1 2 3 4 5; do curl -sS -o /dev/null -H 'Content-Type: application/json' \
  -d '{"user":"ana","password":"mala"}' "$base/api/session"; done
check "el límite de ingresos fallidos cuenta en los dos servidores" \
  '[ "$(signin "$work/ana" ana clave-ana)" = 429 ] && [ "$(signin "$work/ana2" ana clave-ana)" = 429 ]'
check "los fallos quedaron en la base de datos" \
  '[ "$(psql "$url" -tAc "SELECT FALLAS FROM ZSYING WHERE LLAVE = '"'"'u:ana'"'"'")" = 5 ]'

# The address's lock above is lifted, as an administrator would, for the clerks below.
sql "DELETE FROM ZSYING WHERE LLAVE LIKE 'a:%'"

# One server dies at once while clerks save on both: its clerks' browsers reach the other,
# which says their session ended; the other's clerks go on saving.
after=$((key + 500000))
saved() { sql "SELECT COUNT(*) FROM AHE WHERE VR_CUOTA >= $after"; }
node "$clerks" saving "$base" 8 "$work/empleados" "$work/guardando.json" >"$work/guardando.log" 2>&1 &
saving=$!
# Killed once some plans are saved, inside one of server 1's saves: the server is stopped, and
# killed while the database shows one of its transactions open (else it goes on a moment).
for _ in $(seq 1 300); do [ "$(saved)" -ge 200 ] && break; sleep 0.05; done
open=""
for _ in $(seq 1 200); do
  kill -STOP "$pid1"
  open=$(sql "SELECT STRING_AGG(LEFT(query, 30), ' / ') FROM pg_stat_activity
              WHERE application_name = 'zade1' AND xact_start IS NOT NULL
                AND (state = 'idle in transaction' OR query ~* '^\\s*(INSERT|UPDATE|DELETE)')")
  [ -n "$open" ] && break
  kill -CONT "$pid1"
  sleep 0.01
done
kill -KILL "$pid1"
wait "$pid1" 2>/dev/null
echo "SIGKILL con transacciones del servidor 1 abiertas, su última sentencia: ${open:-ninguna}"
atkill=$(saved)
for _ in $(seq 1 300); do [ "$(saved)" -ge $((atkill + 100)) ] && break; sleep 0.05; done
touch "$work/guardando.json.stop"
wait "$saving"
echo "ahorros grabados: $atkill al morir el servidor, $(saved) al final"
check "tras SIGKILL los empleados del otro servidor siguen grabando y los del muerto deben ingresar de nuevo" \
  'python3 - "$work/guardando.json" <<"PY"
import json, sys
r = json.load(open(sys.argv[1]))
on = {"1": [], "2": []}
for k, a in r["after"].items():
    on.setdefault(a["node"], []).append(a)
ok = on["1"] and on["2"] and all(a["during"] == "" and a["status"] == 200 for a in on["2"]) \
    and all(a["during"] and a["status"] == 401 and "terminó" in a["error"] for a in on["1"])
print(json.dumps(r["after"], ensure_ascii=False))
sys.exit(0 if ok else 1)
PY'
check "grabaron más tras la caída ($atkill, luego $(saved))" '[ "$(saved)" -gt "$atkill" ]'
# Nothing half-written: every plan whole, with its pair of log lines next to each other;
# every log line of a new plan names a plan that exists; no number above its counter.
check "cada ahorro está completo" '[ "$(sql "SELECT COUNT(*) FROM AHE WHERE VR_CUOTA >= $after AND NOT (
  TRIM(EMPLEADO) <> '"'"''"'"' AND CPTO = '"'"'2101'"'"' AND TRIM(CLASE_AHE) = '"'"'A1'"'"' AND LENGTH(N_AHORRO) = 12
  AND ESTADO = '"'"'A'"'"' AND TIPO_CUOTA = '"'"'P'"'"' AND TRIM(REFERENCIA) <> '"'"''"'"')")" = 0 ]'
check "ningún ahorro se grabó dos veces" \
  '[ "$(sql "SELECT COUNT(*) - COUNT(DISTINCT VR_CUOTA) FROM AHE WHERE VR_CUOTA >= $key")" = 0 ]'
check "cada ahorro tiene su par de líneas en la bitácora" '[ "$(sql "SELECT COUNT(*) FROM AHE WHERE VR_CUOTA >= $key AND NOT EXISTS (
  SELECT 1 FROM ZSYLOG A JOIN ZSYLOG B ON B.CNSLOG = A.CNSLOG - 1 AND B.ACCION = 9 AND B.TABLA = '"'"'AHE'"'"'
  WHERE A.TABLA = '"'"'AHE'"'"' AND A.ACCION = 1 AND SUBSTR(A.IMAGEN, 29, 12) = AHE.N_AHORRO)")" = 0 ]'
check "cada línea de un ahorro nuevo en la bitácora nombra un ahorro que existe" '[ "$(sql "SELECT COUNT(*) FROM ZSYLOG
  WHERE TABLA = '"'"'AHE'"'"' AND ACCION = 1 AND NOT EXISTS (SELECT 1 FROM AHE WHERE N_AHORRO = SUBSTR(ZSYLOG.IMAGEN, 29, 12))")" = 0 ]'
check "ningún número pasa de su consecutivo" '[ "$(sql "SELECT
  (SELECT MAX(CAST(SUBSTR(N_AHORRO, 5) AS INTEGER)) FROM AHE) <= (SELECT CONSECUTIVO FROM CNS WHERE MODULO = '"'"'TNHE'"'"')
  AND (SELECT MAX(CNSLOG) FROM ZSYLOG) <= (SELECT CONSECUTIVO FROM CNS WHERE MODULO = '"'"'ZSYLOG'"'"')")" = t ]'
alive=0; ended=0; other=0
for c in $(seq 1 8); do
  node=$(awk '$6 == "zade_nodo" {print $7}' "$work/cliente$c" | tail -1)
  code=$(curl -sS -o "$work/r$c" -w '%{http_code}' -b "$work/cliente$c" "$base/api/session")
  if [ "$node" = 2 ] && [ "$code" = 200 ]; then alive=$((alive + 1));
  elif [ "$node" = 1 ] && [ "$code" = 401 ] && grep -q "terminó" "$work/r$c"; then ended=$((ended + 1));
  else other=$((other + 1)); echo "cliente $c (servidor $node): $code $(cat "$work/r$c")"; fi
done
check "tras SIGKILL de un servidor: $alive siguen, $ended deben ingresar de nuevo" '[ "$other" -eq 0 ] && [ "$alive" -gt 0 ] && [ "$ended" -gt 0 ]'
check "/api/health por nginx con un servidor" 'curl -fsS "$base/api/health" | grep -q "\"status\":\"ok\""'
[ "$fail" -eq 0 ] || { tail -n 5 "$work"/serve*.log "$work/nginx-error.log" "$work"/altas.log "$work"/devoluciones.log "$work"/guardando.log; }
finish
