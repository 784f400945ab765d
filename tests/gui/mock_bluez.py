#!/usr/bin/python3
# mock_bluez.py: a private D-Bus bus of its own (dbus-daemon) with python3-dbusmock's BlueZ
# template on it, one adapter hci0, driven line by line from standard input:
#   add ADDRESS NAME    a device appears (as BlueZ adds one it has found)
#   remove ADDRESS      the device goes (as BlueZ drops one it no longer sees)
# It prints "bus ADDRESS" once the mock serves, and "ok" (or "error TEXT") after each command.
# Everything ends with standard input. Debian: dbus-daemon, python3-dbusmock (run with the
# system's python3, which holds the dbus module).
import os
import signal
import subprocess
import sys
import time

import dbus

MOCK = "org.bluez.Mock"
ADAPTER = "org.bluez.Adapter1"


def start_bus():
    daemon = subprocess.Popen(
        ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
        stdout=subprocess.PIPE,
        text=True,
    )
    address = daemon.stdout.readline().strip()
    if not address:
        raise RuntimeError("dbus-daemon gave no address")
    return daemon, address


def start_mock(address):
    environment = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address)
    mock = subprocess.Popen(
        [sys.executable, "-m", "dbusmock", "--system", "--template", "bluez5"],
        env=environment,
        stdout=subprocess.DEVNULL,
    )
    bus = dbus.bus.BusConnection(address)
    for _ in range(200):
        if bus.name_has_owner("org.bluez"):
            return mock, bus
        time.sleep(0.05)
    raise RuntimeError("the mock did not take the name org.bluez")


def device_path(address):
    return "/org/bluez/hci0/dev_" + address.replace(":", "_")


def run(bus, words):
    if words[0] == "add":
        root = bus.get_object("org.bluez", "/")
        root.AddDevice("hci0", words[1], " ".join(words[2:]), dbus_interface=MOCK)
    elif words[0] == "remove":
        adapter = bus.get_object("org.bluez", "/org/bluez/hci0")
        adapter.RemoveDevice(dbus.ObjectPath(device_path(words[1])), dbus_interface=ADAPTER)
    else:
        raise RuntimeError("unknown command " + words[0])


def main():
    daemon, address = start_bus()
    mock = None
    try:
        mock, bus = start_mock(address)
        bus.get_object("org.bluez", "/").AddAdapter("hci0", "test-computer", dbus_interface=MOCK)
        print("bus", address, flush=True)
        for line in sys.stdin:
            words = line.split()
            if not words:
                continue
            try:
                run(bus, words)
                print("ok", flush=True)
            except Exception as error:  # the test reads the reason
                print("error", str(error).replace("\n", " "), flush=True)
    finally:
        for process in (mock, daemon):
            if process is not None:
                process.send_signal(signal.SIGTERM)
                process.wait(timeout=10)


main()
