#!/usr/bin/env bash
# shellcheck disable=SC2015 # pass never fails: "check && pass || fail" is an if-else here
# End to end: the console session of the program (built for the demo site on a fixed
# port) under Xvfb with icewm, on the demo site's console pages. In one run, with an
# empty profile at first:
#   1. started with Qt and engine options on its command line, which change nothing;
#      the console logs in by itself and keeps cookie and local storage; this run is
#      an installed copy whose content helper never answers, so that the program ends
#      (step 2) while its worker still waits for one;
#   2. a second start brings the first window back from the tray, centred, and ends;
#   3. after a restart (LANG=zh_CN.UTF-8) the console is still logged in; no non-web
#      address from a link, redirect, script, form, frame or new window reaches the
#      desktop's opener, while another host's page does;
#   4. the renderer killed from outside: the console is back within 2 s; same-host new
#      windows open in a window of the program (session and window.opener work), other
#      hosts go to the opener;
#   5. the close confirmation ignores Esc and its own close button, Yes ends with 0;
#   6. the service host down at start: the console comes by itself once it is back;
#   7. after the program was killed, the next start runs (stale lock and socket).
# Screenshots go to $KESMORA_ARTIFACTS.
#
#   e2e_console.sh <program> <port>
set -uo pipefail

program=$1
port=$2
# shellcheck source=e2e_preamble.sh
source "${KESMORA_SOURCE_DIR:?}/tests/app/e2e_preamble.sh"
log="$work/requests.log"
actions="$work/actions"
down="$work/site-down"
echo "login:alice" >"$actions"
e2e_start_demo_site "$port" --log "$log" --console-actions "$actions" --down-file "$down" ||
  exit 1

debug_port=$((port + 1))

now_ms() { date +%s%3N; }
seen() { grep -qF -- "$1" "$log"; }
count() { grep -cF -- "$1" "$log"; }
mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
gone() { ! kill -0 "$1" 2>/dev/null; }
listening() { python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', int(sys.argv[1])), 1)" "$1" 2>/dev/null; }
program_windows_named() { # program_windows_named NAME: ids of the program's windows so titled
  local w
  for w in $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && echo "$w"
  done
}
renderers() { # the renderer processes below the program: forked by a zygote, they keep its
  # command line, so a renderer is a zygote process whose parent is one too
  python3 - "$program_pid" <<'PY'
import os, sys
children, commands = {}, {}
for p in filter(str.isdigit, os.listdir("/proc")):
    try:
        with open(f"/proc/{p}/stat") as f:
            ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        with open(f"/proc/{p}/cmdline", "rb") as f:
            commands[int(p)] = f.read().split(b"\0")
    except (OSError, IndexError, ValueError):
        continue
    children.setdefault(ppid, []).append(int(p))
zygote = lambda p: b"--type=zygote" in commands.get(p, [])
todo, found = [int(sys.argv[1])], []
while todo:
    parent = todo.pop()
    for c in children.get(parent, []):
        todo.append(c)
        if b"--type=renderer" in commands.get(c, []) or (zygote(c) and zygote(parent)):
            found.append(str(c))
print(" ".join(found))
PY
}
box=""
find_box() {
  box=$(program_windows_named "信息：" | head -n 1)
  [ -n "$box" ]
}
end_with_yes() { # end_with_yes LABEL: asks to close, answers Yes, expects exit code 0
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  xdotool key --clearmodifiers Escape
  if ! wait_for 50 find_box; then
    fail "no close confirmation ($1)"
    return
  fi
  xdotool windowactivate --sync "$box" 2>/dev/null
  xdotool key --clearmodifiers alt+y
  local code=""
  if wait_for 150 gone "$program_pid"; then
    wait "$program_pid"
    code=$?
    program_pid=""
  fi
  if [ "$code" = "0" ]; then pass "Yes ends the program with 0 ($1)"; else fail "after Yes: [${code:-still running}] ($1)"; fi
}

# --- 1. options on the command line change nothing; the console logs in ------------
prefix="$work/prefix"
mkdir -p "$prefix/bin" "$prefix/libexec/kesmora"
cp "$program" "$prefix/bin/"
printf '#!/bin/sh\nexec /bin/sleep 600\n' >"$prefix/libexec/kesmora/kesmora-sandbox"
chmod +x "$prefix/libexec/kesmora/kesmora-sandbox"
launched=$(now_ms)
e2e_start_program "$prefix/bin/$(basename "$program")" -platform offscreen -qwindowtitle KESMORA-ARG-TITLE \
  --webEngineArgs "--remote-debugging-port=$debug_port"
e2e_wait_for_window "$artifacts/console-no-window.png"
pass "a window on the desktop although -platform offscreen was given"
if wait_for 300 seen "/service/console/state?via=login&cookie=alice&storage=alice"; then
  pass "logged in on the console ($(($(now_ms) - launched)) ms from launch, empty profile)"
else
  fail "the console did not log in"
fi
title=$(xdotool getwindowname "$window")
case "$title" in
*KESMORA-ARG-TITLE*) fail "-qwindowtitle reached the window: [$title]" ;;
Kesmora*) pass "-qwindowtitle changes nothing" ;;
*) fail "unexpected title [$title]" ;;
esac
if listening "$debug_port"; then
  fail "--webEngineArgs opened a debugging port"
