#!/usr/bin/env bash
# Order listing benchmark: starts the test FTP server (pyftpdlib) on
# 127.0.0.1 with a temporary root, then times the window's order listing of
# 5,000 order files against a plain listFiles of the same folder and prints
# the ratio and peak memory.
# Usage: bench/order_listing.sh [BUILD_DIR] [FILES] [ROUNDS]
# BUILD_DIR defaults to build/release (configured Release when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
files=${2:-5000}
rounds=${3:-5}

source bench/build_bench.sh
build_bench "$build" bench_order_listing

root=$(mktemp -d)
password="bench-$RANDOM-$RANDOM"
source bench/ftp_server.sh
start_ftp_server "$root" bench "$password"

QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} BENCH_FTP_PASSWORD="$password" \
  "$build/bench/intake/bench_order_listing" "127.0.0.1:$port" bench "$root" "$files" "$rounds"
