#!/usr/bin/env bash
# A working day in minutes (bench/app/soak.py): Kesmora and a bare Qt WebEngine view
# with a kept profile on the demo site's busy console, windows hidden and brought back,
# tiles pressed; the growth of each process's Pss over the second half of the run.
#
#   bash bench/app/soak.sh                       # 10 minutes
#   KESMORA_SOAK_MINUTES=4 bash bench/app/soak.sh
#   KESMORA_SOAK_ACTIONS=cycle,press bash bench/app/soak.sh   # without notifications
#   KESMORA_SOAK_EVERY_MS=250 bash bench/app/soak.sh   # the page's work eight times as often
#   KESMORA_SOAK_ACTIONS=none KESMORA_SOAK_EVERY_MS=86400000 KESMORA_SOAK_POLL_MS=0 \
#     bash bench/app/soak.sh                     # an idle console: the shell's own cost
#
# Uses the builds of bench/app/startup.sh (KESMORA_BENCH_PROGRAM, KESMORA_BENCH_BASELINE,
# or the Release build in $KESMORA_BENCH_BUILD). Runs in a private network namespace with
# Xvfb + icewm, a private session bus and the test notification service.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KESMORA_BENCH_BUILD:-$root/build-version-startup}
port=${KESMORA_BENCH_PORT:-47801}
minutes=${KESMORA_SOAK_MINUTES:-10}
actions=${KESMORA_SOAK_ACTIONS:-notify,cycle,press}
# Both programs load the same page: Kesmora's start leads to it.
page="/desk/soak?every=${KESMORA_SOAK_EVERY_MS:-2000}&poll=${KESMORA_SOAK_POLL_MS:-300}"
case ",$actions," in
  *,notify,*) ;;
  *) page="$page&notify=0" ;;
esac

# shellcheck source=bench_program.sh
source "$root/bench/app/bench_program.sh"
bench_build_program "$root" "$build" "$port"
e2e_private_network "$port" "$0" "$@" || exit 1

bench_begin_desktop || exit 1
notification_service_start "$work/notes.jsonl" || exit 1
e2e_start_demo_site "$port" --start "$page" || exit 1

echo "== soak: $minutes minutes, Kesmora ($KESMORA_BENCH_PROGRAM) beside the bare view"
python3 "$root/bench/app/soak.py" --kesmora "$KESMORA_BENCH_PROGRAM" \
  --baseline "$KESMORA_BENCH_BASELINE" --url "http://127.0.0.1:$port$page" \
  --minutes "$minutes" --actions "$actions"
echo "notifications shown: $(grep -c '"call": "Notify"' "$work/notes.jsonl" || true)"
