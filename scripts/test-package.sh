#!/usr/bin/env bash
# Builds the Debian package and checks it without installing it on this machine: its declared
# dependencies, its files, the hardened unit, and then the unit's own command line run from the
# unpacked tree (dpkg -x) against a fresh database, until /api/health answers and SIGTERM ends
# it cleanly; then started again on the same database, as a restart of the service. Prints "# pass N" / "# fail N" for scripts/test.sh.
# Usage: scripts/test-package.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
. scripts/checks.sh

work=$(mktemp -d /tmp/zade-package.XXXXXX)
server=""
cleanup() {
  if [ -n "$server" ] && kill -0 "$server" 2>/dev/null; then kill -KILL "$server"; wait "$server" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$build" && rm -f zade_*.deb && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; bad "cpack -G DEB"; finish; }
deb=$(ls "$build"/zade_*_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { bad "no se generó el paquete"; finish; }
ok "paquete $(basename "$deb")"

control=$(dpkg-deb -f "$deb" Depends)
for dep in adduser libsoci-core libsoci-sqlite3 libsoci-postgresql libsodium libicu libcairo2 libldap fonts-liberation2 \
  libprometheus-cpp-core; do
  check "depende de $dep" '[[ "$control" == *"$dep"* ]]'
done
check "conffiles" 'dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/zade/zade.ini'

root=$work/root
dpkg -x "$deb" "$root"
for f in usr/bin/zade usr/lib/zade/zade usr/lib/zade/libzade.so usr/lib/zade/libzade_suite.so \
  usr/share/zade/web/index.html usr/share/doc/zade/admin.md etc/zade/zade.ini etc/default/zade \
  lib/systemd/system/zade.service lib/systemd/system/zade-backup.service lib/systemd/system/zade-backup.timer \
  usr/lib/zade/zade-copia usr/lib/zade/zade-actualizar-base; do
  check "contiene /$f" '[ -e "$root/$f" ]'
done
# The installed program takes its libraries from beside itself, not from the build folder.
check "bibliotecas junto al programa" \
  'ldd "$root/usr/lib/zade/zade" | grep libzade_suite | grep -q "$root/usr/lib/zade/libzade_suite.so"'

unit=$root/lib/systemd/system/zade.service
# The address families are those the server's own test lists the machine's addresses under
# (RequestChecks.TheMachinesAddressesAreListedUnderTheUnitsAddressFamilies: no netlink).
for line in "User=zade" "ProtectSystem=strict" "NoNewPrivileges=yes" "PrivateTmp=yes" "StateDirectory=zade" \
  "KillSignal=SIGTERM" "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6"; do
  check "unidad: $line" 'grep -qx "$line" "$unit"'
done
if command -v systemd-analyze >/dev/null 2>&1; then
  # The unit as systemd reads it, naming the unpacked program (the one in /usr is not here).
  sed "s|/usr/bin/zade|$root/usr/bin/zade|" "$unit" >"$work/zade.service"
  if systemd-analyze verify "$work/zade.service" >"$work/verify.log" 2>&1; then
    ok "systemd-analyze verify"
  else
    cat "$work/verify.log"; bad "systemd-analyze verify"
  fi
  for u in zade-backup.service zade-backup.timer; do
    sed "s|/usr/lib/zade/|$root/usr/lib/zade/|" "$root/lib/systemd/system/$u" >"$work/$u"
    if systemd-analyze verify "$work/$u" >"$work/verify.log" 2>&1; then
      ok "systemd-analyze verify $u"
    else
      cat "$work/verify.log"; bad "systemd-analyze verify $u"
    fi
  done
fi

# The unit's command line, with its paths in the unpacked tree and a free loopback port.
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$root/var/lib/zade"
ZADE_DB="sqlite:$root/var/lib/zade/zade.db"
ZADE_LISTEN="127.0.0.1:$port"
cmdline=${exec_start//\/usr\/bin\//$root/usr/bin/}
cmdline=${cmdline//\/var\/lib\/zade/$root/var/lib/zade}
cmdline=${cmdline//\/etc\/zade/$root/etc/zade}
cmdline=${cmdline//\$\{ZADE_DB\}/$ZADE_DB}
cmdline=${cmdline//\$\{ZADE_LISTEN\}/$ZADE_LISTEN}
ZADE_ADMIN_PASSWORD=clave-de-prueba "$root/usr/bin/zade" init-db --db "$ZADE_DB" >"$work/init.log" 2>&1 \
  && ok "zade init-db del paquete" || { cat "$work/init.log"; bad "zade init-db del paquete"; finish; }
read -r -a argv <<<"$cmdline"
echo "ejecutando: ${argv[*]}"

# Starts the unit's command line and waits for /api/health; then signs in as the user given.
start_service() {  # label, user, password
  "${argv[@]}" >>"$work/serve.log" 2>&1 &
  server=$!
  health=""
  for _ in $(seq 1 100); do
    health=$(curl -fsS "http://127.0.0.1:$port/api/health" 2>/dev/null) && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  check "$1: arranca y responde /api/health" '[[ "$health" == *"\"status\":\"ok\""* ]]'
  check "$1: sirve el cliente web del paquete" 'curl -fsS "http://127.0.0.1:$port/" | grep -qi "<html"'
  # A clerk signed in: stopping must end the session's procedures before the process leaves.
  curl -fsS -o /dev/null -H 'Content-Type: application/json' -d "{\"user\":\"$2\",\"password\":\"$3\"}" \
    "http://127.0.0.1:$port/api/session" && ok "$1: ingreso de $2" || bad "$1: ingreso de $2"
}
stop_service() {  # label
  kill -TERM "$server"
  rc=0
  wait "$server" || rc=$?
  server=""
  check "$1: SIGTERM lo termina con código 0" '[ "$rc" -eq 0 ]'
  check "$1: cierra las sesiones y el módulo" 'grep -q "Terminando por SIGTERM" "$work/serve.log" && grep -q "ZADE terminó" "$work/serve.log"'
}

start_service "primer arranque" admin clave-de-prueba
stop_service "primer arranque"
# The service started again (as systemd restarts it) finds what was there: a user added while
# it was stopped signs in, and so does the administrator.
"$root/usr/bin/zade" user add --db "$ZADE_DB" cajera --password clave-de-cajera >>"$work/init.log" 2>&1 \
  && ok "usuario agregado con el servicio detenido" || { cat "$work/init.log"; bad "usuario agregado con el servicio detenido"; }
: >"$work/serve.log"
start_service "segundo arranque" cajera clave-de-cajera
curl -fsS -o /dev/null -H 'Content-Type: application/json' -d '{"user":"admin","password":"clave-de-prueba"}' \
  "http://127.0.0.1:$port/api/session" && ok "segundo arranque: ingreso de admin" || bad "segundo arranque: ingreso de admin"
stop_service "segundo arranque"

# The backup folder the timer writes to is made by the package, the zade user's alone.
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst >"$work/postinst"
check "postinst crea la carpeta de copias (zade, 0750)" \
  'grep -qF "install -d -o zade -g zade -m 0750 \"\$ZADE_COPIAS\"" "$work/postinst"'
check "la carpeta de copias es /var/backups/zade" 'grep -qx "ZADE_COPIAS=/var/backups/zade" "$root/etc/default/zade"'
check "zade-backup.timer es diario" 'grep -qx "OnCalendar=\*-\*-\* 02:15:00" "$root/lib/systemd/system/zade-backup.timer"'

# The timer's backup, run three times keeping two: the newest two stay, each its owner's alone.
copias=$work/copias
mkdir -p "$copias"
cat >"$work/default" <<EOT
ZADE_DB=$ZADE_DB
ZADE_COPIAS=$copias
ZADE_COPIAS_GUARDAR=2
EOT
export ZADE_DEFAULTS=$work/default ZADE_PROGRAMA=$root/usr/bin/zade
for i in 1 2 3; do
  "$root/usr/lib/zade/zade-copia" diaria >>"$work/copia.log" 2>&1 || { cat "$work/copia.log"; bad "zade-copia diaria ($i)"; }
  [ "$i" -lt 3 ] && sleep 1  # the copies are named by the second they were taken in
done
check "zade-copia guarda las 2 copias más nuevas" '[ "$(ls "$copias"/zade-diaria-*.bak | wc -l)" -eq 2 ]'
check "las copias son solo de su dueño (600)" '[ -z "$(find "$copias" -type f ! -perm 600)" ]'

# An upgrade from a package of an older schema: the new server refuses to start on it, and the
# package's step takes a backup and brings the schema up, after which the server starts.
sqlite3 "${ZADE_DB#sqlite:}" "DROP TABLE ZSYING; DROP TABLE ZSYAUD; UPDATE ZSYVER SET NUMERO = 1"
rc=0
timeout 20 "${argv[@]}" >"$work/old.log" 2>&1 || rc=$?
check "con el esquema viejo el servidor no arranca" '[ "$rc" -ne 0 ] && [ "$rc" -ne 124 ]'
check "y dice que se actualice con zade init-db --upgrade" 'grep -q "zade init-db --upgrade" "$work/old.log"'
"$root/usr/lib/zade/zade-actualizar-base" >"$work/upgrade.log" 2>&1 && ok "zade-actualizar-base" || { cat "$work/upgrade.log"; bad "zade-actualizar-base"; }
check "la actualización dice lo que hizo" 'grep -q "actualizado de la versión 1" "$work/upgrade.log"'
check "saca antes una copia en la carpeta de copias" '[ -n "$(ls "$copias"/zade-antes-de-actualizar-*.bak 2>/dev/null)" ]'
unset ZADE_DEFAULTS ZADE_PROGRAMA
: >"$work/serve.log"
start_service "tras actualizar" cajera clave-de-cajera
stop_service "tras actualizar"
[ "$fail" -eq 0 ] || cat "$work/serve.log"
finish
