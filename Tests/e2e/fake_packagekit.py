#!/usr/bin/python3
"""A stand-in for PackageKit on a private bus, for the language-pack test.

Usage: fake_packagekit.py BUS_ADDRESS SCENARIO_JSON

The scenario says what an installation does:
  {"install": "copy" | "not-authorized" | "never",
   "packages": {"apertium-eng-spa": ["/usr/share/apertium/modes/eng-spa.mode", ...]},
   "dest": "/folder/the/modes/go/to",
   "calls": "/file/each/call/is/appended/to"}
"copy" copies the package's files into "dest" and finishes successfully;
"not-authorized" reports PackageKit's not-authorized error; "never" never
finishes. Each method call is appended to "calls" as one line.
"""
import json
import os
import shutil
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.PackageKit"
TRANSACTION = "org.freedesktop.PackageKit.Transaction"
INFO_INSTALLED, INFO_AVAILABLE = 1, 2
EXIT_SUCCESS, EXIT_FAILED = 1, 2
ERROR_NOT_AUTHORIZED = 48

address, scenario_path = sys.argv[1], sys.argv[2]
with open(scenario_path) as f:
    scenario = json.load(f)


def record(line):
    with open(scenario["calls"], "a") as f:
        f.write(line + "\n")


class Transaction(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.path = path

    @dbus.service.method(TRANSACTION, in_signature="as", out_signature="")
    def SetHints(self, hints):
        record("SetHints " + " ".join(hints))

    @dbus.service.method(TRANSACTION, in_signature="tas", out_signature="")
    def Resolve(self, filters, names):
        record("Resolve %d %s" % (filters, " ".join(names)))

        def answer():
            for name in names:
                if name in scenario["packages"]:
                    installed = all(os.path.exists(os.path.join(scenario["dest"], os.path.basename(p)))
                                    for p in scenario["packages"][name])
                    self.Package(INFO_INSTALLED if installed else INFO_AVAILABLE,
                                 "%s;1.0;amd64;debian" % name, "language data")
            self.Finished(EXIT_SUCCESS, 1)
            return False
        GLib.idle_add(answer)

    @dbus.service.method(TRANSACTION, in_signature="tas", out_signature="")
    def InstallPackages(self, flags, ids):
        record("InstallPackages %d %s" % (flags, " ".join(ids)))
        mode = scenario["install"]

        def answer():
            if mode == "not-authorized":
                self.ErrorCode(ERROR_NOT_AUTHORIZED, "client did not authorize action")
                self.Finished(EXIT_FAILED, 1)
            elif mode == "copy":
                for package_id in ids:
                    for path in scenario["packages"].get(package_id.split(";")[0], []):
                        shutil.copy(path, scenario["dest"])
                self.Finished(EXIT_SUCCESS, 1)
            return False
        if mode != "never":
            GLib.timeout_add(200, answer)

    @dbus.service.method(TRANSACTION, in_signature="", out_signature="")
    def Cancel(self):
        record("Cancel")

    @dbus.service.signal(TRANSACTION, signature="uss")
    def Package(self, info, package_id, summary):
        pass

    @dbus.service.signal(TRANSACTION, signature="us")
    def ErrorCode(self, code, details):
        pass

    @dbus.service.signal(TRANSACTION, signature="uu")
    def Finished(self, exit, runtime):
        pass


class PackageKit(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/PackageKit")
        self.bus = bus
        self.count = 0
        self.transactions = []

    @dbus.service.method(NAME, in_signature="", out_signature="o")
    def CreateTransaction(self):
        self.count += 1
        path = "/%d_fake" % self.count
        self.transactions.append(Transaction(self.bus, path))
        record("CreateTransaction " + path)
        return dbus.ObjectPath(path)


DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
service = PackageKit(bus)
# Queued behind an earlier owner, calls would still go to that owner.
name = dbus.service.BusName(NAME, bus, do_not_queue=True)
record("ready")
GLib.MainLoop().run()
