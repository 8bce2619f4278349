# shellcheck shell=bash
# Sourced by every end-to-end script of the program once it has read its arguments
# into `program` and `port` (the demo site's port compiled into the program). Takes the
# source tree and the artefact folder from the environment, loads the shared routines,
# moves the script into a private network namespace where that port is free (the
# script runs again there), and starts a fresh work folder with the program's own data,
# cache, config and runtime folders and a desktop (e2e_begin). When KESMORA_FAKE_BIN is
# given, its recording opener comes first in PATH and logs to $work/opened.log.
source_dir=${KESMORA_SOURCE_DIR:?}
artifacts=${KESMORA_ARTIFACTS:?}
fake_bin=${KESMORA_FAKE_BIN:-}

# shellcheck source=../support/e2e_lib.sh
source "$source_dir/tests/support/e2e_lib.sh"
e2e_private_network "$port" "$0" "$@" || exit $?

mkdir -p "$artifacts"
e2e_begin || exit 1
# The session bus's routines (tests/support/session_bus.sh), stopped with the rest at exit.
e2e_use_session_bus() {
  # shellcheck source=../support/session_bus.sh
  source "$source_dir/tests/support/session_bus.sh"
  trap 'session_bus_stop; e2e_cleanup' EXIT
}

# A home of its own: its settings, and a download folder ($downloads) named by the
# user's folders file, which the desktop writes with "$HOME" for the toolkit to expand.
e2e_own_home() {
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
  downloads="$HOME/下载"
  mkdir -p "$XDG_CONFIG_HOME" "$downloads"
  # shellcheck disable=SC2016 # "$HOME" is written as it stands
  printf 'XDG_DOWNLOAD_DIR="$HOME/下载"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
}

# The system's interpreter starts faster than a wrapped one; the waits poll with it.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3

# Queues one step for the demo site's desk console (demo/desk_site.py) at $site: fields
# joined by tabs.
step() {
  local IFS=$'\t'
  "$python" - "${site:?}/desk/step" "$*" <<'PY'
import sys, urllib.request
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
opener.open(urllib.request.Request(sys.argv[1], data=sys.argv[2].encode("utf-8")), timeout=5)
PY
}

if [ -n "$fake_bin" ]; then
  export PATH="$fake_bin:$PATH"
  export KESMORA_TEST_OPENER_LOG="$work/opened.log"
  : >"$KESMORA_TEST_OPENER_LOG"
fi
