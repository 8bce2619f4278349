#!/usr/bin/env bash
# Start-up behind hostile advertisement records: the program launched against the demo
# site with five of its eight records hostile (an endless script, a memory eater, deep
# nesting, a looping toString, a 10 MiB record) and against the sound site, alternately.
# Each run's start-up phases come from the program's own log (kesmora.startup); printed
# are the medians of when the window was shown and when each tile arrived, so that the
# sound tiles behind the hostile ones can be held against the 3 s budget.
#
#   bash bench/app/hostile_startup.sh            # 7 runs each
#   KESMORA_BENCH_RUNS=3 bash bench/app/hostile_startup.sh
#
# The program: KESMORA_BENCH_PROGRAM, or the Release build of bench/app/startup.sh.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KESMORA_BENCH_BUILD:-$root/build-version-startup}
port=${KESMORA_BENCH_PORT:-47801}
runs=${KESMORA_BENCH_RUNS:-7}

# shellcheck source=bench_program.sh
source "$root/bench/app/bench_program.sh"
bench_build_program "$root" "$build" "$port"
e2e_private_network "$port" "$0" "$@" || exit 1

bench_begin_desktop || exit 1
override="$work/override"
mkdir -p "$override" "$work/hostile"
e2e_start_demo_site "$port" --override-dir "$override" || exit 1

record() { python3 -c "import sys, urllib.parse; print(urllib.parse.quote('/api/ad_website.php?id=' + sys.argv[1], safe=''))" "$1"; }
printf '%s' '(function(){ while(1){} })()' >"$work/hostile/$(record 2)"
printf '%s' '(function(){ var a = []; for (;;) a.push(new Array(1e5).fill(a.length)); })()' \
  >"$work/hostile/$(record 3)"
python3 -c "import sys; sys.stdout.write('[' * 100000 + ']' * 100000)" >"$work/hostile/$(record 5)"
printf '%s' '(function(){ throw {toString: function(){ for(;;){} }} })()' >"$work/hostile/$(record 6)"
python3 -c "import sys; sys.stdout.write('[' * (5 << 20) + ']' * (5 << 20))" >"$work/hostile/$(record 8)"

export QT_LOGGING_RULES="kesmora.startup.debug=true" QTWEBENGINE_DISABLE_SANDBOX=1
for run in $(seq 0 "$runs"); do
  for site in sound hostile; do
    rm -f "$override"/*
    [ "$site" = sound ] || cp "$work/hostile"/* "$override"/
    # Run 0 only fills the profile and the caches.
    log="$work/$site-$run.log"
    [ "$run" -gt 0 ] || log=/dev/null
    timeout 12 "$KESMORA_BENCH_PROGRAM" >"$log" 2>&1 || true
  done
done

echo "== start-up phases, median of $runs runs (ms since launch); hostile records: tiles 2 3 5 6 8"
python3 - "$work" "$runs" <<'PY'
import re, statistics, sys
work, runs = sys.argv[1], int(sys.argv[2])
phase = re.compile(r"kesmora\.startup: (.+) (\d+) ms$")
def phases(site):
    found = {}
    for run in range(1, runs + 1):
        with open(f"{work}/{site}-{run}.log", errors="replace") as f:
            for line in f:
                m = phase.search(line.strip())
                if m:
                    found.setdefault(m.group(1), []).append(int(m.group(2)))
    return {k: statistics.median(v) for k, v in found.items()}
sound, hostile = phases("sound"), phases("hostile")
names = ["status text in"] + [f"tile {n} in" for n in range(1, 9)] + ["window shown", "console loaded"]
print(f"{'phase':16} {'sound site':>10} {'hostile':>10}")
for name in names:
    s, h = sound.get(name), hostile.get(name)
    print(f"{name:16} {s if s is not None else '-':>10} {h if h is not None else '-':>10}")
sound_tiles = [hostile.get(f"tile {n} in") for n in (1, 4, 7)]
if None not in sound_tiles:
    print(f"last sound tile behind hostile records: {max(sound_tiles):.0f} ms after launch (budget 3000 ms)")
if "window shown" in sound and "window shown" in hostile:
    print(f"window shown: hostile - sound = {hostile['window shown'] - sound['window shown']:.0f} ms")
PY
