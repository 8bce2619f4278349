#!/usr/bin/env bash
# End to end on native Wayland: the program built for the demo site with
# QT_QPA_PLATFORM=wayland in a weston compositor, and a private session bus with our
# notification service and StatusNotifier tray. Weston runs on its X11 back end inside
# the test's Xvfb, so that the keyboard and the mouse reach the program through weston
# (xdotool on weston's window); the program itself sees Wayland alone (no DISPLAY).
#
#   window      the console loads and the tiles are fetched and painted (the tiles'
#               colours on weston's output)
#   notify      a notification of the console reaches the service over D-Bus
#   tray        minimised with the decoration's button, the window hides behind our
#               StatusNotifier item; the tray's Activate call brings it back
#   close       Esc asks the close question: Tab + Return answers No (the program
#               stays), Return answers Yes (the exit pages open, the program ends)
#
# Weston's output is as wide as the window, so weston places it at the output's left
# edge under its panel, where its minimise button can be found.
#
#   e2e_wayland.sh <program> <port>
set -uo pipefail

program=$1
port=$2
for tool in weston dbus-daemon dbus-send; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
export KESMORA_DESKTOP_TRAY=0
# shellcheck source=e2e_preamble.sh
source "${KESMORA_SOURCE_DIR:?}/tests/app/e2e_preamble.sh"
# shellcheck source=../support/session_bus.sh
source "$source_dir/tests/support/session_bus.sh"
weston_pid=""
trap 'e2e__stop "$weston_pid"; session_bus_stop; e2e_cleanup' EXIT

notes="$work/notes.jsonl"
tray_items="$work/tray.jsonl"
: >"$notes"
: >"$tray_items"
session_bus_start "$work/bus" || exit 1
notification_service_start "$notes" || exit 1
status_notifier_host_start "$tray_items" || exit 1

weston --backend=x11-backend.so --socket=wayland-kesmora --width=1400 --height=1000 \
  --use-pixman --idle-time=0 --log="$work/weston.log" >/dev/null 2>&1 &
weston_pid=$!
compositor=""
find_compositor() {
  # Weston names its window in its log.
  compositor=$(sed -n 's/.*x11 output .*, window id \([0-9]*\).*/\1/p' "$work/weston.log" | head -n 1)
  [ -n "$compositor" ] && [ -S "$XDG_RUNTIME_DIR/wayland-kesmora" ]
}
wait_for 150 find_compositor || { echo "FAIL: weston did not start"; cat "$work/weston.log"; exit 1; }

e2e_start_demo_site "$port" --log "$work/requests.log" --start /desk/console || exit 1
site="http://127.0.0.1:$port"
e2e_start_program env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-kesmora "$program"

requested() { grep -qF "$1" "$work/requests.log"; }
running() { kill -0 "$program_pid" 2>/dev/null; }
shot="$work/output.png"
output_pixels() { # pixels of weston's output near the colour $1
  import -window "$compositor" "$shot" 2>/dev/null
  colour_pixels "$shot" "$1"
}
tiles_painted() { # the orange of tile 2 and the green of tile 3
  [ "$(output_pixels '#EC6911')" -gt 5000 ] && [ "$(output_pixels '#388E3C')" -gt 5000 ]
}
item_up() { tail -n 1 "$tray_items" | grep -q '"status"'; }
item_gone() { tail -n 1 "$tray_items" | grep -q '"unregistered"'; }
opened() { [ "$(grep -c /sites/ "$KESMORA_TEST_OPENER_LOG")" -ge 2 ]; }
key() { # a key to the program through weston's window
  xdotool windowactivate --sync "$compositor" 2>/dev/null || xdotool windowfocus "$compositor"
  xdotool key --clearmodifiers "$@"
}

# --- the window, the console, the tiles --------------------------------------------------
if wait_for 600 requested "/desk/report?what=play"; then
  pass "the console loaded on Wayland"
else
  fail "the console did not load: $(tail -n 5 "$work/requests.log")"
fi
if wait_for 100 requested "/api/ad_website.php?id=8" && wait_for 100 tiles_painted; then
  pass "the tiles are fetched and painted on weston's output"
else
  fail "no tiles on the output ($(output_pixels '#EC6911') orange, $(output_pixels '#388E3C') green)"
fi
import -window "$compositor" "$artifacts/e2e-wayland.png" 2>/dev/null

# --- notifications over D-Bus ---------------------------------------------------------------
step notify w1 "新客户" "来自 Wayland"
if wait_for 100 grep -q '"summary": "新客户"' "$notes"; then
  pass "the notification reached the service over D-Bus"
else
  fail "no Notify call: $(tail -n 2 "$notes")"
fi

# --- the tray item over StatusNotifier -------------------------------------------------------
# The minimise button of the toolkit's decoration, third from the window's right edge.
read -r cx cy _ _ < <(geometry "$compositor")
xdotool mousemove $((cx + 1339)) $((cy + 47)) click 1
if wait_for 100 item_up; then
  pass "minimised, the window hides behind a StatusNotifier item"
  service=$("$python" -c 'import json,sys
print([json.loads(l) for l in open(sys.argv[1])][-1]["service"])' "$tray_items")
  dbus-send --session --print-reply --reply-timeout=3000 --dest="$service" --type=method_call \
    /StatusNotifierItem org.kde.StatusNotifierItem.Activate int32:10 int32:10 >/dev/null
  if wait_for 100 item_gone; then
    pass "the tray's Activate call brings the window back"
  else
    fail "the item stays after Activate: $(tail -n 1 "$tray_items")"
  fi
  # Hidden again, the tray's menu asked for and dismissed: a popup on Wayland needs a
  # window shown under it, and the window must come back whole afterwards.
  sleep 1
  xdotool mousemove $((cx + 1339)) $((cy + 47)) click 1
  if wait_for 100 item_up; then
    service=$("$python" -c 'import json,sys
print([json.loads(l) for l in open(sys.argv[1])][-1]["service"])' "$tray_items")
    dbus-send --session --print-reply --reply-timeout=3000 --dest="$service" \
      --type=method_call /StatusNotifierItem org.kde.StatusNotifierItem.ContextMenu \
      int32:10 int32:10 >/dev/null
    sleep 1.5
    key Escape
    sleep 1
  fi
  if running && wait_for 50 item_gone; then
    pass "the tray's menu, asked for while hidden, shows the window and leaves it running"
  else
    fail "after the tray's menu: running $(running && echo yes || echo no), $(tail -n 1 "$tray_items")"
  fi
else
  fail "no StatusNotifier item after the minimise button: $(cat "$tray_items")"
  import -window "$compositor" "$artifacts/e2e-wayland-no-item.png" 2>/dev/null
fi

# --- the close question with the keyboard ------------------------------------------------------
sleep 1
key Escape
sleep 1.5
import -window "$compositor" "$artifacts/e2e-wayland-question.png" 2>/dev/null
key Tab Return
sleep 1.5
if running && ! opened; then
  pass "Esc asked, No (Tab, Return) kept the program"
else
  fail "after Esc and No: running=$(running && echo yes) opened=[$(cat "$KESMORA_TEST_OPENER_LOG")]"
fi
key Escape
sleep 1.5
key Return
if wait_for 100 opened && wait_for 100 bash -c "! kill -0 $program_pid 2>/dev/null"; then
  pass "Esc asked, Yes (Return) opened the exit pages and ended the program"
else
  fail "after Esc and Yes: running=$(running && echo yes) opened=[$(cat "$KESMORA_TEST_OPENER_LOG")]"
fi

e2e_finish "end-to-end on native Wayland"
