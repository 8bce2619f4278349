# shellcheck shell=bash
# A private D-Bus session bus, and the test notification service and StatusNotifier tray
# on it. Source this file, then:
#
#   session_bus_start DIR        starts dbus-daemon listening in DIR and exports
#                                DBUS_SESSION_BUS_ADDRESS; 1 when it does not come up
#   notification_service_start RECORD [--markup]
#                                starts notification_service.py recording into RECORD
#                                (reading body markup with --markup); returns once it
#                                owns org.freedesktop.Notifications
#   notification_service_stop    stops it (by process id); the name leaves the bus
#   notification_invoke ID [ACTION]
#                                the user activates notification ID (default action)
#   status_notifier_host_start RECORD
#                                starts status_notifier_host.py recording the tray
#                                items into RECORD; returns once it owns
#                                org.kde.StatusNotifierWatcher
#   status_notifier_host_stop    stops it (by process id)
#   session_bus_stop             stops both services and the bus
#
# Every wait is bounded (wait_for of desktop.sh).

session_bus_pid=""
notification_service_pid=""
status_notifier_host_pid=""
session_bus__root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

session_bus_start() {
  local dir=$1
  mkdir -p "$dir"
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/bus" >/dev/null 2>&1 &
  session_bus_pid=$!
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus"
  wait_for 100 dbus-send --session --dest=org.freedesktop.DBus --type=method_call \
    --print-reply /org/freedesktop/DBus org.freedesktop.DBus.ListNames && return 0
  echo "session bus: dbus-daemon did not come up" >&2
  return 1
}

session_bus__owned() { # session_bus__owned NAME: NAME is on the bus
  dbus-send --session --dest=org.freedesktop.DBus --type=method_call --print-reply \
    /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null |
    grep -q 'boolean true'
}

session_bus__gone() { ! session_bus__owned "$1"; }

notification_service_start() {
  # The system's interpreter: it has the D-Bus and GLib bindings.
  /usr/bin/python3 "$session_bus__root/notification_service.py" --record "$@" &
  notification_service_pid=$!
  wait_for 100 session_bus__owned org.freedesktop.Notifications && return 0
  echo "session bus: the notification service did not come up" >&2
  return 1
}

notification_service_stop() {
  if [ -n "$notification_service_pid" ]; then
    kill "$notification_service_pid" 2>/dev/null || true
    wait "$notification_service_pid" 2>/dev/null || true
    notification_service_pid=""
  fi
  wait_for 50 session_bus__gone org.freedesktop.Notifications
}

notification_invoke() {
  dbus-send --session --dest=org.freedesktop.Notifications --type=method_call \
    /org/freedesktop/Notifications org.kesmora.test.NotificationControl.Invoke \
    "uint32:$1" "string:${2:-default}"
}

status_notifier_host_start() {
  /usr/bin/python3 "$session_bus__root/status_notifier_host.py" --record "$1" &
  status_notifier_host_pid=$!
  wait_for 100 session_bus__owned org.kde.StatusNotifierWatcher && return 0
  echo "session bus: the StatusNotifier tray did not come up" >&2
  return 1
}

status_notifier_host_stop() {
  if [ -n "$status_notifier_host_pid" ]; then
    kill "$status_notifier_host_pid" 2>/dev/null || true
    wait "$status_notifier_host_pid" 2>/dev/null || true
    status_notifier_host_pid=""
  fi
}

session_bus_stop() {
  status_notifier_host_stop
  notification_service_stop
  if [ -n "$session_bus_pid" ]; then
    kill "$session_bus_pid" 2>/dev/null || true
    wait "$session_bus_pid" 2>/dev/null || true
    session_bus_pid=""
  fi
}
