# What the check scripts (test-package.sh, test-servers.sh, test-metrics.sh) share: their
# counts of checks passed and failed, the "# pass N" / "# fail N" lines scripts/test.sh adds up,
# and a free loopback port. Sourced from the repository's root.
pass=0
fail=0
ok() { echo "ok: $1"; pass=$((pass + 1)); }
bad() { echo "FALLÓ: $1"; fail=$((fail + 1)); }
check() { if eval "$2"; then ok "$1"; else bad "$1"; fi; }
finish() { echo "# pass $pass"; echo "# fail $fail"; [ "$fail" -eq 0 ]; exit $?; }
freeport() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
