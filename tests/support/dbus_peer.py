"""The common life of the tests' D-Bus peers: own a name on the session bus, say so in
a ready file, serve until stopped."""

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib


def serve(bus_name, make_peer, ready_file):
    """Owns bus_name (failing when another holds it), makes the peer with make_peer(bus),
    writes "ready" into ready_file when one is given, then runs until interrupted."""
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(bus_name, bus, do_not_queue=True)
    peer = make_peer(bus)
    if ready_file:
        with open(ready_file, "w", encoding="ascii") as f:
            f.write("ready\n")
    try:
        GLib.MainLoop().run()
    except KeyboardInterrupt:
        pass
    del name, peer
