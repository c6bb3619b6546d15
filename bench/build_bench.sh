# Sourced by the benchmark scripts: build_bench BUILD_DIR TARGET... configures
# BUILD_DIR as a Release build when it is not configured yet and builds the
# targets.
build_bench() {
  local build=$1
  shift
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$build" --target "$@" -j 2 >/dev/null
}
