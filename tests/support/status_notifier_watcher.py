#!/usr/bin/python3
"""A tray host's half of the StatusNotifierItem protocol on the session bus, for tests: owns
org.kde.StatusNotifierWatcher, says a host is registered, and keeps the items that register.

  status_notifier_watcher.py            serve until killed (prints "ready" once it owns the name)
  status_notifier_watcher.py items       print the registered items, one a line
  status_notifier_watcher.py menu ITEM  print the labels of ITEM's menu, one a line ("-" a separator,
                                        children indented, "[x] " before a checked line, "(off) "
                                        before a disabled one)
  status_notifier_watcher.py click ITEM LABEL   choose the menu line LABEL
  status_notifier_watcher.py icon ITEM  print the name of ITEM's icon in the icon theme (empty where
                                        it hands over a picture only)
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
INTROSPECTION = """<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
</node>"""


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item names its bus connection, or its object path on the caller's connection.
        self.items.append(sender + service if service.startswith("/") else service)
        self.StatusNotifierItemRegistered(self.items[-1])

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    # Qt reads the properties only once introspection has named them, which dbus-python does not do.
    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": True,
            "ProtocolVersion": dbus.Int32(0),
        }


def serve():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    name = dbus.service.BusName(WATCHER, bus)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del watcher, name


def properties_of(item):
    bus = dbus.SessionBus()
    service, _, path = item.partition("/")
    path = "/" + path if path else "/StatusNotifierItem"
    return bus, service, dbus.Interface(bus.get_object(service, path), dbus.PROPERTIES_IFACE)


def menu_of(item):
    bus, service, properties = properties_of(item)
    menu_path = properties.Get("org.kde.StatusNotifierItem", "Menu")
    menu = dbus.Interface(bus.get_object(service, menu_path), "com.canonical.dbusmenu")
    # As a host does when the user opens the menu: the application fills it in now.
    menu.AboutToShow(0)
    _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
    return menu, layout


def lines(layout, depth=0):
    for child in layout[2]:
        _, props, _ = child
        if props.get("type") == "separator":
            yield depth, "-", child
            continue
        label = str(props.get("label", "")).replace("_", "")
        if props.get("toggle-state") == 1:
            label = "[x] " + label
        if not props.get("enabled", True):
            label = "(off) " + label
        yield depth, label, child
        if child[2]:
            menu, _ = MENU
            menu.AboutToShow(child[0])
            _, sub = menu.GetLayout(child[0], -1, dbus.Array([], signature="s"))
            yield from lines(sub, depth + 1)


if __name__ == "__main__":
    if len(sys.argv) == 1:
        serve()
    elif sys.argv[1] == "icon":
        _, _, properties = properties_of(sys.argv[2])
        print(properties.Get("org.kde.StatusNotifierItem", "IconName"))
    elif sys.argv[1] == "items":
        watcher = dbus.SessionBus().get_object(WATCHER, "/StatusNotifierWatcher")
        for item in watcher.Get(WATCHER, "RegisteredStatusNotifierItems", dbus_interface=dbus.PROPERTIES_IFACE):
            print(item)
    else:
        MENU = menu_of(sys.argv[2])
        for depth, label, child in lines(MENU[1]):
            if sys.argv[1] == "menu":
                print("  " * depth + label)
            elif sys.argv[1] == "click" and label.endswith(sys.argv[3]):
                MENU[0].Event(child[0], "clicked", dbus.String("", variant_level=1), dbus.UInt32(0))
                break
