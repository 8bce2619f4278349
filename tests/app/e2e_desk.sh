#!/usr/bin/env bash
# shellcheck disable=SC2015 # pass never fails: "check && pass || fail" is an if-else here
# End to end: the console at work, with the program built for the demo site, under Xvfb
# with icewm and a private session bus with our notification service
# (tests/support/session_bus.sh). The console is the demo site's /desk/console, driven
# through the steps it polls for; what it saw comes back in the site's request log.
#
# With the XEmbed tray of icewm (the default):
#
#   sound       the chime on load plays without a click
#   permissions location is refused without a prompt; the service's microphone is asked
#               for, and 拒绝 refuses it
#   attention   "(3) ..." in the page title while the window hides in the tray: badge on
#               the tray icon, a longer tray tip, the urgency hint; the window title
#               stays
#   reminder    2 s into that wait (console.conf) one notification "有 3 位客户在等待"
#   notify      the service records title, body, program icon; the same tag replaces;
#               activating it brings the window back centred, the page sees the click,
#               the urgency goes
#   downloads   hostile names land under safe names with the right bytes, a second copy
#               gets "(1)", a download cut off leaves no file; the end is notified and
#               activating that opens the folder
#   zoom        Ctrl+= and Ctrl+wheel zoom, Ctrl+- back; the factor survives a restart
#   no service  the tray icon's message instead; a click on it brings the window back
#   markup      a service that reads body markup gets the page's text escaped
#
# With "sni", a StatusNotifier tray of ours on the bus (tests/support/status_notifier_host.py)
# and none on the screen: the window hides behind a StatusNotifier item whose icon carries
# the badge, whose status asks for attention and whose tip tells the count and the
# progress of a download; activating a notification takes the item away; the tray's
# ContextMenu and Activate calls bring up the menu and the window; without a notification
# service a notification marks the item.
#
# With "none", no tray at all: minimising leaves an ordinary minimised window, the count
# gives the urgency hint only, notifications still go through the service.
#
#   e2e_desk.sh <program> <port> [xembed|sni|none]
#
# Like e2e.sh it runs in a private network namespace where the compiled-in port is free.
# Screenshots go to $KESMORA_ARTIFACTS.
set -uo pipefail

program=$1
port=$2
tray_kind=${3:-xembed}
# The setup script installs the bus: a missing one is a failure, never a skip.
for tool in dbus-daemon dbus-send; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
# The StatusNotifier run has no tray on the screen: the item is all the program can use.
[ "$tray_kind" = xembed ] || export KESMORA_DESKTOP_TRAY=0
# shellcheck source=e2e_preamble.sh
source "${KESMORA_SOURCE_DIR:?}/tests/app/e2e_preamble.sh"
e2e_use_session_bus

# A home of its own: settings, the download folder (named by the user's folders file).
e2e_own_home
# The customers still waiting are recalled 2 s into the wait in the XEmbed run (the
# minute between two reminders stays); the other runs keep the defaults.
if [ "$tray_kind" = xembed ]; then
  mkdir -p "$XDG_CONFIG_HOME/kesmora"
  printf '[console]\nreminderFirstSeconds=2\n' >"$XDG_CONFIG_HOME/kesmora/console.conf"
fi
notes="$work/notes.jsonl"
: >"$notes"

session_bus_start "$work/bus" || exit 1
notification_service_start "$notes" || exit 1
tray_items="$work/tray.jsonl"
: >"$tray_items"
if [ "$tray_kind" = sni ]; then
  status_notifier_host_start "$tray_items" || exit 1
fi
e2e_start_demo_site "$port" --log "$work/requests.log" --start /desk/console || exit 1
site="http://127.0.0.1:$port"
# A fake microphone and camera: the page's request must reach the program's answer.
export KESMORA_E2E_CHROMIUM_FLAGS="--use-fake-device-for-media-stream"
e2e_start_program "$program"
e2e_wait_for_window "$artifacts/e2e-desk-no-window.png"
title_at_start=$(xprop -id "$window" _NET_WM_NAME)

