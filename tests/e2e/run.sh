#!/usr/bin/env bash
# Browser tests: Debian's Chromium driven by Playwright against `zade serve` on a fresh
# SQLite database with two users and the company's directory of the tests, and against a second server on a demo company (`zade demo`),
# each on a free loopback port. Stops the servers at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${ZADE_BUILD:-$root/build}
chromium=${CHROMIUM:-$(command -v chromium || true)}
if [ -z "$chromium" ]; then echo "No se encontró Chromium (scripts/install-deps.sh lo instala)"; exit 1; fi
cd "$here"
if [ ! -d node_modules/playwright-core ] || [ ! -d node_modules/axe-core ]; then
  if [ -f package-lock.json ]; then npm ci --no-audit --no-fund --silent; else npm install --no-audit --no-fund --silent; fi
fi

work=$(mktemp -d /tmp/zade-e2e.XXXXXX)
pid=""
demo_pid=""
cleanup() {
  for p in $pid $demo_pid; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  bash "$root/tests/directory/slapd.sh" stop "$work/directorio" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

db="sqlite:$work/zade.db"
admin_password="admin-$(head -c 6 /dev/urandom | od -An -tx1 | tr -d ' \n')"
ana_password="ana-$(head -c 6 /dev/urandom | od -An -tx1 | tr -d ' \n')"
"$build/zade" init-db --db "$db" --admin-password "$admin_password" >/dev/null
"$build/zade" user add --db "$db" ana --name "Ana Pérez" --group G1 --password "$ana_password" >/dev/null
# Ana may run the tree and a few of its items, and the tree shows her only those. The tree
# asks for its headings by name too ("Ahorros", "?RegistroAhorros"), which are no procedures.
for p in XKHEM:TREEAPP TNHE:BRWCHE NOM:BRWENV; do
  "$build/zade" user grant --db "$db" ana "$p" --rights ejecutar >/dev/null
done
sqlite3 "$work/zade.db" \
  "INSERT INTO ZSYDER (APLICACION, SUJETO, TIPO_SUJETO, PROCEDIMIENTO, EJECUTA, A_ADI, A_MOD, A_BOR, A_VERONLY)
     VALUES ('NOMINA', 'ana', 'U', 'AHORROS', 1, 0, 0, 0, 0), ('NOMINA', 'ana', 'U', '?REGISTROAHORROS', 1, 0, 0, 0, 0);
   INSERT INTO ZSYSPR (APLICACION, PROCEDIMIENTO, SEGURIDAD) VALUES ('NOMINA', 'XKHEM:TREEAPP', '1');"

# The company's directory (tests/directory): its group "nomina-consulta" carries the group CON,
# which may run the tree and the savings classes; the first server signs its accounts in.
directory=0
if directory_out=$(bash "$root/tests/directory/slapd.sh" start "$work/directorio" $$); then
  directory=1
  mkdir -p "$work/data"
  printf '[DIRECTORIO]\nURL=%s\nCA=%s\nBASE=ou=personas,dc=empresa,dc=co\nBASEGRUPOS=ou=grupos,dc=empresa,dc=co\n' \
    "$(sed -n 's/^LDAPS=//p' <<<"$directory_out")" "$(sed -n 's/^CA=//p' <<<"$directory_out")" >"$work/data/zade.ini"
  "$build/zade" user map-group --db "$db" cn=nomina-consulta,ou=grupos,dc=empresa,dc=co CON >/dev/null
  for p in XKHEM:TREEAPP TNHE:BRWCHE; do
    "$build/zade" user grant --db "$db" CON "$p" --group --rights ejecutar >/dev/null
  done
  sqlite3 "$work/zade.db" \
    "INSERT INTO ZSYDER (APLICACION, SUJETO, TIPO_SUJETO, PROCEDIMIENTO, EJECUTA, A_ADI, A_MOD, A_BOR, A_VERONLY)
       VALUES ('NOMINA', 'CON', 'G', 'AHORROS', 1, 0, 0, 0, 0), ('NOMINA', 'CON', 'G', '?REGISTROAHORROS', 1, 0, 0, 0, 0);"
else
  echo "Sin directorio de pruebas (slapd): se salta el ingreso con el directorio"
fi

# The demo company: employees, savings plans in every state, banks and the treasury settings.
demo_db="sqlite:$work/demo.db"
demo_password="demo-$(head -c 6 /dev/urandom | od -An -tx1 | tr -d ' \n')"
"$build/zade" init-db --db "$demo_db" --admin-password "$demo_password" >/dev/null
"$build/zade" demo --db "$demo_db" --employees 50 >/dev/null
# A company of some five thousand plans for the lists that page, and for the client's own server
# that the connection test stops and starts again.
big_db="sqlite:$work/big.db"
"$build/zade" init-db --db "$big_db" --admin-password "$demo_password" >/dev/null
"$build/zade" demo --db "$big_db" --employees 5020 >/dev/null

free_port() { node -e "const s=require('net').createServer();s.listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close()})"; }
wait_port() {  # port pid log
  for _ in $(seq 1 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    if ! kill -0 "$2" 2>/dev/null; then cat "$3"; exit 1; fi
    sleep 0.1
  done
}
port=$(free_port)
"$build/zade" serve --db "$db" --listen "127.0.0.1:$port" --data "$work/data" >"$work/serve.log" 2>&1 &
pid=$!
wait_port "$port" "$pid" "$work/serve.log"
demo_port=$(free_port)
"$build/zade" serve --db "$demo_db" --listen "127.0.0.1:$demo_port" --data "$work/demo-data" >"$work/demo-serve.log" 2>&1 &
demo_pid=$!
wait_port "$demo_port" "$demo_pid" "$work/demo-serve.log"

status=0
ZADE_URL="http://127.0.0.1:$port" ZADE_ADMIN_PASSWORD="$admin_password" ZADE_ANA_PASSWORD="$ana_password" \
  ZADE_DEMO_URL="http://127.0.0.1:$demo_port" ZADE_DEMO_PASSWORD="$demo_password" \
  ZADE_BIN="$build/zade" ZADE_BIG_DB="$big_db" ZADE_WORK="$work" ZADE_DIRECTORY="$directory" \
  CHROMIUM="$chromium" node --test --test-concurrency=1 ${ZADE_E2E_ONLY:-"$here"/*.test.mjs} || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- registro del servidor"; cat "$work/serve.log"
  echo "--- registro del servidor de la demostración"; cat "$work/demo-serve.log"
fi
exit "$status"
