#!/usr/bin/env bash
# Runs a test program on a desktop of its own: Xvfb with icewm and its tray
# (desktop.sh), and a private session bus (session_bus.sh) with nothing on it yet.
#
#   run_on_desktop.sh PROGRAM [ARGUMENT...]
#
# Exits with the program's status; 1 when the desktop or the bus does not come up.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=desktop.sh
source "$here/desktop.sh"
# shellcheck source=session_bus.sh
source "$here/session_bus.sh"

work=$(mktemp -d)
trap 'session_bus_stop; desktop_stop; rm -rf "$work"' EXIT
desktop_start || { echo "FAIL: no desktop"; exit 1; }
session_bus_start "$work/bus" || { echo "FAIL: no session bus"; exit 1; }
"$@"
status=$?
exit "$status"
