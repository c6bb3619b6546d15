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

source bench/build_bench.sh
build_bench "$build" bench_intake_report
"$build/bench/intake/bench_intake_report" "$files" "$orders" "$rounds"
