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
# ccache, where the machine has it, makes repeated builds cheap.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The release build must stay free of warnings: a warning fails it.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "${launcher[@]}" >/dev/null
if ! cmake --build build/release -j "$jobs" --target bramlo bramlo-db make-demo; then
  echo "The release build failed (warnings count as errors there)." >&2
  exit 1
fi

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRAMLO_SANITIZE=ON "${launcher[@]}" >/dev/null
cmake --build build/test -j "$jobs"

ctest_log=$(mktemp)
fuzz_log=$(mktemp)
# The tests' temporary files go into a folder of this run, removed at the
# end (BRAMLO_KEEP_TEMP=1 keeps it for debugging), so that no run leaves
# anything in the system's temporary folder, even a test that crashed.
test_tmp="$PWD/build/test/tmp"
rm -rf "$test_tmp"
mkdir -p "$test_tmp"
cleanup() {
  rm -f "$ctest_log" "$fuzz_log"
  [[ ${BRAMLO_KEEP_TEMP:-0} == 1 ]] || rm -rf "$test_tmp"
}
trap cleanup EXIT

ctest_status=0
(
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export QT_QPA_PLATFORM=offscreen
  export TMPDIR="$test_tmp"
  cd build/test && ctest --output-on-failure -j "$jobs" --timeout 600
) 2>&1 | tee "$ctest_log" || ctest_status=$?

left=$(ls -A "$test_tmp")
[[ -z $left ]] || echo "Left in the temporary folder by the tests: $(echo $left)"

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