# --- helpers ---------------------------------------------------------------------------
log_mark=0
mark_log() { log_mark=$(wc -l <"$work/requests.log"); }
reports() { # the results the console reported for $1 since the last mark, one a line
  tail -n +"$((log_mark + 1))" "$work/requests.log" | "$python" -c '
import sys, urllib.parse
for line in sys.stdin:
    parts = urllib.parse.urlsplit(line.split(" ", 1)[1].strip())
    if parts.path != "/desk/report":
        continue
    q = urllib.parse.parse_qs(parts.query, keep_blank_values=True)
    if q.get("what", [""])[0] == sys.argv[1]:
        print(q.get("result", [""])[0])' "$1"
}
reported() { reports "$1" | grep -qxF -- "$2"; }
note() { # note FIELD SUMMARY-PREFIX: FIELD of the last Notify whose summary starts so
  "$python" - "$notes" "$1" "$2" <<'PY'
import json, sys
found = None
for line in open(sys.argv[1], encoding="utf-8"):
    entry = json.loads(line)
    if entry["call"] == "Notify" and entry["summary"].startswith(sys.argv[3]):
        found = entry
if found is None:
    sys.exit(1)
value = found
for key in sys.argv[2].split("."):
    value = value[key]
print(json.dumps(value, ensure_ascii=False) if isinstance(value, (list, dict)) else value)
PY
}
notified() { note id "$1" >/dev/null; }
notify_count() { grep -c "\"summary\": \"$1" "$notes"; }
mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
unmapped() { ! mapped "$1"; }
urgent() { # the ICCCM urgency flag (bit 8) in WM_HINTS
  local flags
  flags=$(xprop -id "$window" -notype -f WM_HINTS 32i ' $0' WM_HINTS 2>/dev/null | awk '{print $2}')
  [ -n "$flags" ] && [ $((flags & 256)) -ne 0 ]
}
not_urgent() { ! urgent; }
centred() {
  local fx fy sw sh
  read -r fx fy _ _ < <(geometry "$(frame_of "$window")")
  read -r sw sh < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
  [ "$fx $fy" = "$(((sw - 1400) / 2)) $(((sh - 982) / 2))" ]
}
tray=""
find_tray() { # the program's small square visible window: the icon in the tray (a tip
  local w tw th # is small too, but never square)
  tray=""
  for w in $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null); do
    [ "$w" = "$window" ] && continue
    read -r _ _ tw th < <(geometry "$w")
    if [ "$tw" -le 64 ] && [ "$tw" -eq "$th" ]; then tray=$w; return 0; fi
  done
  return 1
}
no_tray() { ! find_tray; }
popup=""
find_popup() { # a visible window of the program other than the window and its icon
  local w
  popup=""
  for w in $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null); do
    [ "$w" = "$window" ] || [ "$w" = "$tray" ] && continue
    popup=$w; return 0
  done
  return 1
}
no_popup() { ! find_popup; }
badge_pixels() { # pixels of the badge's red in the tray icon
  local shot="$work/tray.png" x y w h
  read -r x y w h < <(geometry "$tray")
  import -window root -crop "${w}x$h+$x+$y" +repage "$shot" 2>/dev/null
  convert "$shot" -fuzz 12% -fill white -opaque '#E53935' -fill black +opaque white \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}
