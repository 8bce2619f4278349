#!/usr/bin/python3
"""The network monitor's side of NetworkManager for tests: owns
org.freedesktop.NetworkManager on the bus named by DBUS_SESSION_BUS_ADDRESS (a private
one that the test also names as its system bus) and answers the properties a network
monitor reads: State, Connectivity, PrimaryConnection, Metered. Starts online.

  network_manager_peer.py [--ready FILE]

The test takes the network away and gives it back through the control interface:
  org.kesmora.test.NetworkControl.SetOnline(boolean)
which changes State and Connectivity and emits PropertiesChanged, as NetworkManager does.
"""

import argparse

import dbus
import dbus.service
import dbus_peer

NAME = "org.freedesktop.NetworkManager"
PATH = "/org/freedesktop/NetworkManager"
PROPERTIES = "org.freedesktop.DBus.Properties"
CONTROL = "org.kesmora.test.NetworkControl"
# NMState and NMConnectivityState.
STATE_ONLINE, STATE_OFFLINE = 70, 20
CONNECTIVITY_FULL, CONNECTIVITY_NONE = 4, 1


class Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.online = True

    def values(self):
        return {
            "State": dbus.UInt32(STATE_ONLINE if self.online else STATE_OFFLINE),
            "Connectivity": dbus.UInt32(CONNECTIVITY_FULL if self.online else CONNECTIVITY_NONE),
            "PrimaryConnection": dbus.ObjectPath("/"),
            "Metered": dbus.UInt32(0),
        }

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.values() if interface == NAME else {}

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.values()[name]

    @dbus.service.signal(PROPERTIES, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.method(CONTROL, in_signature="b")
    def SetOnline(self, online):
        self.online = bool(online)
        values = self.values()
        self.PropertiesChanged(NAME, {k: values[k] for k in ("State", "Connectivity")}, [])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ready")
    args = ap.parse_args()
    dbus_peer.serve(NAME, Manager, args.ready)


if __name__ == "__main__":
    main()