else
  pass "--webEngineArgs --remote-debugging-port changes nothing"
fi
for folder in "$XDG_DATA_HOME/kesmora/console" "$XDG_CACHE_HOME/kesmora/console"; do
  mode=$(stat -c %a "$folder" 2>/dev/null)
  if [ "$mode" = "700" ]; then pass "${folder#"$work/"} made 0700"; else fail "${folder#"$work/"}: mode [$mode]"; fi
done

# --- 2. a second start brings the first window back from the tray -------------------
xdotool windowminimize "$window"
wait_for 50 bash -c "! xwininfo -id $window | grep -q IsViewable" || fail "minimising did not hide the window"
second_started=$(now_ms)
timeout 60 "$program" >"$work/second.out" 2>&1
second_code=$?
if [ "$second_code" = "0" ]; then
  pass "a second start ends with 0 ($(($(now_ms) - second_started)) ms)"
else
  fail "a second start ended with $second_code: $(head -c 400 "$work/second.out")"
fi
if wait_for 50 mapped "$window"; then
  pass "the second start brought the first window back"
  wait_for 30 bash -c "source '$source_dir/tests/support/e2e_lib.sh'; read -r x y _ < <(geometry \$(frame_of $window)); [ \"\$x \$y\" = \"$(((1920 - 1400) / 2)) $(((1080 - 982) / 2))\" ]" &&
    pass "... centred" || fail "... not centred: $(geometry "$(frame_of "$window")")"
else
  fail "the first window stayed hidden"
fi
kill -0 "$program_pid" 2>/dev/null && pass "the first process still runs" || fail "the first process is gone"
end_with_yes "first run"
# The helper's start takes ten seconds to fail, then each tile's again: the worker is
# in a job at the end, and the session has to reach the disk all the same (step 3).
grep -q "still in a job at exit" "$work/program.out" &&
  pass "the first run ended while its worker waited for the helper" ||
  fail "the first run's worker was not in a job at exit: $(tail -c 400 "$work/program.out")"

# --- 3. restart under a Chinese desktop: still logged in; no non-web address leaves --
echo "schemes" >"$actions"
: >"$KESMORA_TEST_OPENER_LOG"
launched=$(now_ms)
LANG=zh_CN.UTF-8 LANGUAGE='' LC_ALL='' e2e_start_program "$program"
e2e_wait_for_window "$artifacts/console-no-window-2.png"
if wait_for 300 seen "/service/console/state?via=cookie&cookie=alice&storage=alice"; then
  pass "still logged in after a restart: cookie and local storage kept ($(($(now_ms) - launched)) ms from launch)"
else
  fail "logged out after the restart: $(grep /service/ "$log" | tail -n 3 | tr '\n' ' ')"
fi
# Real clicks on a link that covers the page, one per non-web address (each click moves
# the link on to the next one).
read -r wx wy ww wh < <(geometry "$window")
clicks=$(python3 -c "import sys; sys.path.insert(0, '$source_dir/demo'); import console_site; print(len(console_site.NON_WEB))")
for n in $(seq 1 "$clicks"); do
  wait_for 100 seen "/service/console/state?via=cookie" || break
  xdotool mousemove $((wx + ww / 2)) $((wy + wh * 2 / 3)) click 1
  wait_for 50 seen "/service/console/clicked?n=$n" || { fail "click $n did not reach the link"; break; }
done
other="http://localhost:$port"
# Windows open only from a click: one more on the link to the other host's page.
wait_for 300 seen "/service/console/done?step=schemes" &&
  xdotool mousemove $((wx + ww / 2)) $((wy + wh * 2 / 3)) click 1
if wait_for 300 seen "/service/console/done?step=schemes" &&
  wait_for 100 grep -qxF "$other/sites/3" "$KESMORA_TEST_OPENER_LOG"; then
  stray=$(grep -vE '^https?://' "$KESMORA_TEST_OPENER_LOG")
  if [ -z "$stray" ]; then
    pass "no non-web address reached the opener ($clicks clicks; links, redirects, scripts, form, frames, new windows)"
  else
    fail "non-web addresses reached the opener: $(echo "$stray" | tr '\n' ' ')"
  fi
else
  fail "the scheme round did not finish: opener got [$(tr '\n' ' ' <"$KESMORA_TEST_OPENER_LOG")]"
fi
desktop_screenshot "$artifacts/console-schemes.png"

# --- 4. renderer killed from outside; new windows ----------------------------------
echo "popups" >"$actions"
before=$(count "GET /service/login/index")
before_state=$(count "/service/console/state?via=cookie")
victims=$(renderers)
if [ -z "$victims" ]; then
  fail "no renderer process found"
