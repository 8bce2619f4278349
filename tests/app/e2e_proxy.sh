#!/usr/bin/env bash
# shellcheck disable=SC2015 # pass never fails: "check && pass || fail" is an if-else here
# End to end: the console behind the proxy the session names, under Xvfb with icewm.
# The program is built with its service and advertisement host on a test address
# (TEST-NET-1) that this script puts on the loopback interface of its own network
# namespace: an address the engine does not reach directly by itself, as it does
# loopback ones. tinyproxy asks for basic credentials. One start per row:
#   http_proxy     the dialog asks; a wrong password is tried on the proxy and asks
#                  again, nothing reaches the service; the right one loads the
#                  console through the proxy; later requests and a reload ask nothing;
#                  the program's own requests (status text, tiles) go direct; the
#                  password is in no file
#   HTTP_PROXY     after a restart the dialog asks again (nothing was kept; the
#                  upper-case name is read as well); a tile press works while it
#                  waits; 取消 closes it, nothing asks again
#                  by itself and nothing reaches the service (the failure page is in
#                  the screenshot proxy-cancelled.png)
#   NO_PROXY       the service host on the no-proxy list: direct, no dialog
#   auto_proxy     a PAC address names the proxy: the dialog asks, the console loads
#                  through it
#   silent proxy   takes the connection and never answers: the retry page comes and
#                  tries again by itself
# Prints the time from the right password to the console's load event.
#
#   e2e_proxy.sh <program> <port> <address>
set -uo pipefail

program=$1
port=$2
address=$3
# shellcheck source=e2e_preamble.sh
source "${KESMORA_SOURCE_DIR:?}/tests/app/e2e_preamble.sh"
# shellcheck source=../support/tinyproxy.sh
source "$source_dir/tests/support/tinyproxy.sh"
trap 'tinyproxy_stop; e2e_cleanup' EXIT

# The test address must never be put on an interface of the host's own namespace.
if [ -z "${KESMORA_E2E_INNER:-}" ]; then
  [ "${CI:-}" = true ] && { echo "FAIL: no private network namespace (CI=true)"; exit 1; }
  echo "SKIP: no private network namespace for the test address"
  exit 77
fi
ip addr add "$address/32" dev lo || { echo "FAIL: cannot add $address to lo"; exit 1; }

service="http://$address:$port"
proxy_port=$((port + 7))
proxy_user=agent
proxy_password=s3cret-pass
log="$work/requests.log"
actions="$work/actions"
overrides="$work/overrides"
mkdir -p "$overrides"
echo "loaded" >"$actions"
printf 'function FindProxyForURL(url, host) { return "PROXY %s:%s"; }\n' "$address" "$proxy_port" \
  >"$overrides/%2Fproxy.pac"
# The site on the test address alone: nothing reaches it by loopback.
python3 "$source_dir/demo/server.py" --host "$address" --port "$port" --log "$log" \
  --console-actions "$actions" --override-dir "$overrides" >"$work/server.out" 2>&1 &
server_pid=$!
wait_for 100 python3 -c "import socket,sys; socket.create_connection((sys.argv[1], int(sys.argv[2])), 1)" \
  "$address" "$port" || { echo "FAIL: the demo site did not start: $(head -c 400 "$work/server.out")"; exit 1; }
tinyproxy_start "$work/proxy" "$address" "$proxy_port" "$proxy_user" "$proxy_password" || exit 1

now_ms() { date +%s%3N; }
seen() { grep -qF -- "$1" "$log"; }
count() { grep -cF -- "$1" "$log"; }
through_proxy() { tinyproxy_requests | grep -cF -- "$1"; }
dialog=""
find_dialog() {
  local w
  dialog=""
  for w in $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "代理服务器身份验证" ] && dialog=$w && return 0
  done
  return 1
}
no_dialog() { ! find_dialog; }
# answer USER PASSWORD: fills in the dialog shown and presses Return (确定); an empty
# USER leaves the user name as the dialog holds it
answer() {
  xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus "$dialog"
  if [ -n "$1" ]; then
    xdotool type --delay 10 "$1"
    xdotool key --clearmodifiers Tab
  fi
  xdotool type --delay 10 "$2"
  xdotool key --clearmodifiers Return
}
loads_after() { # loads_after N: the console's load event reported more than N times
  [ "$(count "/service/login/loaded")" -gt "$1" ]
}
stop_program() {
  cat "$work/program.out" >>"$artifacts/proxy-program.out"
  kill "$program_pid" 2>/dev/null
  wait "$program_pid" 2>/dev/null
  program_pid=""
}
proxy_variables=(http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY auto_proxy)
unset "${proxy_variables[@]}"
start_with() { # start_with NAME=VALUE...: the program with only these proxy variables
  local assignment
  for assignment in "$@"; do export "${assignment?}"; done
  e2e_start_program "$program"
  unset "${proxy_variables[@]}"
  e2e_wait_for_window "$artifacts/proxy-no-window.png"
}
# sign_in LABEL [USER]: the dialog is up; the right pair loads the console through the
# proxy (no USER: the dialog holds the user name)
sign_in() {
  local before_loads before_proxy pressed
  before_loads=$(count "/service/login/loaded")
  before_proxy=$(grep -c 'Established connection' "$work/proxy/tinyproxy.log")
  answer "${2-}" "$proxy_password"
  pressed=$(now_ms)
  if wait_for 300 loads_after "$before_loads"; then
    pass "$1: the console loaded $(($(now_ms) - pressed)) ms after the right password"
  else
    fail "$1: no console after the right password"
  fi
  [ "$(grep -c 'Established connection' "$work/proxy/tinyproxy.log")" -gt "$before_proxy" ] &&
    pass "$1: the console came through the proxy" ||
    fail "$1: the proxy's log has no console request: $(tinyproxy_requests | tail -n 3 | tr '\n' ' ')"
}

