# shellcheck shell=bash
# Sourced by the program's benchmarks, before they move into their network namespace.
#   bench_build_program ROOT BUILD PORT
# builds the program for the demo site on PORT (target kesmora_e2e, Release, in BUILD)
# from the source tree ROOT, and the bare Qt WebEngine view beside it, unless KESMORA_BENCH_PROGRAM names a program
# already built (the installed package of the package job, for instance). Exports
# KESMORA_BENCH_PROGRAM and, when it builds, KESMORA_BENCH_BASELINE.
bench_build_program() {
  local root=$1 build=$2 port=$3
  [ -z "${KESMORA_E2E_INNER:-}" ] && [ -z "${KESMORA_BENCH_PROGRAM:-}" ] || return 0
  echo "== building kesmora_e2e (Release) in $build"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKESMORA_E2E_PORT="$port" >/dev/null
  cmake --build "$build" --target kesmora_e2e bench_bare_view -j "$(nproc)" >/dev/null
  [ -x "$build/tests/app/kesmora_e2e" ] || { echo "bench: kesmora_e2e was not built" >&2; exit 1; }
  export KESMORA_BENCH_PROGRAM=$build/tests/app/kesmora_e2e
  export KESMORA_BENCH_BASELINE=$build/bench/app/bench_bare_view
}
