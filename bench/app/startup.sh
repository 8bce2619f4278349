#!/usr/bin/env bash
# Start-up benchmark: Kesmora against Chromium in app mode and against a bare Qt
# WebEngine view (bench/app/bare_view.cpp) on the same login page of the demo site, side
# by side in one run under the same Xvfb + icewm desktop and session bus. For each:
# the time from launch to the window being mapped, the time from launch to the login
# page's load event (the page reports it to the demo site, whose arrival log gives the
# time: no program is changed for it), and the peak memory of the whole process tree
# (sum of RSS, and of PSS), and the CPU time the tree used until the window and until
# the load event. The bare view runs three ways: with a kept profile (the floor), without
# one, and drawn as Kesmora draws by default (software scene, no OpenGL: like for like).
# Medians of several runs and the ratios Chromium / Kesmora and Kesmora / bare view are
# printed (bench/app/startup.py does the measuring).
#
#   bash bench/app/startup.sh            # 7 runs each after one warm-up run
#   KESMORA_BENCH_RUNS=9 bash bench/app/startup.sh
#
# Builds the program for the demo site (target kesmora_e2e, Release) in
# $KESMORA_BENCH_BUILD (default build-version-startup), unless KESMORA_BENCH_PROGRAM
# names one already built for the demo site on KESMORA_BENCH_PORT: the installed
# package of the package job, for instance:
#   KESMORA_BENCH_PROGRAM=/usr/bin/kesmora KESMORA_BENCH_PORT=47802 bash bench/app/startup.sh
# KESMORA_BENCH_COMPARE names a second build for the demo site (a change against the
# first), measured in the same alternation so that the machine's load falls on both.
# The demo site listens on the port compiled into the program, so everything runs in a
# private network namespace (only loopback) when the system allows one. Every process
# started here is stopped by its id.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KESMORA_BENCH_BUILD:-$root/build-version-startup}
port=${KESMORA_BENCH_PORT:-47801}
runs=${KESMORA_BENCH_RUNS:-7}
settle=${KESMORA_BENCH_SETTLE:-8}

# shellcheck source=bench_program.sh
source "$root/bench/app/bench_program.sh"
bench_build_program "$root" "$build" "$port"
e2e_private_network "$port" "$0" "$@" || exit 1

bench_begin_desktop || exit 1
echo "loaded" >"$work/actions"
e2e_start_demo_site "$port" --console-actions "$work/actions" --arrivals "$work/arrivals.log" ||
  exit 1

echo "== start-up: Kesmora ($KESMORA_BENCH_PROGRAM) against $(chromium --version 2>/dev/null || echo chromium)"
echo "   display $DISPLAY ($(xdpyinfo | awk '/dimensions:/ {print $2}')), $(nproc) cores, $runs runs each"
baseline=()
[ -z "${KESMORA_BENCH_BASELINE:-}" ] || baseline=(--baseline "$KESMORA_BENCH_BASELINE")
[ -z "${KESMORA_BENCH_COMPARE:-}" ] || baseline+=(--compare "$KESMORA_BENCH_COMPARE")
python3 "$root/bench/app/startup.py" --kesmora "$KESMORA_BENCH_PROGRAM" \
  --url "http://127.0.0.1:$port/service/login/index" --runs "$runs" --settle "$settle" \
  --arrivals "$work/arrivals.log" "${baseline[@]}"