tip_width() { # hovers the tray icon and measures the tip that comes up (0 for none)
  local x y w h tw
  read -r x y w h < <(geometry "$tray")
  xdotool mousemove 5 5
  wait_for 30 no_popup
  # Two moves: the icon sees the pointer enter and then rest on it.
  xdotool mousemove $((x + w / 2 - 1)) $((y + h / 2 - 1))
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  if wait_for 80 find_popup; then
    read -r _ _ tw _ < <(geometry "$popup")
    desktop_screenshot "$artifacts/e2e-desk-tip-$1.png"
    xdotool mousemove 5 5
    echo "$tw"
  else
    xdotool mousemove 5 5
    echo 0
  fi
}
file_is() { # file_is PATH SIZE: the file holds exactly the site's bytes of that size
  "$python" - "$source_dir/demo" "$1" "$2" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import desk_site
with open(sys.argv[2], "rb") as f:
    sys.exit(0 if f.read() == desk_site.desk_bytes(int(sys.argv[3])) else 1)
PY
}
folder_is() { # the download folder holds exactly the given names
  [ "$(find "$downloads" -mindepth 1 -maxdepth 1 -printf '%f\n' 2>/dev/null | LC_ALL=C sort)" = "$(printf '%s\n' "$@" | LC_ALL=C sort)" ]
}
minimise_to_tray() {
  xdotool windowminimize "$window"
  wait_for 50 unmapped "$window" && wait_for 50 find_tray
}

# --- a StatusNotifier tray ---------------------------------------------------------------
item() { # item FIELD: FIELD of what the tray last read of the program's item
  "$python" - "$tray_items" "$1" <<'PY'
import json, sys
last = None
for line in open(sys.argv[1], encoding="utf-8"):
    last = json.loads(line)
if last is None or last["event"] == "unregistered" or "error" in last:
    sys.exit(1)
value = last
for key in sys.argv[2].split("."):
    value = value[key]
print(value)
PY
}
item_says() { item "$1" | grep -qF -- "$2"; }
item_silent() { item "$1" >/dev/null && ! item_says "$1" "$2"; }
item_gone() { tail -n 1 "$tray_items" | grep -q '"unregistered"'; }
item_badged() { badge=$(item icon.badge_pixels) && [ "$badge" -gt $((plain_badge + 20)) ]; }

