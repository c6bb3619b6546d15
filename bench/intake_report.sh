#!/usr/bin/env bash
# Order report benchmark: builds bench_intake_report in a Release build and
# runs it; it times the report pass and a plain read of the same order files
# in one run and prints the ratio.
# Usage: bench/intake_report.sh [BUILD_DIR] [FILES] [ORDERS_PER_FILE] [ROUNDS]
# BUILD_DIR defaults to build/release (configured Release when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
files=${2:-2000}
orders=${3:-50}
rounds=${4:-3}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target bench_intake_report -j 2 >/dev/null
"$build/bench/intake/bench_intake_report" "$files" "$orders" "$rounds"
