#!/usr/bin/env bash
# Installs what is missing, builds the release targets with warnings as
# errors, builds with AddressSanitizer and UBSan, runs every test, then a
# short fuzz pass over the file parsers. Ends with the ctest summary and the
# verdict "N passed, N failed" (tests and fuzz targets together); the exit
# status is 1 when anything failed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
# The release build must stay free of warnings: a warning fails it.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
if ! cmake --build build/release -j "$jobs" --target bramlo bramlo-db make-demo; then
  echo "The release build failed (warnings count as errors there)." >&2
  exit 1
fi

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRAMLO_SANITIZE=ON >/dev/null
cmake --build build/test -j "$jobs"

ctest_log=$(mktemp)
fuzz_log=$(mktemp)
trap 'rm -f "$ctest_log" "$fuzz_log"' EXIT

ctest_status=0
(
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export QT_QPA_PLATFORM=offscreen
  cd build/test && ctest --output-on-failure -j "$jobs" --timeout 600
) 2>&1 | tee "$ctest_log" || ctest_status=$?

fuzz_status=0
bash scripts/fuzz.sh 60 2>&1 | tee "$fuzz_log" || fuzz_status=$?

# ctest ends with "NN% tests passed, F tests failed out of T", the total
# time and the names of the failed tests.
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$ctest_log" | tail -n 1 || true)
if [[ $summary =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
  tests_failed=${BASH_REMATCH[1]}
  tests_total=${BASH_REMATCH[2]}
else
  # ctest stopped before its summary: count the run as one failure.
  tests_failed=1
  tests_total=1
fi
(( ctest_status == 0 || tests_failed > 0 )) || tests_failed=1

fuzz_passed=$(grep -cE '^fuzz [^ ]+: passed$' "$fuzz_log" || true)
fuzz_failed=$(grep -cE '^fuzz [^ ]+: failed$' "$fuzz_log" || true)
# A fuzz build that failed names no target: count it as one failure.
(( fuzz_status == 0 || fuzz_failed > 0 )) || fuzz_failed=1

passed=$(( tests_total - tests_failed + fuzz_passed ))
failed=$(( tests_failed + fuzz_failed ))
echo
sed -n '/^[0-9]*% tests passed, /,$p' "$ctest_log"
echo "$passed passed, $failed failed"
(( failed == 0 ))
