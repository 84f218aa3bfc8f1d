#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan and runs
# them on SQLite, then on PostgreSQL: on the server named by ZADE_TEST_PG (or the first
# argument), or else on a throwaway cluster as scripts/test.sh starts one. Any report of
# either sanitizer fails the run.
# Usage: scripts/test-sanitize.sh [POSTGRESQL_URL] [-- GTEST_ARGS...]
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh || exit 1
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZADE_SANITIZE=address -DZADE_WERROR=ON >/dev/null || exit 1
cmake --build build-asan -j"$jobs" || exit 1

pgurl=${ZADE_TEST_PG:-}
if [ $# -gt 0 ] && [ "$1" != "--" ]; then pgurl=$1; shift; fi
[ "${1:-}" = "--" ] && shift

# Leaks are looked for too; what the system libraries keep for the life of the process
# (fonts, the TLS and driver libraries) is listed in the suppressions file.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0}

passed=0
failed=0
log=$(mktemp /tmp/zade-asan-log.XXXXXX)
run_suite() {  # label, then the command
  local label=$1
  shift
  echo "== $label"
  local start=$SECONDS
  "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local p f
  p=$(grep -oE '^\[  PASSED  \] [0-9]+' "$log" | grep -oE '[0-9]+$' | awk '{s+=$1} END {print s+0}')
  f=$(grep -oE '^\[  FAILED  \] [0-9]+ tests?, listed' "$log" | grep -oE '[0-9]+' | awk '{s+=$1} END {print s+0}')
  passed=$((passed + p))
  failed=$((failed + f))
  if [ "$rc" -ne 0 ] || grep -qE '^(==[0-9]+==ERROR|SUMMARY: (Address|UndefinedBehavior|Leak)Sanitizer)|runtime error:' "$log"; then
    [ "$f" -eq 0 ] && failed=$((failed + 1))
    echo "== $label: FALLÓ"
  fi
  echo "== $label: $((SECONDS - start)) s"
}

run_suite "Pruebas con sanitizadores en SQLite" build-asan/zade_tests --gtest_brief=1 "$@"

pgdir=""
if [ -z "$pgurl" ]; then
  pgdir=$(mktemp -d /tmp/zade-pg-asan.XXXXXX)
  pgport=$((56000 + RANDOM % 4000))
  if ! pgurl=$(bash scripts/pg-cluster.sh start "$pgdir" "$pgport"); then
    pgurl=""
    failed=$((failed + 1))
    echo "== No se pudo iniciar PostgreSQL para las pruebas"
  fi
fi
if [ -n "$pgurl" ]; then
  run_suite "Pruebas con sanitizadores en PostgreSQL" env ZADE_TEST_PG="$pgurl" ${pgdir:+ZADE_TEST_PG_DIR="$pgdir"} build-asan/zade_tests --gtest_brief=1 "$@"
fi
if [ -n "$pgdir" ]; then
  bash scripts/pg-cluster.sh stop "$pgdir" "$pgport"
  rm -rf "$pgdir"
fi

rm -f "$log"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
