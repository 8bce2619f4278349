#!/usr/bin/env bash
# End to end: what the operator reaches for, in one run of the program built for the
# demo site, under Xvfb with icewm (no XEmbed tray), a private session bus with our
# notification service and our StatusNotifier tray (tests/support/session_bus.sh). The
# console is the demo site's /desk/console.
#
#   find        Ctrl+F, a text typed: the count the bar shows (its debug record in the
#               program's output), Enter and Shift+Enter step, Esc closes the bar
#   print       Ctrl+P, the print dialog accepted with Return: a PDF in the download
#               folder holding the page's text
#   autostart   the tray menu's "开机时启动": a valid entry in the autostart folder;
#               after a restart the item is checked (choosing it removes the file)
#   quiet       the tray menu's "免打扰": no Notify call while on, one after it is off
#
#   e2e_operator.sh <program> <port>
set -uo pipefail

program=$1
port=$2
for tool in dbus-daemon dbus-send pdftotext desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
# The tray is our StatusNotifier host on the bus: its menu calls are what the test drives.
export KESMORA_DESKTOP_TRAY=0
# shellcheck source=e2e_preamble.sh
source "${KESMORA_SOURCE_DIR:?}/tests/app/e2e_preamble.sh"
e2e_use_session_bus

e2e_own_home
autostart="$XDG_CONFIG_HOME/autostart/org.kesmora.Kesmora.desktop"
notes="$work/notes.jsonl"
tray_items="$work/tray.jsonl"
: >"$notes"
: >"$tray_items"
# What the find bar counts, in the program's output.
export QT_LOGGING_RULES="kesmora.find.debug=true"

session_bus_start "$work/bus" || exit 1
notification_service_start "$notes" || exit 1
status_notifier_host_start "$tray_items" || exit 1
e2e_start_demo_site "$port" --log "$work/requests.log" --start /desk/console || exit 1
site="http://127.0.0.1:$port"
e2e_start_program "$program"
e2e_wait_for_window "$artifacts/e2e-operator-no-window.png"

reported() { # reported WHAT RESULT: the console reported RESULT for WHAT
  grep -F "/desk/report?what=$1&" "$work/requests.log" | grep -qF "result=$2"
}
counted() { grep -qF "find: $1" "$work/program.out"; }
notify_calls() { grep -c '"call": "Notify"' "$notes"; }
mapped() { xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable'; }
item_up() { tail -n 1 "$tray_items" | grep -q '"status"'; }
dialog() { # a visible window of the program with exactly this title
  local w
  for w in $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && return 0
  done
  return 1
}
focus_window() {
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
}
# The tray menu through the tray's ContextMenu call on the item, the item N-th from the
# top chosen with the keyboard (the separator is skipped).
choose_in_tray_menu() {
  xdotool windowminimize "$window"
  if ! wait_for 50 bash -c "! xwininfo -id $window | grep -q IsViewable" ||
    ! wait_for 100 item_up; then
    fail "no StatusNotifier item for the menu"
    return 1
  fi
  local service
  service=$("$python" -c 'import json,sys
print([json.loads(l) for l in open(sys.argv[1])][-1]["service"])' "$tray_items")
  dbus-send --session --print-reply --reply-timeout=3000 --dest="$service" --type=method_call \
    /StatusNotifierItem org.kde.StatusNotifierItem.ContextMenu int32:10 int32:10 >/dev/null
  wait_for 50 xdotool search --all --onlyvisible --pid "$program_pid" --class kesmora ||
    { fail "no tray menu"; return 1; }
  sleep 0.3
  local i
  for ((i = 0; i < $1; i++)); do xdotool key Down; done
  xdotool key Return
}

# --- find -----------------------------------------------------------------------------
wait_for 300 reported play allowed || fail "the console did not load"
active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ]; }
find_typed() { # Ctrl+F and a text: the bar opens with its text selected, typing replaces it
  focus_window
  wait_for 50 active || return 1
  xdotool key --clearmodifiers ctrl+f
  sleep 0.5
  # ASCII: xdotool types other characters by remapping a key for each, which a slow
  # build (the sanitizers') can miss. The desk console holds "ticket" twice.
  xdotool type --delay 80 'ticket'
  wait_for 50 counted "第 1 个，共 2 个"
}
# A slow start may still be settling the focus: the keys are tried three times.
if find_typed || find_typed || find_typed; then
  pass "find counts the matches as one types (第 1 个，共 2 个)"
