#!/usr/bin/env bash
# Starts a throwaway PostgreSQL cluster for the tests and prints its URL.
# The server refuses to run as root, so it runs as the postgres system user. It listens on the
# IPv4 and, where the machine has it, the IPv6 loopback (it starts when either can be had).
# "standby" makes a streaming standby of the cluster listening on PRIMARY_PORT (a base backup
# with its recovery settings, -R) and starts it on PORT; it prints the standby's URL. initdb's
# defaults already allow it: wal_level=replica, max_wal_senders=10 and a replication entry in
# pg_hba.conf that trusts the loopback.
# Usage: scripts/pg-cluster.sh start|stop [DIR] [PORT]
#        scripts/pg-cluster.sh standby DIR PORT PRIMARY_PORT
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
  standby)
    primary=${4:?falta el puerto del primario}
    if [ ! -f "$dir/PG_VERSION" ]; then
      mkdir -p "$dir"
      [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir"
      chmod 700 "$dir"
      as_pg "$bin/pg_basebackup" -h 127.0.0.1 -p "$primary" -U postgres -D "$dir" -R -X stream >/dev/null
    fi
    if ! as_pg "$bin/pg_ctl" -D "$dir" status >/dev/null 2>&1; then
      as_pg "$bin/pg_ctl" -D "$dir" -l "$dir/server.log" -w \
        -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=300 -c hot_standby=on" start >/dev/null
    fi
    echo "postgresql://postgres@127.0.0.1:$port/zade_test"
    ;;
  stop)
    as_pg "$bin/pg_ctl" -D "$dir" -m fast stop >/dev/null 2>&1 || true
    ;;
esac
