"""A virtual mouse on a wlroots compositor (sway), for the Wayland tests: a headless sway has no
pointer of its own, so its seat offers programs none and a click reaches nobody.

Speaks the Wayland wire protocol directly (the standard library is all the tests have): binds
the compositor's virtual-pointer manager (zwlr_virtual_pointer_manager_v1) and makes one
pointer, which lives as long as the connection does.
"""
import os
import socket
import struct

from harness import Failure

DISPLAY, REGISTRY, CALLBACK, MANAGER, POINTER = 1, 2, 3, 4, 5
BUTTON_LEFT = 0x110  # BTN_LEFT of linux/input-event-codes.h
MANAGER_INTERFACE = "zwlr_virtual_pointer_manager_v1"


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


class VirtualPointer:
    def __init__(self, layout_width, layout_height):
        """layout_width, layout_height: the size of all outputs together, which absolute
        positions are given in."""
        self.extent = (layout_width, layout_height)
        self.time = 0
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(os.environ["WAYLAND_DISPLAY"])
        self.buffer = b""
        self._send(DISPLAY, 1, struct.pack("<I", REGISTRY))  # wl_display.get_registry
        globals_ = {}
        for sender, opcode, body in self._round_trip():
            if sender == REGISTRY and opcode == 0:  # wl_registry.global
                name, length = struct.unpack_from("<II", body)
                interface = body[8:8 + length - 1].decode()
                globals_[interface] = name
        if MANAGER_INTERFACE not in globals_:
            raise Failure("the compositor offers no virtual pointer")
        # wl_registry.bind(name, interface, version, new id)
        self._send(REGISTRY, 0, struct.pack("<I", globals_[MANAGER_INTERFACE])
                   + _string(MANAGER_INTERFACE) + struct.pack("<II", 1, MANAGER))
        # create_virtual_pointer(no seat: the compositor's own, new id)
        self._send(MANAGER, 0, struct.pack("<II", 0, POINTER))
        list(self._round_trip())

    def move(self, x, y):
        self.time += 10
        self._send(POINTER, 1, struct.pack("<5I", self.time, x, y, *self.extent))
        self._send(POINTER, 4)  # frame
        list(self._round_trip())

    def click(self, x, y):
        self.move(x, y)
        for state in (1, 0):
            self.time += 10
            self._send(POINTER, 2, struct.pack("<3I", self.time, BUTTON_LEFT, state))
            self._send(POINTER, 4)
        list(self._round_trip())

    def close(self):
        self.sock.close()

    def _send(self, target, opcode, body=b""):
        self.sock.sendall(struct.pack("<II", target, (8 + len(body)) << 16 | opcode) + body)

    def _round_trip(self):
        """The events up to the answer of a wl_display.sync, which comes once the compositor
        has handled every request before it."""
        self._send(DISPLAY, 0, struct.pack("<I", CALLBACK))
        while True:
            while len(self.buffer) < 8:
                self._read()
            sender, word = struct.unpack_from("<II", self.buffer)
            size, opcode = word >> 16, word & 0xFFFF
            while len(self.buffer) < size:
                self._read()
            body, self.buffer = self.buffer[8:size], self.buffer[size:]
            if sender == DISPLAY and opcode == 0:  # wl_display.error
                raise Failure("the compositor refused the virtual pointer: %r" % body[12:])
            if sender == CALLBACK:
                return
            yield sender, opcode, body

    def _read(self):
        data = self.sock.recv(65536)
        if not data:
            raise Failure("the compositor closed the virtual pointer's connection")
        self.buffer += data