else
  fail "find: $(grep 'find:' "$work/program.out" | tail -n 3 | tr '\n' '|')"
  desktop_screenshot "$artifacts/e2e-operator-no-find.png"
fi
xdotool key Return
if wait_for 30 counted "第 2 个，共 2 个"; then
  pass "Enter goes to the next match"
else
  fail "Enter: $(grep 'find:' "$work/program.out" | tail -n 1)"
fi
before=$(grep -c 'find:' "$work/program.out")
xdotool key shift+Return
stepped_back() {
  [ "$(grep -c 'find:' "$work/program.out")" -gt "$before" ] &&
    grep 'find:' "$work/program.out" | tail -n 1 | grep -qF '第 1 个，共 2 个'
}
if wait_for 30 stepped_back; then
  pass "Shift+Enter goes back"
else
  fail "Shift+Enter: $(grep 'find:' "$work/program.out" | tail -n 1)"
fi
xdotool key Escape
sleep 0.5
if dialog '信息：'; then
  fail "Esc in the find bar asked the close question"
else
  pass "Esc in the find bar closes it without the close question"
fi
desktop_screenshot "$artifacts/e2e-operator-find.png"

# --- print to a PDF --------------------------------------------------------------------
focus_window
xdotool key --clearmodifiers ctrl+p
if wait_for 100 dialog '打印'; then
  sleep 1
  desktop_screenshot "$artifacts/e2e-operator-print-dialog.png"
  xdotool key Return
  pdf="$downloads/智能客服系统 · 控制台.pdf"
  if wait_for 150 test -s "$pdf" && pdftotext "$pdf" - | grep -q '演示：通知'; then
    pass "Ctrl+P wrote the page to a PDF with its text ($(stat -c %s "$pdf") bytes)"
  else
    fail "no PDF with the page's text: $(ls -la "$downloads") $(pdftotext "$pdf" - 2>&1 | head -n 3)"
  fi
else
  fail "Ctrl+P brought up no print dialog"
fi

# --- the tray menu: start with the session, do not disturb -------------------------------
choose_in_tray_menu 4
if wait_for 50 test -f "$autostart" && desktop-file-validate "$autostart"; then
  pass "开机时启动 wrote a valid autostart entry"
else
  fail "autostart entry: $(ls -la "$(dirname "$autostart")" 2>&1) $(desktop-file-validate "$autostart" 2>&1)"
fi
choose_in_tray_menu 3
sleep 0.5
calls=$(notify_calls)
step notify q1 "静音期间" "不应弹出"
wait_for 100 reported permission granted || fail "the console asked no permission"
sleep 3
if [ "$(notify_calls)" -eq "$calls" ]; then
  pass "免打扰 on: no Notify call"
else
  fail "a notification while quiet: $(tail -n 1 "$notes")"
fi
choose_in_tray_menu 3
sleep 0.5
step notify q2 "恢复通知" "应当弹出"
if wait_for 100 grep -q '"summary": "恢复通知"' "$notes" && ! grep -q '静音期间' "$notes"; then
  pass "免打扰 off: the next notification is shown"
else
  fail "after quiet: $(tail -n 2 "$notes")"
fi

# --- the autostart mark across a restart ---------------------------------------------------
e2e__stop "$program_pid"
program_pid=""
: >"$tray_items"
e2e_start_program "$program"
e2e_wait_for_window "$artifacts/e2e-operator-no-window-again.png"
choose_in_tray_menu 4
if wait_for 50 bash -c "[ ! -e '$autostart' ]"; then
  pass "after a restart 开机时启动 was checked (choosing it removed the entry)"
else
  fail "after a restart the item was not checked: the entry is still there"
fi

e2e_finish "end-to-end operator's tools"
