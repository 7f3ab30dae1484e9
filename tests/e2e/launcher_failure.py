#!/usr/bin/python3
"""The launcher's failure report as the parent sees it: an error box or a desktop notification.

    dbus-run-session -- /usr/bin/python3 launcher_failure.py error_box|notification <launcher>

In each case XDG_DATA_HOME names a file, so the per-user folder cannot be made.
error_box:     on an X server, the error box names the folder and the reason in Japanese;
               closing it ends the launcher with code 1, and the program never starts.
notification:  without any display, the same message goes out as a desktop notification to a
               stand-in notification service on the session bus; with no service at all the
               launcher still ends with a failure code.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

from pomu_e2e import CASE_SECONDS, TITLE, Program  # also puts tests/support on the path
from harness import (Failure, case_arguments, run_case, start_accessibility_bus,
                     start_x_display, stop, wait_for)

REASON = "途中にフォルダーではなくファイルがあります"

# A notification service that answers GetCapabilities with markup support and writes the
# arguments of the first Notify call, as JSON, to the file named by its first argument.
NOTIFICATION_SERVICE = r'''
import json, sys
from gi.repository import Gio, GLib
XML = """<node><interface name="org.freedesktop.Notifications">
<method name="GetCapabilities"><arg type="as" direction="out"/></method>
<method name="Notify"><arg type="s"/><arg type="u"/><arg type="s"/><arg type="s"/><arg type="s"/>
<arg type="as"/><arg type="a{sv}"/><arg type="i"/><arg type="u" direction="out"/></method>
</interface></node>"""
def called(connection, sender, path, interface, method, parameters, invocation):
    if method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body", "body-markup"],)))
    else:
        with open(sys.argv[1], "w") as out:
            json.dump(parameters.unpack(), out)
        invocation.return_value(GLib.Variant("(u)", (1,)))
def bus_acquired(connection, name):
    interface = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object("/org/freedesktop/Notifications", interface, called, None, None)
def name_acquired(connection, name):
    print("ready", flush=True)
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications",
                 Gio.BusNameOwnerFlags.NONE, bus_acquired, name_acquired, None)
GLib.MainLoop().run()
'''


def blocked_data_home(work):
    """A file where XDG_DATA_HOME points, named so that markup or a shell would misread it."""
    path = os.path.join(work, "data <b>x<i> & $(touch ran)")
    open(path, "w").close()
    return path


def error_box(launcher, work):
    data = blocked_data_home(work)
    folder = os.path.join(data, "pomupochi")
    program = Program(launcher, None, with_sound=False,
                      env={"HOME": work, "XDG_DATA_HOME": data})
    try:
        import pyatspi

        box = wait_for("an error box", lambda: (program.check_running(), program.windows())[1])
        if len(box) != 1 or TITLE in box.values():
            raise Failure("expected only the error box, got windows %s" % box)
        message = program.find("the error message", lambda a: a.getRole() == pyatspi.ROLE_LABEL
                               and "フォルダー" in a.name).name
        for part in ("フォルダー: " + folder + "\n", "理由: " + REASON):
            if part not in message:
                raise Failure("%r is not in the message %r" % (part, message))
        (wid,) = box
        program.keys(wid, "Return")
        program.wait_exit(1)
    finally:
        program.close()


def notification(launcher, work):
    data = blocked_data_home(work)
    folder = os.path.join(data, "pomupochi")
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(HOME=work, XDG_DATA_HOME=data)

    def launch():
        return subprocess.run([launcher], cwd=work, env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=30).returncode

    code = launch()
    if code == 0:
        raise Failure("without a notification service the launcher ended with code 0")

    received = os.path.join(work, "notify.json")
    service = subprocess.Popen([sys.executable, "-c", NOTIFICATION_SERVICE, received],
                               stdout=subprocess.PIPE, text=True)
    try:
        if service.stdout.readline().strip() != "ready":
            raise Failure("the stand-in notification service did not start")
        code = launch()
        if code != 1:
            raise Failure("launcher ended with code %d, expected 1" % code)
        if not os.path.exists(received):
            raise Failure("no notification was sent")
        with open(received) as f:
            app_name, _, icon, summary, body, _, hints, _ = json.load(f)
        escaped = folder.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
        for part in ("フォルダー: " + escaped + "\n", "理由: " + REASON):
            if part not in body:
                raise Failure("%r is not in the notification %r" % (part, body))
        if "起動できません" not in summary or hints.get("urgency") != 2:
            raise Failure("summary %r, hints %r" % (summary, hints))
    finally:
        stop(service)


CASES = {"error_box": error_box, "notification": notification}


def main():
    name, (launcher,) = case_arguments(CASES, "launcher")

    def run():
        work = tempfile.mkdtemp(prefix="pomu-launcher-")
        try:
            CASES[name](launcher, work)
            if os.path.exists(os.path.join(work, "ran")):
                raise Failure("a command in the folder name ran")
        finally:
            shutil.rmtree(work, ignore_errors=True)

    helpers = [start_x_display, start_accessibility_bus] if name == "error_box" else []
    run_case(name, run, helpers, CASE_SECONDS)


if __name__ == "__main__":
    main()