status_notifier_run() {
  xdotool windowminimize "$window"
  if wait_for 50 unmapped "$window" && wait_for 100 item status; then
    pass "hidden behind a StatusNotifier item ($(item service))"
  else
    fail "no StatusNotifier item: $(cat "$tray_items")"
    return
  fi
  no_tray || fail "an XEmbed icon came up as well ($tray)"
  plain_badge=$(item icon.badge_pixels)
  item_says tooltip.title Kesmora || fail "the plain tip: $(item tooltip)"
  step title "(3) 新消息 · 智能客服系统"
  wait_for 50 urgent && pass "the count raises the urgency hint" ||
    fail "no urgency hint: $(xprop -id "$window" WM_HINTS)"
  badge=""
  if wait_for 50 item_badged; then
    pass "the item's icon carries the badge ($plain_badge → $badge red pixels, $(item icon.width) px)"
  else
    fail "no badge on the item's icon ($plain_badge → $badge red pixels)"
  fi
  if wait_for 50 item_says tooltip.title "新消息：3"; then
    pass "the item's tip tells the count: $(item tooltip.title | tr '\n' '|')"
  else
    fail "the item's tip: $(item tooltip)"
  fi
  if wait_for 30 item_says status NeedsAttention; then
    pass "the item needs attention"
  else
    fail "the item's status is $(item status), not NeedsAttention"
  fi

  step download "/desk/file?name=slow.bin&size=200000&seconds=5"
  if wait_for 100 item_says tooltip.title "下载：slow.bin "; then
    pass "the download's progress is in the tip: $(item tooltip.title | tr '\n' '|')"
  else
    fail "no progress in the tip: $(item tooltip)"
  fi
  grep '下载：slow.bin' "$tray_items" | grep -qv '下载：slow.bin 0%' ||
    wait_for 50 bash -c "grep '下载：slow.bin' '$tray_items' | grep -qv '下载：slow.bin 0%'" ||
    fail "the tip stayed at 0%: $(grep -o '下载：slow.bin [^"\\]*' "$tray_items" | sort -u | tr '\n' ' ')"
  if wait_for 150 notified "下载完成：slow.bin" && file_is "$downloads/slow.bin" 200000 &&
    wait_for 30 item_silent tooltip.title "下载："; then
    pass "the progress leaves the tip when the file is saved (seen: $(grep -o '下载：slow.bin [0-9]*%' "$tray_items" | sort -u | tr '\n' ' '))"
  else
    fail "after the download: $(item tooltip) $(ls -la "$downloads" 2>&1)"
  fi

  step notify t1 "新客户" "张三：你好"
  if wait_for 100 notified "新客户"; then
    pass "notifications still go to the notification service"
  else
    fail "no Notify call reached the service"
  fi
  notification_invoke "$(note id 新客户)"
  wait_for 100 mapped "$window" && pass "activating the notification brings the window back" ||
    fail "the window stayed hidden after the activation"
  wait_for 50 not_urgent && pass "the urgency hint is cleared" || fail "the window stays urgent"
  wait_for 50 item_gone && pass "the item leaves the tray" || fail "the item stays: $(tail -n 1 "$tray_items")"

  # What the tray asks of the item when the user clicks it: answered at once, the menu
  # for a right click, the window back for a left one.
  xdotool windowminimize "$window"
  wait_for 50 unmapped "$window" && wait_for 100 item status || fail "no item the second time"
  if tray_call ContextMenu && wait_for 50 find_popup; then
    pass "the tray's ContextMenu call brings up the tray menu"
    xdotool key Escape
  else
    fail "no menu after ContextMenu"
  fi
  wait_for 30 no_popup || fail "the tray menu stays"
  if tray_call Activate && wait_for 100 mapped "$window" && wait_for 30 centred; then
    pass "the tray's Activate call brings the window back centred"
  else
    fail "Activate: mapped=$(mapped "$window" && echo yes)"
  fi
  wait_for 50 item_gone && pass "the item leaves the tray again" || fail "the item stays"

  # Without a notification service the item itself asks for the operator.
  notification_service_stop
  xdotool windowminimize "$window"
  wait_for 50 unmapped "$window" && wait_for 100 item status || fail "no item the third time"
  step notify t2 "老客户" "王五：请回电"
  if wait_for 100 item_says status NeedsAttention && wait_for 30 item_badged; then
    pass "without a service the notification marks the item ($badge red pixels)"
  else
    fail "without a service: $(tail -n 1 "$tray_items")"
  fi
}
tray_call() { # the tray calls METHOD on the item, as on a click at 10,10
  dbus-send --session --print-reply --reply-timeout=3000 --dest="$(item service)" \
    --type=method_call /StatusNotifierItem "org.kde.StatusNotifierItem.$1" int32:10 int32:10 \
    >/dev/null
}

# --- no tray at all ----------------------------------------------------------------------
iconic() { xprop -id "$window" WM_STATE | grep -q 'Iconic'; }

no_tray_run() {
  xdotool windowminimize "$window"
  if wait_for 50 iconic && ! wait_for 20 find_tray; then
    pass "without a tray the window stays an ordinary minimised window"
  else
    fail "minimising without a tray: $(xprop -id "$window" WM_STATE) tray [$tray]"
  fi
  step title "(3) 新消息 · 智能客服系统"
  wait_for 50 reported title "(3) 新消息 · 智能客服系统" || fail "the console did not take the title"
  if wait_for 50 urgent; then
    pass "the count raises the urgency hint"
  else
    fail "no urgency hint: $(xprop -id "$window" WM_HINTS)"
  fi
  step notify t1 "新客户" "张三：你好"
  if wait_for 100 notified "新客户"; then
    pass "notifications still go to the notification service"
  else
    fail "no Notify call reached the service"
  fi
  notification_invoke "$(note id 新客户)"
  if wait_for 100 mapped "$window" && ! iconic; then
    pass "activating the notification brings the window back"
  else
    fail "the window stayed minimised: $(xprop -id "$window" WM_STATE)"
  fi
  wait_for 50 not_urgent && pass "the urgency hint is cleared" || fail "the window stays urgent"
  kill -0 "$program_pid" 2>/dev/null && pass "the program still runs" || fail "the program is gone"
}

