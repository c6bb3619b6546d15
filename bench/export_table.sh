#!/usr/bin/env bash
# Export benchmark: times `bramlo-db export` against mdb-export on the same
# generated 1,000,000-row table and prints the ratio and peak memory.
# Usage: bench/export_table.sh [BUILD_DIR] [ROWS]
# BUILD_DIR defaults to build/release (configured Release when missing); the
# generated files stay in BUILD_DIR/bench-data for later runs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
rows=${2:-1000000}

source bench/build_bench.sh
build_bench "$build" bench_export_table bramlo-db
"$build/bench/bench_export_table" "$build/tools/bramlo-db" "$build/bench-data" "$rows"
