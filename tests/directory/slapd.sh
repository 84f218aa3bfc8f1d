#!/usr/bin/env bash
# The company's directory of the tests: a slapd of its own in a folder, on two free loopback
# ports (ldap:// that takes simple binds only over StartTLS, and ldaps://), with a certificate
# signed by a CA made here, loaded with empresa.ldif.
#   slapd.sh start DIR [PID]  makes the folder the first time, starts slapd (on the same ports
#                             when the folder was made before) and prints LDAP=, LDAPS=, CA=
#                             lines; with a PID, slapd is also stopped when that process ends,
#                             however it ends (a test run killed midway leaves no slapd behind)
#   slapd.sh stop DIR         stops it (the folder stays for another start)
# Exits 3 when slapd is not installed (scripts/install-deps.sh installs it).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cmd=${1:-}
dir=${2:-}
owner=${3:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "uso: $0 start|stop CARPETA" >&2; exit 2; }
# Debian puts slapd in /usr/sbin, which an ordinary user's PATH may lack.
slapd=$(command -v slapd || echo /usr/sbin/slapd)
[ -x "$slapd" ] || { echo "slapd no está instalado" >&2; exit 3; }

stop() {
  [ -f "$dir/slapd.pid" ] || return 0
  local pid
  pid=$(cat "$dir/slapd.pid")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
  rm -f "$dir/slapd.pid"
}

make_folder() {
  mkdir -p "$dir/db"
  # The CA and the server's certificate, for 127.0.0.1 and localhost.
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/ca.key" -out "$dir/ca.pem" -days 2 -subj "/CN=CA de pruebas de ZADE" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -keyout "$dir/server.key" -out "$dir/server.csr" -subj "/CN=127.0.0.1" 2>/dev/null
  printf "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n" >"$dir/ext.cnf"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial -out "$dir/server.pem" \
    -days 2 -extfile "$dir/ext.cnf" 2>/dev/null
  python3 -c 'import socket
ports = []
socks = []
for _ in range(2):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); socks.append(s); ports.append(s.getsockname()[1])
print(*ports)' >"$dir/ports"
  cat >"$dir/slapd.conf" <<CONF
include /etc/ldap/schema/core.schema
include /etc/ldap/schema/cosine.schema
include /etc/ldap/schema/inetorgperson.schema
include /etc/ldap/schema/nis.schema
modulepath /usr/lib/ldap
moduleload back_mdb
pidfile $dir/slapd.pid
argsfile $dir/slapd.args
TLSCACertificateFile $dir/ca.pem
TLSCertificateFile $dir/server.pem
TLSCertificateKeyFile $dir/server.key
# A password goes only over TLS.
security simple_bind=128
access to attrs=userPassword by self write by anonymous auth by * none
access to * by * read
database monitor
database mdb
maxsize 33554432
suffix "dc=empresa,dc=co"
rootdn "cn=admin,dc=empresa,dc=co"
rootpw clave-raiz
directory $dir/db
CONF
  "$(dirname "$slapd")/slapadd" -f "$dir/slapd.conf" -b dc=empresa,dc=co -l "$here/empresa.ldif" >"$dir/slapadd.log" 2>&1 \
    || { cat "$dir/slapadd.log" >&2; exit 1; }
}

case "$cmd" in
  start)
    [ -f "$dir/slapd.conf" ] || make_folder
    stop
    read -r ldap_port ldaps_port <"$dir/ports"
    "$slapd" -f "$dir/slapd.conf" -h "ldap://127.0.0.1:$ldap_port/ ldaps://127.0.0.1:$ldaps_port/" \
      >"$dir/slapd.log" 2>&1 || { cat "$dir/slapd.log" >&2; exit 1; }
    for _ in $(seq 1 100); do
      ldapsearch -x -H "ldap://127.0.0.1:$ldap_port" -b "" -s base -LLL 1.1 >/dev/null 2>&1 && break
      sleep 0.05
    done
    if [ -n "$owner" ]; then
      pid=$(cat "$dir/slapd.pid")
      # tail waits for the owner's end; then this slapd goes, if it is still the one running.
      (tail --pid="$owner" -f /dev/null; [ "$(cat "$dir/slapd.pid" 2>/dev/null)" = "$pid" ] && kill "$pid") \
        </dev/null >/dev/null 2>&1 &
    fi
    echo "LDAP=ldap://127.0.0.1:$ldap_port"
    echo "LDAPS=ldaps://127.0.0.1:$ldaps_port"
    echo "CA=$dir/ca.pem"
    ;;
  stop) stop ;;
  *) echo "uso: $0 start|stop CARPETA" >&2; exit 2 ;;
esac
