#!/usr/bin/env bash
# shellcheck disable=SC2015 # pass never fails: "check && pass || fail" is an if-else here
# End to end: the system's requests to end (the session ends, the machine shuts down,
# Ctrl+C) reach the program while the operator works. One table, one driver: for each
# signal the console (the demo site's /desk/console) keeps a value in local storage and
# a cookie, starts a long download, and a second later the program gets the signal. It
# must end with 0 within five seconds, leave none of its processes (engine, helper)
# behind once it is gone, open no exit page, leave nothing of the cut download in the
# download folder, and the next start must find the value. The same when the display
# goes away under the program (its X server ends with the session). Last, a program
# started with SIGINT ignored (as a background job is) keeps ignoring it.
#
#   e2e_exit_signals.sh <program> <port>
set -uo pipefail

program=$1
port=$2
# shellcheck source=e2e_preamble.sh
source "${KESMORA_SOURCE_DIR:?}/tests/app/e2e_preamble.sh"
e2e_own_home
log="$work/requests.log"
e2e_start_demo_site "$port" --log "$log" --start /desk/console || exit 1
site="http://127.0.0.1:$port"

now_ms() { date +%s%3N; }
gone() { ! kill -0 "$1" 2>/dev/null; }
reported() { # reported WHAT RESULT: the console reported RESULT for WHAT
  "$python" - "$log" "$1" "$2" <<'PY'
import sys, urllib.parse
for line in open(sys.argv[1], encoding="utf-8"):
    parts = urllib.parse.urlsplit(line.split(" ", 1)[-1].strip())
    q = urllib.parse.parse_qs(parts.query, keep_blank_values=True)
    if parts.path == "/desk/report" and q.get("what") == [sys.argv[2]] and \
            q.get("result") == [sys.argv[3]]:
        sys.exit(0)
sys.exit(1)
PY
}
descendants() { # every process below $1
  "$python" - "$1" <<'PY'
import os, sys
children = {}
for p in filter(str.isdigit, os.listdir("/proc")):
    try:
        with open(f"/proc/{p}/stat") as f:
            ppid = int(f.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        continue
    children.setdefault(ppid, []).append(int(p))
todo, found = [int(sys.argv[1])], []
while todo:
    for c in children.get(todo.pop(), []):
        todo.append(c)
        found.append(str(c))
print(" ".join(found))
PY
}
processes=""
alive_of() { # those of $processes still running (zombies count as gone)
  local p state
  for p in $processes; do
    state=$(awk '{print $3}' "/proc/$p/stat" 2>/dev/null) || continue
    [ "$state" = Z ] || echo "$p"
  done
}
none_alive() { [ -z "$(alive_of)" ]; }
download_started() { [ -n "$(ls -A "$downloads")" ]; }

# Background jobs of a script start with SIGINT ignored; an operator's Ctrl+C does not.
start_with_sigint() {
  e2e_start_program "$python" -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$program"
}

previous=""
for signal in TERM HUP INT DISPLAY; do
  value="kept-before-$signal"
  what="SIG$signal"
  [ "$signal" = DISPLAY ] && what="the display's end"
  : >"$log"
  start_with_sigint
  e2e_wait_for_window "$artifacts/e2e-exit-$signal-no-window.png"
  if [ -n "$previous" ]; then
    wait_for 300 reported kept "$previous|$previous" &&
      pass "$what run: the value kept before the last signal is there" ||
      fail "$what run: the value kept before the last signal was lost"
  fi
  wait_for 300 reported kept "$(if [ -n "$previous" ]; then echo "$previous|$previous"; else echo "|"; fi)" ||
    fail "$what run: the console did not load"
  step keep "$value"
  wait_for 100 reported keep "$value" || fail "$what: the page did not keep its value"
  step download "$site/desk/file?name=cut-$signal.bin&size=4000000&seconds=60"
  wait_for 100 download_started || fail "$what: the download did not start"
  sleep 1
  processes=$(descendants "$program_pid")
  [ -n "$processes" ] || fail "$what: no engine processes below the program"
  : >"$KESMORA_TEST_OPENER_LOG"
  sent=$(now_ms)
  if [ "$signal" = DISPLAY ]; then desktop_stop; else kill -s "$signal" "$program_pid"; fi
  code=""
  if wait_for 100 gone "$program_pid"; then
    wait "$program_pid"
    code=$?
    took=$(($(now_ms) - sent))
    program_pid=""
    [ "$took" -le 5000 ] && pass "$what: ended ${took} ms after the signal" ||
      fail "$what: ended only ${took} ms after the signal"
  fi
  [ "$code" = 0 ] && pass "$what: exit code 0" ||
    fail "$what: exit code [${code:-still running}]"
  none_alive &&
    pass "$what: none of its $(wc -w <<<"$processes") processes is left" ||
    fail "$what: left running: $(alive_of | tr '\n' ' ')"
  [ -s "$KESMORA_TEST_OPENER_LOG" ] && fail "$what: exit pages opened: $(cat "$KESMORA_TEST_OPENER_LOG")" ||
    pass "$what: no exit page opened"
  left=$(ls -A "$downloads")
  [ -z "$left" ] && pass "$what: nothing of the cut download is left" ||
    fail "$what: the download folder holds [$left]"
  previous=$value
  if [ "$signal" = DISPLAY ]; then desktop_start || fail "no new desktop"; fi
done

# The last value, once more after a restart; this start ignores SIGINT.
: >"$log"
e2e_start_program "$program"
e2e_wait_for_window "$artifacts/e2e-exit-last-no-window.png"
wait_for 300 reported kept "$previous|$previous" &&
  pass "the value kept before the display's end is there after a restart" ||
  fail "the value kept before the display's end was lost"
kill -s INT "$program_pid"
sleep 1
kill -0 "$program_pid" 2>/dev/null && pass "SIGINT ignored at launch stays ignored" ||
  fail "SIGINT ignored at launch ended the program"
kill -s TERM "$program_pid"
wait_for 100 gone "$program_pid" && pass "... and SIGTERM still ends it" ||
  fail "... SIGTERM did not end it"
e2e_finish "exit signals"