else
  # shellcheck disable=SC2086
  kill -KILL $victims
  killed=$(now_ms)
  if wait_for 100 bash -c "[ \$(grep -cF 'GET /service/login/index' '$log') -gt $before ]"; then
    took=$(($(now_ms) - killed))
    if [ "$took" -le 2000 ]; then pass "reloaded ${took} ms after its renderer was killed"; else fail "reloaded only after ${took} ms"; fi
  else
    fail "no reload after the renderer was killed"
  fi
  wait_for 100 bash -c "[ \$(grep -cF '/service/console/state?via=cookie' '$log') -gt $before_state ]" &&
    pass "the console is back after its renderer was killed" || fail "the console did not come back"
fi
# Three clicks on the console's cover, each a window of its own; the window comes
# first each time, over the windows it opened.
for n in 1 2 3; do
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  xdotool mousemove $((wx + ww / 2)) $((wy + wh * 2 / 3)) click 1
  wait_for 100 seen "/service/console/clicked?popup=$n" || { fail "popup click $n did not reach the page"; break; }
  sleep 0.5
done
if wait_for 150 seen "/service/console/popup-state?kind=open&cookie=alice&opener=%2Fservice%2Flogin%2Findex" &&
  wait_for 100 seen "/service/console/popup-state?kind=link&cookie=alice"; then
  pass "same-host windows open with the session and window.opener"
else
  fail "same-host windows: $(grep popup "$log" | tr '\n' ' ')"
fi
popups=$(program_windows_named "演示弹窗" | wc -l)
if [ "$popups" -ge 2 ]; then pass "both same-host windows are windows of the program"; else fail "$popups same-host window(s) on screen"; fi
if wait_for 100 grep -qxF "$other/sites/4" "$KESMORA_TEST_OPENER_LOG"; then
  pass "another host's window went to the opener"
else
  fail "opener got [$(tr '\n' ' ' <"$KESMORA_TEST_OPENER_LOG")]"
fi
if seen "GET /sites/4"; then fail "the other host's page was loaded inside the program"; fi
desktop_screenshot "$artifacts/console-popups.png"
for w in $(program_windows_named "演示弹窗"); do
  xdotool windowactivate --sync "$w" 2>/dev/null
  xdotool key --clearmodifiers alt+F4
  wait_for 50 bash -c "! xwininfo -id $w 2>/dev/null | grep -q IsViewable" ||
    fail "a same-host window did not close at once"
done
[ -z "$(program_windows_named "信息：")" ] || fail "closing a same-host window asked for confirmation"

# --- 5. the close confirmation: Esc and its close button leave it up ----------------
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key --clearmodifiers Escape
if wait_for 50 find_box; then
  desktop_screenshot "$artifacts/console-close-box-zh.png"
  for key in Escape alt+F4; do
    xdotool windowactivate --sync "$box" 2>/dev/null
    xdotool key --clearmodifiers "$key"
    if wait_for 10 bash -c "! xwininfo -id $box 2>/dev/null | grep -q IsViewable"; then
      fail "$key answered the close confirmation"
      break
    fi
    pass "$key leaves the close confirmation up"
  done
  xdotool windowactivate --sync "$box" 2>/dev/null
  xdotool key --clearmodifiers alt+n
  wait_for 30 bash -c "! xwininfo -id $box 2>/dev/null | grep -q IsViewable" || fail "No did not close the box"
else
  fail "Esc did not ask to close"
fi
echo "" >"$actions"
end_with_yes "second run"

# --- 6. the service host down at start ---------------------------------------------
touch "$down"
wait_for 50 bash -c "! python3 -c \"import socket; socket.create_connection(('127.0.0.1', $port), 1)\"" ||
  fail "the site did not go down"
before=$(count "/service/console/state?via=cookie")
e2e_start_program "$program"
e2e_wait_for_window "$artifacts/console-no-window-3.png"
desktop_screenshot "$artifacts/console-host-down.png"
# The host stays away past the console's first retries, then comes back.
sleep 3
rm -f "$down"
back=$(now_ms)
if wait_for 200 bash -c "[ \$(grep -cF '/service/console/state?via=cookie' '$log') -gt $before ]"; then
  pass "the console came by itself $(($(now_ms) - back)) ms after the host was back"
else
  fail "the console did not come back after the host did"
fi
desktop_screenshot "$artifacts/console-host-back.png"

# --- 7. a program that died leaves its lock and socket behind: the next start runs ---
kill -KILL "$program_pid"
wait "$program_pid" 2>/dev/null
program_pid=""
before=$(count "/service/console/state?via=cookie")
e2e_start_program "$program"
e2e_wait_for_window "$artifacts/console-no-window-4.png"
if wait_for 300 bash -c "[ \$(grep -cF '/service/console/state?via=cookie' '$log') -gt $before ]"; then
  pass "after a crash the next start runs, still logged in"
else
  fail "no console after a crash"
fi
end_with_yes "after a crash"

e2e_finish "console end-to-end"
