#!/usr/bin/env bash
# Web update build benchmark: builds bench_web_update_build in a Release
# build and runs it under /usr/bin/time -v; it times the build against
# exporting inventory and customer and compacting the finished file, in the
# same run, each the fastest of ROUNDS (default 5), and prints the ratio and
# the peak memory of one build (the process's maximum below covers every
# round).
# Usage: bench/web_update_build.sh [BUILD_DIR] [ITEMS] [CUSTOMERS] [jet3|jet4] [ROUNDS]
# BUILD_DIR defaults to build/release (configured Release when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
items=${2:-50000}
customers=${3:-5000}
format=${4:-jet3}
rounds=${5:-5}

source bench/build_bench.sh
build_bench "$build" bench_web_update_build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/time -v "$build/bench/webupdate/bench_web_update_build" "$work" "$items" "$customers" "$format" "$rounds" \
  2> "$work/time.txt"
grep -E 'Maximum resident|Elapsed' "$work/time.txt"
