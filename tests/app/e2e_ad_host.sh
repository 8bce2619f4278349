#!/usr/bin/env bash
# End to end: the program built with an advertisement host of its own, against that
# host broken while the console's site stays sound. One table, one driver; for each
# case the window must be mapped within the start-up budget and a second of launch, the
# program must live, and text typed into the console page must reach the console's site
# at once (the page reports every keystroke). In the press case the host is sound at
# start-up and drips only once tile 1 is pressed: the text must arrive while that press
# is still held; then, two seconds after the last keystroke (which the page keeps in a
# cookie and in local storage), the operator closes with Yes while the press still
# drips: the program must end within the worker's second and the next start must find
# both values. Screenshots go to $KESMORA_ARTIFACTS.
#
#   e2e_ad_host.sh <program> <port> <advertisement port>
set -uo pipefail

program=$1
port=$2
ad_port=$3
# shellcheck source=e2e_preamble.sh
source "${KESMORA_SOURCE_DIR:?}/tests/app/e2e_preamble.sh"

# The start-up budget of the window (three seconds) and one second for the rest.
window_bound_ms=4000

log="$work/site.log"
ad_log="$work/ad.log"
stall="$work/stall"
echo typing >"$work/actions"
e2e_start_demo_site "$port" --log "$log" --console-actions "$work/actions" || exit 1

# case | the advertisement host at launch | after the window is there, tile 1 pressed
cases="silent:silent:- drip:drip:- refused:refused:- press-drip:sound:drip"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
seen() { grep -qF "$2" "$1"; }
gone() { ! kill -0 "$1" 2>/dev/null; }

close_box() { # the close confirmation's window, when it is up
  local w
  for w in $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "信息：" ] && echo "$w" && return 0
  done
  return 1
}

# Closes with Yes while the press drips; the page's values must be there at the next
# start.
close_with_yes_and_restart() { # case name, text
  local name=$1 text=$2 box="" asked code=""
  sleep 2
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  xdotool key --clearmodifiers Escape
  wait_for 50 close_box >/dev/null || { fail "$name: no close confirmation"; return; }
  box=$(close_box)
  xdotool windowactivate --sync "$box" 2>/dev/null
  asked=$(now_ms)
  xdotool key --clearmodifiers alt+y
  if wait_for 100 gone "$program_pid"; then
    wait "$program_pid"
    code=$?
    program_pid=""
    took=$(($(now_ms) - asked))
    # The worker's second, and the engine's own ending around it.
    if [ "$took" -le 5000 ]; then
      pass "$name: ended ${took} ms after Yes while the press dripped"
    else
      fail "$name: ended only ${took} ms after Yes"
    fi
  fi
  [ "$code" = 0 ] || fail "$name: after Yes: [${code:-still running}]"
  echo >"$stall"
  : >"$log"
  e2e_start_program "$program"
  e2e_wait_for_window "$artifacts/e2e-ad-host-$name-restart-no-window.png"
  if wait_for 300 seen "$log" "/service/console/typed?text=&stored=$text&cookie=$text&"; then
    pass "$name: the page's cookie and local storage outlived the exit"
  else
    fail "$name: lost at exit: $(grep -F 'typed?text=&' "$log" | head -n 1)"
  fi
}

type_into_console() { # case name, text -> 0 when the console's site got the text at once
  local name=$1 text=$2 x y w h
  if ! wait_for 600 seen "$log" "/service/console/typed?text=&"; then
    fail "$name: the console page never loaded"
    return 1
  fi
  # A window just mapped may still be taking its frame and the focus: the click is
  # tried three times. Keys typed before a click has reached the page would go elsewhere.
  local try clicked=1
  for try in 1 2 3; do
    read -r x y w h < <(geometry "$window")
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    xdotool mousemove $((x + w / 2)) $((y + h * 2 / 3)) click 1
    if wait_for 35 seen "$log" "/service/console/typed?clicked="; then
      clicked=0
      break
    fi
    echo "click $try did not reach the console page"
  done
  if [ "$clicked" != 0 ]; then
    fail "$name: the click never reached the console page"
    return 1
  fi
  xdotool type --delay 50 "$text"
  wait_for 50 seen "$log" "/service/console/typed?text=$text&"
}

for entry in $cases; do
  IFS=: read -r name at_launch on_press <<<"$entry"
  rm -f "$ad_log"
  : >"$KESMORA_TEST_OPENER_LOG"
  : >"$log"
  echo "$at_launch" >"$stall"
  if [ "$at_launch" != refused ]; then
    e2e_start_ad_site "$ad_port" --log "$ad_log" --stall-file "$stall" || exit 1
  fi

  started=$(now_ms)
  e2e_start_program "$program"
  e2e_wait_for_window "$artifacts/e2e-ad-host-$name-no-window.png"
  echo "LAUNCH $started"; grep MARK "$work/program.out"
  mapped=$(($(now_ms) - started))
  if [ "$mapped" -le "$window_bound_ms" ]; then
    pass "$name: window mapped ${mapped} ms after launch"
  else
    fail "$name: window mapped ${mapped} ms after launch (bound ${window_bound_ms} ms)"
  fi

  if [ "$on_press" = drip ]; then
    # The tiles are all in before the host turns bad; then the press hangs on it.
    wait_for 300 seen "$ad_log" "GET /pics/tile8" || fail "$name: the tiles never loaded"
    echo drip >"$stall"
    read -r cx cy _ _ < <(geometry "$window")
    xdotool mousemove $((cx + 20)) $((cy + 72)) click 1
    wait_for 100 bash -c "[ \$(grep -cxF 'GET /api/ad_website.php?id=1' '$ad_log') -ge 2 ]" ||
      fail "$name: the press never reached the advertisement host"
  fi

  text="kesmora${name//-/}"
  if type_into_console "$name" "$text"; then
    pass "$name: the console took the typed text at once"
  else
    fail "$name: the typed text did not reach the console's site"
  fi
  if [ "$on_press" = drip ]; then
    if ! seen "$ad_log" "END GET /api/ad_website.php?id=1" && ! seen "$KESMORA_TEST_OPENER_LOG" /sites/1; then
      pass "$name: the press was still held when the text arrived"
    else
      fail "$name: the press had ended before the text arrived"
      tail -n 3 "$ad_log" "$KESMORA_TEST_OPENER_LOG"
    fi
    close_with_yes_and_restart "$name" "$text"
  fi
  desktop_screenshot "$artifacts/e2e-ad-host-$name.png"
  if kill -0 "$program_pid" 2>/dev/null; then
    pass "$name: the program lives"
  else
    fail "$name: the program ended"
  fi
  e2e__stop "$program_pid"
  program_pid=""
  e2e__stop "$ad_server_pid"
  ad_server_pid=""
done

e2e_finish "end-to-end broken advertisement host"