case $tray_kind in
  sni) status_notifier_run; e2e_finish "end-to-end console at work, StatusNotifier tray"; exit 0 ;;
  none) no_tray_run; e2e_finish "end-to-end console at work, no tray"; exit 0 ;;
esac

# --- sound and permissions -------------------------------------------------------------
if wait_for 300 reported play allowed; then
  pass "the chime on load played without a click"
else
  fail "play() on load gave [$(reports play | tr '\n' ' ')]"
fi
wait_for 50 reported zoom 1.00 || fail "the console did not start at zoom 1.00: [$(reports zoom)]"
step geo
step mic
if wait_for 100 reported geo denied:1; then
  pass "location refused without a prompt"
else
  fail "location: [$(reports geo)]"
fi
mic_question() { # the microphone question's window, when it is up
  local w
  for w in $(xdotool search --all --onlyvisible --pid "$program_pid" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "麦克风" ] && echo "$w" && return 0
  done
  return 1
}
if wait_for 100 mic_question; then
  xdotool windowactivate --sync "$(mic_question)" 2>/dev/null
  xdotool key --clearmodifiers Escape
  if wait_for 100 reported mic NotAllowedError; then
    pass "the service's microphone is asked for first, and 拒绝 refuses it"
  else
    fail "microphone after 拒绝: [$(reports mic)]"
  fi
else
  fail "no microphone question: [$(reports mic)]"
fi

# --- attention while hidden in the tray ---------------------------------------------------
if minimise_to_tray; then
  pass "hidden in the tray"
else
  fail "the window did not go to the tray"
fi
plain_badge=$(badge_pixels)
plain_tip=$(tip_width plain)
mark_log
step title "(3) 新消息 · 智能客服系统"
wait_for 50 reported title "(3) 新消息 · 智能客服系统" || fail "the console did not take the title"
if wait_for 50 urgent; then
  pass "the count raises the urgency hint"
else
  fail "no urgency hint after the count: $(xprop -id "$window" WM_HINTS)"
fi
badge_drawn() { badge=$(badge_pixels); [ "${badge:-0}" -gt $((${plain_badge:-0} + 20)) ]; }
badge=""
if wait_for 30 badge_drawn; then
  pass "the tray icon carries the badge ($plain_badge → $badge red pixels)"
else
  fail "no badge on the tray icon ($plain_badge → $badge red pixels)"
fi
desktop_screenshot "$artifacts/e2e-desk-badge.png"
count_tip=$(tip_width count)
if [ "$count_tip" -gt "$plain_tip" ] && [ "$plain_tip" -gt 0 ]; then
  pass "the tray tip tells the count (${plain_tip} → ${count_tip} px wide)"
else
  fail "the tray tip did not grow with the count (${plain_tip} → ${count_tip} px)"
fi
if [ "$(xprop -id "$window" _NET_WM_NAME)" = "$title_at_start" ]; then
  pass "the window title stays"
else
  fail "the window title changed: $(xprop -id "$window" _NET_WM_NAME)"
fi

# --- the customers still waiting recalled -----------------------------------------------
waiting="有 3 位客户在等待"
if wait_for 100 notified "$waiting"; then
  pass "the customers still waiting are recalled: $(note summary "$waiting")"
  note actions "$waiting" | grep -q '"default"' || fail "the reminder takes no click"
else
  fail "no reminder of the customers waiting: $(tail -n 2 "$notes")"
fi

# --- a notification, replaced by tag, activated -----------------------------------------
step notify t1 "新客户" "张三：你好"
if wait_for 100 notified "新客户"; then
  pass "the service got the notification"
  [ "$(note app_name 新客户)" = "Kesmora" ] || fail "app_name $(note app_name 新客户)"
  [ "$(note app_icon 新客户)" = "kesmora" ] || fail "app_icon $(note app_icon 新客户)"
  [ "$(note body 新客户)" = "张三：你好" ] || fail "body $(note body 新客户)"
  [ "$(note hints.image-data.width 新客户)x$(note hints.image-data.height 新客户)" = "128x128" ] ||
    fail "icon $(note hints.image-data 新客户)"
  [ "$(note hints.image-data.opaque_pixels 新客户)" -gt 4000 ] ||
    fail "the icon is blank: $(note hints.image-data 新客户)"
  note actions 新客户 | grep -q '"default"' || fail "no default action: $(note actions 新客户)"
