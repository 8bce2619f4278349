# shellcheck shell=bash
# Sourced by the program's benchmarks, before they move into their network namespace;
# loads the end-to-end routines and the session bus's.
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

# shellcheck source=../../tests/support/e2e_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/support/e2e_lib.sh"
# shellcheck source=../../tests/support/session_bus.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/support/session_bus.sh"

#   bench_begin_desktop
# Inside the namespace: the work folder and the desktop (e2e_begin) with a session bus,
# as a desktop session has one (without it, the first toolkit call that asks the bus
# makes the bus library try to start one, which no operator's start pays). Both are
# stopped at exit.
bench_begin_desktop() {
  e2e_begin || return 1
  trap 'session_bus_stop; e2e_cleanup' EXIT
  session_bus_start "$work/bus"
}
