#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: on SQLite, then on a throwaway
# PostgreSQL cluster, then the browser tests when they are present, then the sanitizer build.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh || exit 1
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZADE_WERROR=ON >/dev/null || exit 1
cmake --build build -j"$jobs" || exit 1

passed=0
failed=0
log=$(mktemp /tmp/zade-test-log.XXXXXX)
# Runs one suite and adds up its tests from the runners' own summary lines.
run_suite() {  # label, then the command
  local label=$1
  shift
  echo "== $label"
  "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local p f
  p=$( (grep -oE '^\[  PASSED  \] [0-9]+' "$log" | grep -oE '[0-9]+$'; grep -oE '^# pass [0-9]+' "$log" | grep -oE '[0-9]+$') | awk '{s+=$1} END {print s+0}')
  f=$( (grep -oE '^\[  FAILED  \] [0-9]+ tests?, listed' "$log" | grep -oE '[0-9]+'; grep -oE '^# fail [0-9]+' "$log" | grep -oE '[0-9]+$') | awk '{s+=$1} END {print s+0}')
  passed=$((passed + p))
  failed=$((failed + f))
  if [ "$rc" -ne 0 ]; then
    [ "$f" -eq 0 ] && failed=$((failed + 1))
    echo "== $label: FALLÓ"
  fi
}

run_suite "Pruebas en SQLite" build/zade_tests --gtest_brief=1

pgdir=$(mktemp -d /tmp/zade-pg-test.XXXXXX)
pgport=$((56000 + RANDOM % 4000))
if pgurl=$(bash scripts/pg-cluster.sh start "$pgdir" "$pgport"); then
  run_suite "Pruebas en PostgreSQL" env ZADE_TEST_PG="$pgurl" ZADE_TEST_PG_DIR="$pgdir" build/zade_tests --gtest_brief=1
  # A streaming standby of the same cluster: the reads of reports, statements and queries
  # go there, and back to the primary when it lags or is down.
  sbdir=$(mktemp -d /tmp/zade-pg-standby.XXXXXX)
  sbport=$((pgport + 1))
  if sburl=$(bash scripts/pg-cluster.sh standby "$sbdir" "$sbport" "$pgport" 2>/dev/null); then
    run_suite "Pruebas con réplica de PostgreSQL" env ZADE_TEST_PG="$pgurl" ZADE_TEST_STANDBY="$sburl" \
      build/zade_tests --gtest_brief=1 --gtest_filter='Standby*'
    bash scripts/pg-cluster.sh stop "$sbdir" "$sbport"
  else
    failed=$((failed + 1))
    echo "== No se pudo iniciar la réplica de PostgreSQL para las pruebas"
  fi
  rm -rf "$sbdir"
  bash scripts/pg-cluster.sh stop "$pgdir" "$pgport"
else
  failed=$((failed + 1))
  echo "== No se pudo iniciar PostgreSQL para las pruebas"
fi
rm -rf "$pgdir"

run_suite "Paquete Debian" bash scripts/test-package.sh build
run_suite "Dos servidores tras nginx" bash scripts/test-servers.sh build
run_suite "Métricas leídas por Prometheus" bash scripts/test-metrics.sh build

if [ -x tests/e2e/run.sh ]; then
  run_suite "Pruebas en el navegador" tests/e2e/run.sh
fi

# The same tests built with the address and undefined-behaviour sanitizers (on SQLite and on a
# throwaway PostgreSQL cluster of their own). ZADE_SKIP_SANITIZE=1 leaves them out of a quick run.
if [ "${ZADE_SKIP_SANITIZE:-0}" != "1" ]; then
  run_suite "Pruebas con sanitizadores" env -u ZADE_TEST_PG bash scripts/test-sanitize.sh
fi

rm -f "$log"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
