#!/usr/bin/python3
"""A StatusNotifier tray for tests: owns org.kde.StatusNotifierWatcher on the session bus
named by DBUS_SESSION_BUS_ADDRESS (a private one started by the test), says a host is
registered, accepts RegisterStatusNotifierItem and reads the registered item's
properties over D-Bus, as a desktop's tray does to draw the icon and its tip.

  status_notifier_host.py --record FILE [--ready FILE]

Each time an item registers, announces a new icon, tip, status or title, or leaves the
bus, one JSON line goes to FILE, flushed at once:
  {"event": "registered" | "NewIcon" | "NewToolTip" | "NewStatus" | "NewTitle",
   "service": ..., "path": ..., "status": ..., "title": ...,
   "tooltip": {"title": ..., "subtitle": ...},
   "icon": {"width", "height", "badge_pixels"}}
  {"event": "unregistered", "service": ...}
"icon" describes the largest image of IconPixmap; badge_pixels counts its pixels of the
badge's red (#E53935, give or take a little). --ready FILE is written once the name is
owned.
"""

import argparse
import json
import sys

import dbus
import dbus.service
import dbus_peer
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
PROPERTIES = "org.freedesktop.DBus.Properties"
ITEM_SIGNALS = ("NewIcon", "NewToolTip", "NewStatus", "NewTitle")
BADGE_RED = (0xE5, 0x39, 0x35)

# Clients build their proxy from this description, properties included.
INTROSPECTION = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg type="s" direction="out"/></method>
  </interface>
</node>
"""


def near(pixel, colour, tolerance=30):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def icon_summary(pixmaps):
    """The largest of an IconPixmap (width, height, ARGB32 in network byte order)."""
    best = None
    for width, height, data in pixmaps:
        if best is None or int(width) * int(height) > best[0] * best[1]:
            best = (int(width), int(height), bytes(data))
    if best is None:
        return None
    width, height, data = best
    red = 0
    for i in range(0, len(data) - 3, 4):
        if data[i] > 200 and near(data[i + 1:i + 4], BADGE_RED):
            red += 1
    return {"width": width, "height": height, "badge_pixels": red}


class Watcher(dbus.service.Object):
    def __init__(self, bus, record):
        super().__init__(bus, WATCHER_PATH)
        self.bus = bus
        self.record_file = open(record, "a", encoding="utf-8")
        self.items = {}  # service -> (path, signal matches, name watch)

    def record(self, entry):
        self.record_file.write(json.dumps(entry, ensure_ascii=False) + "\n")
        self.record_file.flush()

    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    def properties(self):
        return {"RegisteredStatusNotifierItems": dbus.Array(list(self.items), signature="s"),
                "IsStatusNotifierHostRegistered": dbus.Boolean(True),
                "ProtocolVersion": dbus.Int32(0)}

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties()[str(name)]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties()

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # Either a bus name (the item at /StatusNotifierItem) or an object path of the
        # caller's own connection.
        service = str(service)
        if service.startswith("/"):
            name, path = str(sender), service
        else:
            name, path = service, "/StatusNotifierItem"
        self.forget(name)
        matches = [self.bus.add_signal_receiver(
            lambda *args, s=signal, n=name: self.read(n, s), signal_name=signal,
            dbus_interface=ITEM, bus_name=name, path=path) for signal in ITEM_SIGNALS]
        watch = self.bus.watch_name_owner(name, lambda owner, n=name: self.owner_changed(n, owner))
        self.items[name] = (path, matches, watch)
        self.StatusNotifierItemRegistered(name)
        # Read once the caller has its answer: it serves the properties from the same loop.
        GLib.idle_add(self.read, name, "registered")

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def forget(self, name):
        if name not in self.items:
            return
        _, matches, watch = self.items.pop(name)
        for match in matches:
            match.remove()
        watch.cancel()

    def owner_changed(self, name, owner):
        if owner or name not in self.items:
            return
        self.forget(name)
        self.record({"event": "unregistered", "service": name})
        self.StatusNotifierItemUnregistered(name)

    def read(self, name, event):
        if name not in self.items:
            return False
        path = self.items[name][0]
        try:
            item = self.bus.get_object(name, path, introspect=False)
            values = item.GetAll(ITEM, dbus_interface=PROPERTIES, timeout=5)
        except dbus.DBusException as error:
            self.record({"event": event, "service": name, "error": str(error)})
            return False
        tip = values.get("ToolTip")
        self.record({"event": event, "service": name, "path": path,
                     "status": str(values.get("Status", "")),
                     "title": str(values.get("Title", "")),
                     "tooltip": {"title": str(tip[2]), "subtitle": str(tip[3])} if tip else None,
                     "icon": icon_summary(values.get("IconPixmap", []))})
        return False


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--record", required=True)
    parser.add_argument("--ready")
    options = parser.parse_args(argv)
    dbus_peer.serve(WATCHER, lambda bus: Watcher(bus, options.record), options.ready)


if __name__ == "__main__":
    main(sys.argv[1:])
