#!/usr/bin/python3
"""A desktop notification service for tests: owns org.freedesktop.Notifications on the
session bus named by DBUS_SESSION_BUS_ADDRESS (a private one started by the test),
records every call and lets the test activate a notification.

  notification_service.py --record FILE [--ready FILE] [--markup]

Each Notify and CloseNotification call becomes one JSON line in FILE, flushed at once:
  {"call": "Notify", "id": 1, "app_name": ..., "replaces_id": ..., "app_icon": ...,
   "summary": ..., "body": ..., "actions": [...], "expire_timeout": ...,
   "hints": {"desktop-entry": ..., "image-data": {"width", "height", "rowstride",
             "has_alpha", "bits", "channels", "bytes", "opaque_pixels"}}}
  {"call": "CloseNotification", "id": N}
  {"call": "GetCapabilities"}
GetCapabilities answers "actions" and "body", and "body-markup" with --markup. --ready
FILE is written once the name is owned.

The test activates a notification through the control interface on the same object:
  dbus-send --session --dest=org.freedesktop.Notifications --type=method_call \
    /org/freedesktop/Notifications org.kesmora.test.NotificationControl.Invoke \
    uint32:ID string:default
which emits ActionInvoked(ID, action) and then NotificationClosed(ID, 2), as a desktop
does when the user clicks a notification.
"""

import argparse
import json
import sys

import dbus
import dbus.service
import dbus_peer

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
CONTROL = "org.kesmora.test.NotificationControl"


def image_summary(value):
    width, height, rowstride, has_alpha, bits, channels, data = value
    data = bytes(data)
    opaque = 0
    if channels == 4:
        opaque = sum(1 for i in range(3, len(data), 4) if data[i] == 255)
    return {"width": int(width), "height": int(height), "rowstride": int(rowstride),
            "has_alpha": bool(has_alpha), "bits": int(bits), "channels": int(channels),
            "bytes": len(data), "opaque_pixels": opaque}


class Service(dbus.service.Object):
    def __init__(self, bus, record, markup):
        super().__init__(bus, PATH)
        self.markup = markup
        self.record_file = open(record, "a", encoding="utf-8")
        self.next_id = 1

    def record(self, entry):
        self.record_file.write(json.dumps(entry, ensure_ascii=False) + "\n")
        self.record_file.flush()

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire):
        if replaces_id:
            nid = int(replaces_id)
        else:
            nid = self.next_id
            self.next_id += 1
        recorded = {}
        for key, value in hints.items():
            recorded[str(key)] = image_summary(value) if key == "image-data" else str(value)
        self.record({"call": "Notify", "id": nid, "app_name": str(app_name),
                     "replaces_id": int(replaces_id), "app_icon": str(app_icon),
                     "summary": str(summary), "body": str(body),
                     "actions": [str(a) for a in actions], "hints": recorded,
                     "expire_timeout": int(expire)})
        return dbus.UInt32(nid)

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        self.record({"call": "CloseNotification", "id": int(nid)})
        self.NotificationClosed(nid, dbus.UInt32(3))

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        self.record({"call": "GetCapabilities"})
        return ["actions", "body"] + (["body-markup"] if self.markup else [])

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("kesmora-test", "kesmora", "1.0", "1.2")

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, nid, action):
        pass

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass

    @dbus.service.method(CONTROL, in_signature="us", out_signature="")
    def Invoke(self, nid, action):
        self.ActionInvoked(nid, action)
        self.NotificationClosed(nid, dbus.UInt32(2))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--record", required=True)
    parser.add_argument("--ready")
    parser.add_argument("--markup", action="store_true")
    options = parser.parse_args(argv)
    dbus_peer.serve(NAME, lambda bus: Service(bus, options.record, options.markup), options.ready)


if __name__ == "__main__":
    main(sys.argv[1:])
