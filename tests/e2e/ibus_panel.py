#!/usr/bin/python3
"""Stands in for the desktop's IBus panel and prints, one line each, the symbol of the input
mode of the focused input context whenever the engine registers or updates it ("あ" for Mozc's
hiragana, "A" for direct input). Started by pomu_ime.py next to an ibus-daemon that starts no
panel of its own."""
import sys

import gi

gi.require_version("IBus", "1.0")
from gi.repository import GLib, IBus  # noqa: E402

MODE = "InputMode"


class Panel(IBus.PanelService):
    def do_register_properties(self, properties):
        index = 0
        while properties.get(index) is not None:
            self.do_update_property(properties.get(index))
            index += 1

    def do_update_property(self, prop):
        if prop.get_key() == MODE:
            print(prop.get_symbol().get_text(), flush=True)


def main():
    IBus.init()
    bus = IBus.Bus()
    if not bus.is_connected():
        sys.exit("cannot reach ibus-daemon")
    if bus.request_name(IBus.SERVICE_PANEL, 0) != IBus.BusRequestNameReply.PRIMARY_OWNER:
        sys.exit("cannot take the panel's name")
    Panel(connection=bus.get_connection(), object_path=IBus.PATH_PANEL)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