else
  fail "no Notify call reached the service"
fi
first_id=$(note id 新客户)
step notify t1 "新客户" "李四：在吗"
if wait_for 100 bash -c "[ \$(grep -c '新客户' '$notes') -ge 2 ]" &&
   [ "$(note replaces_id 新客户)" = "$first_id" ] && [ "$(note body 新客户)" = "李四：在吗" ]; then
  pass "the same tag replaces the shown notification (id $first_id)"
else
  fail "no replacement of notification $first_id: $(tail -n 1 "$notes")"
fi
wait_for 50 reported shown t1 || fail "the page was not told the notification was shown"
notification_invoke "$(note id 新客户)"
if wait_for 100 mapped "$window"; then
  pass "activating the notification brings the window back"
else
  fail "the window stayed hidden after the activation"
fi
wait_for 30 centred && pass "back centred" || fail "not centred after the activation"
wait_for 50 reported click t1 && pass "the page saw the click" || fail "the page saw no click"
wait_for 50 not_urgent && pass "the urgency hint is cleared" || fail "the window stays urgent"
wait_for 50 no_tray && pass "the tray icon is gone" || fail "the tray icon stays"
desktop_screenshot "$artifacts/e2e-desk-back.png"
if [ "$(notify_count "$waiting")" -eq 1 ]; then
  pass "one reminder, none more once the window is back"
else
  fail "reminders: $(notify_count "$waiting")"
fi
# No count from here on: the later runs in the tray are about other things.
step title "智能客服系统"

# --- downloads ---------------------------------------------------------------------------
step download "/desk/file?name=..%2F..%2Fx.sh&size=300000"
if wait_for 150 bash -c "[ -f '$downloads/x.sh' ]" && wait_for 100 notified "下载完成：x.sh" &&
   file_is "$downloads/x.sh" 300000; then
  pass "../../x.sh saved as x.sh with its bytes"
else
  fail "x.sh: $(ls -la "$downloads" 2>&1)"
fi
step download "/desk/file?name=..%2F..%2Fx.sh&size=1000"
if wait_for 150 notified "下载完成：x (1).sh" && file_is "$downloads/x (1).sh" 1000 &&
   file_is "$downloads/x.sh" 300000; then
  pass "a second x.sh becomes \"x (1).sh\", the first untouched"
else
  fail "second download: $(ls -la "$downloads" 2>&1)"
fi
step download "/desk/file?name=.%01ev%1Bil%0A.desktop&size=5000"
if wait_for 150 notified "下载完成：evil.desktop" && file_is "$downloads/evil.desktop" 5000; then
  pass "a hidden name with control characters is saved as evil.desktop"
else
  fail "hostile name: $(ls -la "$downloads" 2>&1)"
fi
step download "/desk/cutoff?size=4000000"
if wait_for 200 notified "下载失败：cut-off.bin"; then
  pass "the cut-off download is reported as failed"
else
  fail "no failure notification for the cut-off download: $(tail -n 2 "$notes")"
fi
if wait_for 50 folder_is "x.sh" "x (1).sh" "evil.desktop"; then
  pass "the cut-off download left no file"
else
  fail "the download folder holds: $(find "$downloads" -mindepth 1 -maxdepth 1 -printf '%f|')"
fi
notification_invoke "$(note id "下载完成：x.sh")"
opened_folder() {
  "$python" -c 'import sys, urllib.parse
sys.exit(0 if urllib.parse.unquote(open(sys.argv[1]).read().strip()) == "file://" + sys.argv[2] else 1)' \
    "$KESMORA_TEST_OPENER_LOG" "$downloads"
}
if wait_for 50 opened_folder; then
  pass "activating the finished download opens its folder"
