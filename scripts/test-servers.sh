#!/usr/bin/env bash
# Two `zade serve` on one throwaway PostgreSQL cluster behind nginx (docs/nginx-zade.conf, its
# ports moved to free loopback ones): browsers stay on their server, the sign-in guard counts
# failures made on both, and when one server is killed with SIGKILL the other's clerks keep
# working while the killed server's users are told their session ended.
# Prints "# pass N" / "# fail N" for scripts/test.sh.
# Usage: scripts/test-servers.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
pass=0
fail=0
ok() { echo "ok: $1"; pass=$((pass + 1)); }
bad() { echo "FALLÓ: $1"; fail=$((fail + 1)); }
check() { if eval "$2"; then ok "$1"; else bad "$1"; fi; }
finish() { echo "# pass $pass"; echo "# fail $fail"; [ "$fail" -eq 0 ]; exit $?; }
freeport() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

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
  rm -rf "$work"
}
trap cleanup EXIT

url=$(bash scripts/pg-cluster.sh start "$work/pg" "$pgport") || { bad "PostgreSQL desechable"; finish; }
ZADE_ADMIN_PASSWORD=clave-admin "$build/zade" init-db --db "$url" >/dev/null || { bad "init-db"; finish; }
"$build/zade" user add --db "$url" ana --password clave-ana >/dev/null || { bad "user add"; finish; }

p1=$(freeport); p2=$(freeport); pn=$(freeport); pn1=$(freeport)
for i in 1 2; do
  port_var=p$i
  mkdir -p "$work/datos$i"
  # Each server takes the browser's address from nginx, its trusted balancer.
  printf '[SERVIDOR]\nPROXY=127.0.0.1\nHILOS=512\nSESIONESUSUARIO=500\n' >"$work/datos$i/zade.ini"
  "$build/zade" serve --db "$url" --listen "127.0.0.1:${!port_var}" --data "$work/datos$i" >"$work/serve$i.log" 2>&1 &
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
  upstream zade_solo { server 127.0.0.1:$p1; keepalive 16; }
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
nginx -p "$work" -c "$work/nginx.conf" &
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
    "$build/zade_bench" --benchmark_filter='BM_Servers' && ok "benchmark" || bad "benchmark"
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

# Failures alternate between the servers (no cookie: round robin); together they lock ana out.
for _ in 1 2 3 4 5; do curl -sS -o /dev/null -H 'Content-Type: application/json' \
  -d '{"user":"ana","password":"mala"}' "$base/api/session"; done
check "el límite de ingresos fallidos cuenta en los dos servidores" \
  '[ "$(signin "$work/ana" ana clave-ana)" = 429 ] && [ "$(signin "$work/ana2" ana clave-ana)" = 429 ]'
check "los fallos quedaron en la base de datos" \
  '[ "$(psql "$url" -tAc "SELECT FALLAS FROM ZSYING WHERE LLAVE = '"'"'u:ana'"'"'")" = 5 ]'

# One server dies at once: its browsers reach the other, which says their session ended.
kill -KILL "$pid1"
wait "$pid1" 2>/dev/null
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
[ "$fail" -eq 0 ] || { tail -5 "$work"/serve*.log "$work/nginx-error.log"; }
finish
