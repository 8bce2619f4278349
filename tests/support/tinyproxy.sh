# shellcheck shell=bash
# tinyproxy as the HTTP proxy of an end-to-end run (the shell side of the Tinyproxy
# fixture in proxy_peers.h, same configuration). Source this file, then:
#
#   tinyproxy_start DIR ADDRESS PORT [USER PASSWORD]
#                        starts tinyproxy on ADDRESS:PORT with its configuration and
#                        log in DIR, asking for basic credentials (407 without them)
#                        when USER and PASSWORD are given; clients of ADDRESS's /24
#                        and of loopback are served. Returns once it accepts
#                        connections, 1 after 5 s.
#   tinyproxy_requests   the request lines it received, in order ("GET http://... HTTP/1.1")
#   tinyproxy_stop       stops it (by process id)
#
# Every wait is bounded (wait_for of desktop.sh).

tinyproxy_pid=""
tinyproxy__dir=""

tinyproxy_start() {
  local dir=$1 address=$2 port=$3
  tinyproxy__dir=$dir
  mkdir -p "$dir"
  {
    printf 'Port %s\nListen %s\nTimeout 30\nMaxClients 20\n' "$port" "$address"
    printf 'Allow 127.0.0.1\nAllow %s/24\n' "${address%.*}.0"
    printf 'LogLevel Connect\nLogFile "%s"\n' "$dir/tinyproxy.log"
    [ $# -lt 5 ] || printf 'BasicAuth %s %s\n' "$4" "$5"
  } >"$dir/tinyproxy.conf"
  : >"$dir/tinyproxy.log"
  tinyproxy -d -c "$dir/tinyproxy.conf" >"$dir/tinyproxy.out" 2>&1 &
  tinyproxy_pid=$!
  wait_for 50 python3 -c "import socket,sys; socket.create_connection((sys.argv[1], int(sys.argv[2])), 1)" \
    "$address" "$port" && return 0
  echo "tinyproxy did not start on $address:$port: $(head -c 400 "$dir/tinyproxy.out")" >&2
  return 1
}

tinyproxy_requests() {
  sed -n 's/.*Request (file descriptor [0-9]*): //p' "$tinyproxy__dir/tinyproxy.log"
}

tinyproxy_stop() {
  if [ -n "$tinyproxy_pid" ]; then
    kill "$tinyproxy_pid" 2>/dev/null || true
    wait "$tinyproxy_pid" 2>/dev/null || true
    tinyproxy_pid=""
  fi
}
