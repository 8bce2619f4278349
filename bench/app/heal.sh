#!/usr/bin/env bash
# A hung console healed, end to end: the program on the demo site's desk console, whose
# page is told to block its main thread ("hang" step); the time from that step to the
# reloaded page's first report back, three times (the fourth hang is left with the
# reload button).
#
#   bash bench/app/heal.sh
#
# Uses the builds of bench/app/startup.sh (KESMORA_BENCH_PROGRAM, or the Release build in
# $KESMORA_BENCH_BUILD). Runs in a private network namespace with Xvfb + icewm and a
# private session bus.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KESMORA_BENCH_BUILD:-$root/build-version-startup}
port=${KESMORA_BENCH_PORT:-47801}

# shellcheck source=bench_program.sh
source "$root/bench/app/bench_program.sh"
bench_build_program "$root" "$build" "$port"
e2e_private_network "$port" "$0" "$@" || exit 1

bench_begin_desktop || exit 1
requests="$work/requests.log"
e2e_start_demo_site "$port" --log "$requests" --start /desk/console || exit 1
site="http://127.0.0.1:$port"
e2e_start_program "$KESMORA_BENCH_PROGRAM"
e2e_wait_for_window "$work/no-window.png"

loads() { grep -c '/desk/report?what=kept' "$requests" || true; }
step() {
  python3 - "$site/desk/step" "$1" <<'PY'
import sys, urllib.request
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
opener.open(urllib.request.Request(sys.argv[1], data=sys.argv[2].encode("utf-8")), timeout=5)
PY
}
now_ms() { date +%s%3N; }

wait_for 300 bash -c "[ \$(grep -c '/desk/report?what=kept' '$requests') -ge 1 ]" ||
  { echo "heal: the console did not load" >&2; exit 1; }
sleep 2
echo "== heal: a hung console page, from the hang step to the reloaded page's report"
for round in 1 2 3; do
  before=$(loads)
  start=$(now_ms)
  step hang
  if ! wait_for 600 bash -c "[ \$(grep -c '/desk/report?what=kept' '$requests') -gt $before ]"; then
    echo "hang $round: not healed within 60 s"
    exit 1
  fi
  echo "hang $round: healed after $(($(now_ms) - start)) ms"
  sleep 3
done
