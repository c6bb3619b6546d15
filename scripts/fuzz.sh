#!/usr/bin/env bash
# Short libFuzzer pass (clang, ASan, UBSan) over every fuzz target, sharing
# SECONDS_TOTAL (default 60) between them; starts from the kept corpus.
# Prints "fuzz NAME: passed" or "fuzz NAME: failed" for each target and
# exits with status 1 when any failed. An input that fails is kept under
# build/fuzz/artifacts/NAME/ to reproduce it; nothing else stays behind.
set -euo pipefail
cd "$(dirname "$0")/.."
total=${1:-60}
ls fuzz/*.cpp >/dev/null 2>&1 || { echo "no fuzz targets"; exit 0; }

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DBRAMLO_SANITIZE=ON -DBRAMLO_FUZZ=ON -DBRAMLO_GUI=OFF "${launcher[@]}" >/dev/null
targets=()
for src in fuzz/*.cpp; do targets+=("fuzz_$(basename "$src" .cpp)"); done
cmake --build build/fuzz -j "$(nproc)" --target "${targets[@]}"

per=$(( total / ${#targets[@]} ))
(( per >= 5 )) || per=5
failed=0
work=""
log=""
# Also when the pass stops early (an interrupt, a failed copy).
trap 'rm -rf "$work" "$log"' EXIT
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  corpus=fuzz/corpus/$name
  work=$(mktemp -d)
  log=$(mktemp)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  artifacts=build/fuzz/artifacts/$name/
  mkdir -p "$artifacts"
  echo "fuzzing $name for ${per}s"
  result=passed
  ASAN_OPTIONS=detect_leaks=0 build/fuzz/fuzz/$t -max_total_time="$per" -rss_limit_mb=2048 \
    -timeout=10 -print_final_stats=0 -artifact_prefix="$artifacts" "$work" >"$log" 2>&1 || result=failed
  if [ "$result" = failed ]; then cat "$log"; failed=1; else tail -n 3 "$log"; fi
  echo "fuzz $name: $result"
  rm -rf "$work" "$log"
done
exit "$failed"