# --- http_proxy: ask, a wrong password, the right one --------------------------------
start_with http_proxy="http://$address:$proxy_port"
if wait_for 300 find_dialog; then
  pass "http_proxy: the proxy's question brings the dialog"
  desktop_screenshot "$artifacts/proxy-dialog.png"
  answer "$proxy_user" "wrong-password"
  if wait_for 100 bash -c "grep -q 'Request (file descriptor [0-9]*): HEAD ' '$work/proxy/tinyproxy.log'"; then
    sleep 1
    desktop_screenshot "$artifacts/proxy-refused.png"
    find_dialog && pass "a wrong password asks again" || fail "the dialog went after a wrong password"
    [ "$(count "GET /service/login/index")" -eq 0 ] && pass "... and nothing reached the service" ||
      fail "the service was reached with a wrong password"
    sign_in "http_proxy" ""
  else
    fail "the pair given was not tried on the proxy"
  fi
else
  fail "http_proxy: no dialog"
fi
# Later requests (the page's report, a reload) are answered from what was given.
before=$(count "GET /service/login/index")
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key --clearmodifiers F5
wait_for 100 bash -c "[ \$(grep -cF 'GET /service/login/index' '$log') -gt $before ]" &&
  pass "a reload loads through the proxy" || fail "no reload"
sleep 1
no_dialog && pass "nothing asks again after the sign-in" || fail "the dialog asked again after the sign-in"
[ "$(through_proxy "/api/ad_website.php")" -eq 0 ] && seen "/api/ad_website.php" &&
  pass "the program's own requests went direct" ||
  fail "the program's own requests: [$(through_proxy /api/ad_website.php)] through the proxy"
if grep -rqF "$proxy_password" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" 2>/dev/null; then
  fail "the password was written to disk"
else
  pass "the password is on no disk"
fi
stop_program

# --- HTTP_PROXY: a restart asks again; 取消 ------------------------------------------
before=$(count "GET /service/login/index")
start_with HTTP_PROXY="http://$address:$proxy_port"
if wait_for 300 find_dialog; then
  pass "HTTP_PROXY: a restart asks again"
  # The window goes on while the dialog waits: a tile press opens its site.
  read -r wx wy _ _ < <(geometry "$window")
  : >"$KESMORA_TEST_OPENER_LOG"
  xdotool mousemove $((wx + 170)) $((wy + 70)) click 1
  wait_for 100 grep -q "/sites/1" "$KESMORA_TEST_OPENER_LOG" &&
    pass "a tile opens its site while the dialog waits" ||
    fail "the tile press did nothing while the dialog waited: [$(tr '\n' ' ' <"$KESMORA_TEST_OPENER_LOG")]"
  find_dialog || fail "the dialog went with the tile press"
  xdotool windowactivate --sync "$dialog" 2>/dev/null
  xdotool key --clearmodifiers Escape
  wait_for 50 no_dialog && pass "取消 closes the dialog" || fail "取消 left the dialog up"
  sleep 2
  desktop_screenshot "$artifacts/proxy-cancelled.png"
  no_dialog && pass "取消: nothing asks again by itself" || fail "the dialog came back by itself after 取消"
  [ "$(count "GET /service/login/index")" -eq "$before" ] && pass "取消: nothing reached the service" ||
    fail "取消: the service was reached"
else
  fail "HTTP_PROXY: no dialog after the restart"
fi
stop_program

# --- NO_PROXY names the service host: direct ---------------------------------------
before_proxy=$(tinyproxy_requests | wc -l)
before_loads=$(count "/service/login/loaded")
start_with HTTP_PROXY="http://$address:$proxy_port" NO_PROXY="localhost,$address"
if wait_for 300 loads_after "$before_loads"; then
  pass "NO_PROXY: the console loaded"
else
  fail "NO_PROXY: no console"
fi
no_dialog && pass "NO_PROXY: no dialog" || fail "NO_PROXY: the dialog asked"
[ "$(tinyproxy_requests | wc -l)" -eq "$before_proxy" ] && pass "NO_PROXY: nothing through the proxy" ||
  fail "NO_PROXY: requests through the proxy: $(tinyproxy_requests | tail -n 2 | tr '\n' ' ')"
stop_program

# --- auto_proxy: a PAC address names the proxy --------------------------------------
start_with auto_proxy="$service/proxy.pac"
if wait_for 300 find_dialog; then
  pass "auto_proxy: the PAC's proxy asks"
  sign_in "auto_proxy" "$proxy_user"
else
  fail "auto_proxy: no dialog"
fi
stop_program

cp "$log" "$artifacts/proxy-site-requests.log"
cp "$work/proxy/tinyproxy.log" "$artifacts/proxy-tinyproxy.log"
# --- a proxy that takes the connection and never answers --------------------------
silent_port=$((port + 8))
echo silent >"$work/silent"
if e2e_start_ad_site "$silent_port" --log "$work/silent.log" --stall-file "$work/silent"; then
  start_with http_proxy="http://127.0.0.1:$silent_port"
  # The first attempt, then the retry page's own after its pause.
  if wait_for 600 bash -c "[ \$(grep -c '^GET http://$address:$port/service/login/index' '$work/silent.log') -ge 2 ]"; then
    pass "a proxy that never answers: the retry page came and tried again"
  else
    fail "a proxy that never answers: no second attempt: $(tr '\n' ' ' <"$work/silent.log")"
  fi
  desktop_screenshot "$artifacts/proxy-silent.png"
  stop_program
else
  fail "the silent proxy did not start"
fi

e2e_finish "proxy end-to-end"
