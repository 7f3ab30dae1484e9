"""Key presses sent to an X server (XTEST) and dated by the server itself (RECORD).

The X server stamps every input event with its own clock, milliseconds of CLOCK_MONOTONIC, the
clock the recorder dates samples with. Xlib comes from python3-xlib.
"""
import os
import select
import threading
import time

from Xlib import X, XK, display
from Xlib.ext import record, xtest
from Xlib.protocol import rq


class KeyClock:
    """Sends key presses and collects the server's time of each key-down, as CLOCK_MONOTONIC
    seconds."""

    def __init__(self, name):
        self.control = display.Display(name)
        self.recording = display.Display(name)
        self.times = []
        self.lock = threading.Lock()
        self.context = self.control.record_create_context(
            0, [record.AllClients],
            [{"core_requests": (0, 0), "core_replies": (0, 0), "ext_requests": (0, 0, 0, 0),
              "ext_replies": (0, 0, 0, 0), "delivered_events": (0, 0),
              "device_events": (X.KeyPress, X.KeyPress), "errors": (0, 0),
              "client_started": False, "client_died": False}])
        self.control.sync()  # the context must exist before the other connection enables it
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()
        self.keycode = self.control.keysym_to_keycode(XK.string_to_keysym("a"))
        # Root window events: MapNotify of new top-level windows.
        self.root = self.control.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.control.sync()

    def _run(self):
        self.recording.record_enable_context(self.context, self._recorded)

    def _recorded(self, reply):
        if reply.category != record.FromServer or reply.client_swapped or not reply.data:
            return
        data = reply.data
        while data:
            event, data = rq.EventField(None).parse_binary_value(data, self.recording.display,
                                                                  None, None)
            if event.type == X.KeyPress:
                with self.lock:
                    self.times.append(self._to_monotonic(event.time))

    @staticmethod
    def _to_monotonic(server_ms):
        now_ms = int(time.clock_gettime(time.CLOCK_MONOTONIC) * 1000)
        # The server's 32-bit millisecond clock, unwrapped next to ours.
        delta = (now_ms - server_ms) & 0xFFFFFFFF
        if delta > 0x7FFFFFFF:
            delta -= 0x100000000
        return (now_ms - delta) / 1000.0

    def press(self, keycode=None):
        """One key press and release; returns the server's time of the key-down."""
        with self.lock:
            before = len(self.times)
        code = keycode or self.keycode
        xtest.fake_input(self.control, X.KeyPress, code)
        xtest.fake_input(self.control, X.KeyRelease, code)
        self.control.sync()
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            with self.lock:
                if len(self.times) > before:
                    return self.times[before]
            time.sleep(0.0005)
        raise RuntimeError("the X server did not report the key press")

    def wait_mapped(self, seconds=20.0):
        """Waits for the next top-level window to be mapped; returns (time, window)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while self.control.pending_events():
                event = self.control.next_event()
                if event.type == X.MapNotify and not event.override:
                    return time.monotonic(), event.window
            select.select([self.control.fileno()], [], [], 0.05)
        raise RuntimeError("no window was mapped")

    def drain(self):
        while self.control.pending_events():
            self.control.next_event()

    def focus(self, window):
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.control.sync()

    def close(self):
        self.control.record_disable_context(self.context)
        self.control.flush()
        self.thread.join(timeout=5)
        self.control.record_free_context(self.context)
        self.control.close()
        self.recording.close()
