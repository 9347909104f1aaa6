#!/usr/bin/python3
"""The desktop portal's remote desktop interface as a desktop plays it, on the session bus, for tests:
each call is written to the log as one JSON line; each Start is answered with the next of the answers
given (0 granted, 1 the user said no), granted once they run out; with --version 2 and persist_mode 2 a
granted start hands out the restore token "token-N" (N counting starts). The test's own method
org.quillvoce.Test.EndSessions ends every open session as the desktop does (the user stopped it)."""

import argparse
import json

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

PORTAL = "org.freedesktop.portal.RemoteDesktop"

arguments = argparse.ArgumentParser()
arguments.add_argument("--version", type=int, default=1)
arguments.add_argument("--answers", default="")
arguments.add_argument("--log", required=True)
options = arguments.parse_args()
answers = [int(a) for a in options.answers.split(",") if a]

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()


def log(**entry):
    with open(options.log, "a") as file:
        file.write(json.dumps(entry) + "\n")


def plain(values):
    return {str(key): (str(value) if isinstance(value, (dbus.String, dbus.ObjectPath)) else int(value))
            for key, value in values.items()}


def sender_part(sender):
    return sender[1:].replace(".", "_")


class Request(dbus.service.Object):
    def __init__(self, path):
        super().__init__(bus, path)

    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, code, results):
        pass

    def answer(self, code, results):
        GLib.idle_add(lambda: (self.Response(dbus.UInt32(code), dbus.Dictionary(results, signature="sv")),
                               self.remove_from_connection(), False)[-1])


class Session(dbus.service.Object):
    def __init__(self, path):
        super().__init__(bus, path)
        self.path = path
        self.persist = 0

    @dbus.service.method("org.freedesktop.portal.Session")
    def Close(self):
        log(method="Close", session=self.path)
        sessions.pop(self.path, None)
        self.remove_from_connection()

    @dbus.service.signal("org.freedesktop.portal.Session", signature="a{sv}")
    def Closed(self, details):
        pass


sessions = {}
starts = [0]


class Portal(dbus.service.Object):
    def request(self, sender, values):
        return Request("/org/freedesktop/portal/desktop/request/%s/%s" %
                       (sender_part(sender), values["handle_token"]))

    @dbus.service.method(PORTAL, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, values, sender):
        log(method="CreateSession", options=plain(values))
        path = "/org/freedesktop/portal/desktop/session/%s/%s" % (sender_part(sender),
                                                                   values["session_handle_token"])
        sessions[path] = Session(path)
        request = self.request(sender, values)
        request.answer(0, {"session_handle": dbus.String(path)})
        return request

    @dbus.service.method(PORTAL, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def SelectDevices(self, session, values, sender):
        log(method="SelectDevices", options=plain(values))
        sessions[str(session)].persist = int(values.get("persist_mode", 0))
        request = self.request(sender, values)
        request.answer(0, {})
        return request

    @dbus.service.method(PORTAL, in_signature="osa{sv}", out_signature="o", sender_keyword="sender")
    def Start(self, session, parent, values, sender):
        log(method="Start")
        starts[0] += 1
        code = answers.pop(0) if answers else 0
        results = {}
        if code == 0:
            results["devices"] = dbus.UInt32(1)
            if options.version >= 2 and sessions[str(session)].persist == 2:
                results["restore_token"] = dbus.String("token-%d" % starts[0])
        request = self.request(sender, values)
        request.answer(code, results)
        return request

    @dbus.service.method(PORTAL, in_signature="oa{sv}iu")
    def NotifyKeyboardKeycode(self, session, values, keycode, state):
        if str(session) not in sessions:
            raise dbus.exceptions.DBusException("no such session",
                                                name="org.freedesktop.DBus.Error.AccessDenied")
        log(method="NotifyKeyboardKeycode", keycode=int(keycode), state=int(state))

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        values = {"version": dbus.UInt32(options.version), "AvailableDeviceTypes": dbus.UInt32(7)}
        return values[name]

    @dbus.service.method("org.quillvoce.Test")
    def EndSessions(self):
        for session in list(sessions.values()):
            session.Closed({})
            session.remove_from_connection()
        sessions.clear()


name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
portal = Portal(bus, "/org/freedesktop/portal/desktop")
GLib.MainLoop().run()
