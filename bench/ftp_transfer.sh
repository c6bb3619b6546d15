#!/usr/bin/env bash
# FTP transfer benchmark: starts the test FTP server (pyftpdlib) on 127.0.0.1
# with a temporary root, then times FtpClient against the curl tool on the
# same 200 MB file and prints the ratios.
# Usage: bench/ftp_transfer.sh [BUILD_DIR] [MEGABYTES] [ROUNDS]
# BUILD_DIR defaults to build/release (configured Release when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
megabytes=${2:-200}
rounds=${3:-3}

source bench/build_bench.sh
build_bench "$build" bench_ftp_transfer

root=$(mktemp -d)
password="bench-$RANDOM-$RANDOM"
source bench/ftp_server.sh
start_ftp_server "$root" bench "$password"

BENCH_FTP_PASSWORD="$password" "$build/bench/bench_ftp_transfer" "127.0.0.1:$port" bench - \
  "$megabytes" "$rounds"
