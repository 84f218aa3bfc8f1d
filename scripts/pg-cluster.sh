#!/usr/bin/env bash
# Starts a throwaway PostgreSQL cluster for the tests and prints its URL.
# The server refuses to run as root, so it runs as the postgres system user. It listens on the
# IPv4 and, where the machine has it, the IPv6 loopback (it starts when either can be had).
# Usage: scripts/pg-cluster.sh start|stop [DIR] [PORT]
set -euo pipefail
cmd=${1:-start}
dir=${2:-/tmp/zade-pg}
port=${3:-55432}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -n "$bin" ] || { echo "PostgreSQL no está instalado" >&2; exit 1; }
as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case "$cmd" in
  start)
    if [ ! -f "$dir/PG_VERSION" ]; then
      mkdir -p "$dir"
      [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir"
      as_pg "$bin/initdb" -D "$dir" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >/dev/null
    fi
    # Everyone is trusted except the one role the tests sign in with a password, so they can
    # check that a password written in a URL reaches the server as it was meant.
    if ! as_pg grep -q "zade_clave" "$dir/pg_hba.conf"; then
      as_pg sed -i '1i host all zade_clave all scram-sha-256' "$dir/pg_hba.conf"
      as_pg "$bin/pg_ctl" -D "$dir" status >/dev/null 2>&1 && as_pg "$bin/pg_ctl" -D "$dir" reload >/dev/null
    fi
    if ! as_pg "$bin/pg_ctl" -D "$dir" status >/dev/null 2>&1; then
      as_pg "$bin/pg_ctl" -D "$dir" -l "$dir/server.log" -w \
        -o "-p $port -k $dir -c listen_addresses=127.0.0.1,::1 -c fsync=off -c max_connections=300" start >/dev/null
    fi
    as_pg "$bin/psql" -h 127.0.0.1 -p "$port" -U postgres -tAc "SELECT 1 FROM pg_database WHERE datname='zade_test'" \
      | grep -q 1 || as_pg "$bin/createdb" -h 127.0.0.1 -p "$port" -U postgres zade_test
    echo "postgresql://postgres@127.0.0.1:$port/zade_test"
    ;;
  stop)
    as_pg "$bin/pg_ctl" -D "$dir" -m fast stop >/dev/null 2>&1 || true
    ;;
esac