else
  fail "the opener got [$(cat "$KESMORA_TEST_OPENER_LOG")]"
fi

# --- zoom, kept across a restart ---------------------------------------------------------
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
read -r wx wy _ _ < <(geometry "$window")
xdotool mousemove $((wx + 700)) $((wy + 500))
mark_log
xdotool key --clearmodifiers ctrl+equal
wait_for 50 reported zoom 1.10 || fail "Ctrl+= did not zoom in: [$(reports zoom)]"
xdotool keydown ctrl click 4 keyup ctrl
wait_for 50 reported zoom 1.25 || fail "Ctrl+wheel did not zoom in: [$(reports zoom)]"
xdotool key --clearmodifiers ctrl+equal
wait_for 50 reported zoom 1.50 || fail "the second Ctrl+= did not zoom in: [$(reports zoom)]"
xdotool key --clearmodifiers ctrl+minus
if wait_for 50 reported zoom 1.25; then
  pass "Ctrl+=, Ctrl+wheel and Ctrl+- zoom the console"
else
  fail "zoom steps: [$(reports zoom | tr '\n' ' ')]"
fi

# --- no notification service: the tray's own message -------------------------------------
notification_service_stop
minimise_to_tray || fail "the window did not go to the tray again"
tray_before=$tray
mark_log
step notify t2 "老客户" "王五：请回电"
if wait_for 100 find_popup; then
  pass "without a service the tray shows the message"
  desktop_screenshot "$artifacts/e2e-desk-tray-message.png"
  read -r px py pw ph < <(geometry "$popup")
  xdotool mousemove $((px + pw / 2)) $((py + ph / 2)) click 1
  if wait_for 100 mapped "$window" && wait_for 50 reported click t2; then
    pass "a click on the tray message brings the window back and reaches the page"
  else
    fail "the tray message click: mapped=$(mapped "$window" && echo yes) clicks=[$(reports click)]"
  fi
else
  desktop_screenshot "$artifacts/e2e-desk-no-tray-message.png"
  fail "no tray message without a service (tray $tray_before)"
fi

# --- a service that reads markup gets the page's text escaped ---------------------------
asked_before=$(grep -c '"GetCapabilities"' "$notes")
notification_service_start "$notes" --markup || fail "the notification service did not come back"
capabilities_asked() { [ "$(grep -c '"GetCapabilities"' "$notes")" -gt "$asked_before" ]; }
wait_for 100 capabilities_asked || fail "the program did not ask the new service what it reads"
step notify t3 "<i>客户</i>" "<b>赵六</b> & <img src=x>"
if wait_for 100 notified "<i>客户</i>" &&
   [ "$(note body "<i>客户</i>")" = "&lt;b&gt;赵六&lt;/b&gt; &amp; &lt;img src=x&gt;" ]; then
  pass "the page's markup reaches a markup-reading service as text"
else
  fail "markup: $(grep '客户</i>' "$notes" | tail -n 1)"
fi

e2e__stop "$program_pid"
program_pid=""
mark_log
e2e_start_program "$program"
e2e_wait_for_window "$artifacts/e2e-desk-no-window-again.png"
# The page's report at its load can come before the engine has applied the factor:
# the page is asked again until it answers (the answer it gives is what it shows).
zoom_now() { step zoom && sleep 0.3 && reported zoom "$1"; }
if wait_for 300 zoom_now 1.25; then
  pass "the zoom factor survived the restart"
else
  fail "after the restart the console reported zoom [$(reports zoom)]"
fi
grep -q 'zoomFactor=1.25' "$XDG_CONFIG_HOME/kesmora/console.conf" ||
  fail "settings file: $(cat "$XDG_CONFIG_HOME/kesmora/console.conf" 2>&1)"

e2e_finish "end-to-end console at work"
