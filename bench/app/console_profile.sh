#!/usr/bin/env bash
# What the console's persistent profile costs at start: the time from launch until the
# console's start page has fired its load event, with an empty profile (first start:
# the folders and the engine's stores are made) against a profile kept from the run
# before. Runs alternate after one unmeasured warm-up; medians and the ratio are printed
# (bench/app/console_profile.py measures).
#
#   bash bench/app/console_profile.sh          # 5 runs of each
#   KESMORA_BENCH_RUNS=9 bash bench/app/console_profile.sh
#
# Builds the program for the demo site (target kesmora_e2e, Release) in
# $KESMORA_BENCH_BUILD (default build-version-startup, shared with startup.sh). Runs in
# a private network namespace when the system allows one; every process started here
# is stopped by its id.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KESMORA_BENCH_BUILD:-$root/build-version-startup}
port=${KESMORA_BENCH_PORT:-47801}
runs=${KESMORA_BENCH_RUNS:-5}

# shellcheck source=bench_program.sh
source "$root/bench/app/bench_program.sh"
bench_build_program "$root" "$build" "$port"
e2e_private_network "$port" "$0" "$@" || exit 1

bench_begin_desktop || exit 1
echo "loaded" >"$work/actions"
e2e_start_demo_site "$port" --log "$work/requests.log" --console-actions "$work/actions" || exit 1
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu"

echo "== console start: empty profile against a kept one ($KESMORA_BENCH_PROGRAM)"
echo "   $(nproc) cores, $runs runs each"
python3 "$root/bench/app/console_profile.py" --program "$KESMORA_BENCH_PROGRAM" \
  --log "$work/requests.log" --runs "$runs" \
  --data "$XDG_DATA_HOME/kesmora" --cache "$XDG_CACHE_HOME/kesmora"
