#!/usr/bin/python3
"""Real-window checks of the baby lock with two screens: every screen covered, a click on the
second one types, screens plugged in and out while locked are followed, the unlock takes the
covers away.

    dbus-run-session -- /usr/bin/python3 pomu_screens.py <case> <program> <sound.wav>

X11: one wide Xvfb screen (3840 x 1080) split into two monitors of 1920 x 1080 with RandR 1.5
monitors, which Qt reads as two screens, under openbox. Wayland: a headless sway with two
outputs of 1024 x 768 side by side, and a virtual mouse (wayland_pointer.py).

The cases "screenshot" and "wayland_screenshot" check nothing: they write
locked-two-screens.png (X11) and locked-two-screens-wayland.png into docs/screenshots, or into
the folder POMU_SCREENSHOTS names.
"""
import functools
import json
import os
import shutil
import subprocess
import tempfile
import time

import pomu_e2e  # also puts tests/support on the path
import pomu_wayland
from harness import (Failure, case_arguments, finish, run_case, start_accessibility_bus,
                     start_x_server, stop, wait_for)
from pomu_e2e import TITLE, Program, read_ppm, xdotool
from pomu_lock import keyboard_grab_status, lock
from wayland_pointer import VirtualPointer

WIDTH, HEIGHT = 3840, 1080
LEFT = (0, 0, 1920, 1080)
RIGHT = (1920, 0, 1920, 1080)
OUTPUT = (1024, 768)
SECOND_OUTPUT = "HEADLESS-2"

CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


# --- X11: one wide screen, two RandR monitors ----------------------------------------------

def start_wide_display():
    """Xvfb with one screen as wide as two monitors, as this process's DISPLAY; the monitors
    are set by set_monitors()."""
    server = start_x_server(screen="%dx%dx24" % (WIDTH, HEIGHT))
    os.environ["DISPLAY"] = server.display
    set_monitors({"LEFT": LEFT, "RIGHT": RIGHT})
    return server


def set_monitors(monitors):
    """Makes the X server's monitors {name: (x, y, width, height)}, as plugging monitors in and
    out does; the first one holds the screen's output, which keeps its automatic monitor away."""
    from Xlib import display
    from Xlib.ext import randr
    from Xlib.protocol import rq

    # python-xlib's own SetMonitor cannot pack its monitor.
    class SetMonitor(rq.Request):
        _request = rq.Struct(
            rq.Card8("opcode"), rq.Opcode(43), rq.RequestLength(), rq.Window("window"),
            rq.Card32("name"), rq.Bool("primary"), rq.Bool("automatic"),
            rq.LengthOf("outputs", 2), rq.Int16("x"), rq.Int16("y"), rq.Card16("width"),
            rq.Card16("height"), rq.Card32("width_mm"), rq.Card32("height_mm"),
            rq.List("outputs", rq.Card32Obj))

    d = display.Display()
    try:
        root = d.screen().root
        present = root.xrandr_get_monitors().monitors
        outputs = [o for m in present for o in m.crtcs]
        kept = {}
        for m in present:
            name = d.get_atom_name(m.name)
            if name not in monitors and not m.automatic:
                root.xrandr_delete_monitor(m.name)
            kept[name] = (m.x, m.y, m.width_in_pixels, m.height_in_pixels)
        for index, (name, (x, y, width, height)) in enumerate(monitors.items()):
            # A monitor set again with the output it holds already is refused.
            if kept.get(name) == (x, y, width, height):
                continue
            SetMonitor(display=d.display, opcode=d.display.get_extension_major(randr.extname),
                       window=root, name=d.intern_atom(name), primary=index == 0,
                       automatic=False, x=x, y=y, width=width, height=height,
                       width_mm=width * 254 // 960, height_mm=height * 254 // 960,
                       outputs=outputs if index == 0 else [])
        d.sync()
        found = {d.get_atom_name(m.name): (m.x, m.y, m.width_in_pixels, m.height_in_pixels)
                 for m in root.xrandr_get_monitors().monitors}
    finally:
        d.close()
    if found != monitors:
        raise Failure("the X server's monitors are %s, expected %s" % (found, monitors))


class Openbox:
    """A window manager, which gives windows their full-screen size on their own monitor (it
    reads the monitors through Xinerama, which the X server answers from RandR)."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="pomu-openbox-")
        config = os.path.join(self.folder, "rc.xml")
        with open(config, "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                    '<openbox_config xmlns="http://openbox.org/3.4/rc"/>\n')
        env = dict(os.environ, HOME=self.folder, XDG_CONFIG_HOME=self.folder,
                   XDG_CACHE_HOME=self.folder)
        self.proc = subprocess.Popen(["openbox", "--sm-disable", "--config-file", config],
                                     env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)

        def running():
            if self.proc.poll() is not None:
                raise Failure("openbox ended with code %d" % self.proc.returncode)
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                 capture_output=True, text=True, timeout=15).stdout
            return "window id" in out

        try:
            wait_for("openbox", running)
        except BaseException:
            self.terminate()
            self.wait()
            raise

    def terminate(self):
        self.proc.terminate()

    def wait(self):
        finish(self.proc)
        shutil.rmtree(self.folder, ignore_errors=True)


def geometry(wid):
    """(x, y, width, height) of a window, from xdotool."""
    out = xdotool("getwindowgeometry", "--shell", wid)
    values = dict(line.split("=", 1) for line in out.split())
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def x11_layout(program, wid):
    """{window: geometry} of the program's windows but the main one, and the main window's."""
    windows = program.windows()
    return {w: geometry(w) for w in windows if w != wid}, geometry(wid)


def root_picture():
    done = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                          capture_output=True, timeout=15)
    return read_ppm(done.stdout)


def pixel(picture, x, y):
    width, _, rgb = picture
    i = 3 * (y * width + x)
    return tuple(rgb[i:i + 3])


def uncovered(picture, area, colour):
    """The points of the area, every 16th pixel in each direction, not in the colour."""
    x0, y0, width, height = area
    return [(x, y) for y in range(y0, y0 + height, 16) for x in range(x0, x0 + width, 16)
            if pixel(picture, x, y) != colour]


def check_covered(picture, area, colour):
    odd = uncovered(picture, area, colour)
    if odd:
        raise Failure("%d points of %s are not the background %s, e.g. %s is %s"
                      % (len(odd), area, colour, odd[0], pixel(picture, *odd[0])))


def pointer():
    out = xdotool("getmouselocation", "--shell")
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"])


def lock_x11(program):
    """Locks from the menu (Alt and S type); the main window then fills the left monitor."""
    wid = program.window_named(TITLE)
    lock(program, wid)
    wait_for("the window full screen on the left", lambda: geometry(wid) == LEFT, 5)
    return wid


@case
def x11_two_screens_covered(binary, sound):
    """Locked, the right monitor gets one cover that fills it in the main window's background
    colour while the main window fills the left one; the pointer crosses to the right monitor
    and a click there types; keys still type; the unlock word takes the cover away and frees
    the keyboard and the pointer."""
    program = Program(binary, sound)
    try:
        wid = program.window_named(TITLE)
        if set(program.windows()) != {wid}:
            raise Failure("windows besides the main one before the lock: %s" % program.windows())
        wid = lock_x11(program)
        covers = wait_for("a cover", lambda: x11_layout(program, wid)[0], 5)
        if list(covers.values()) != [RIGHT]:
            raise Failure("covers at %s, expected one at %s" % (covers, RIGHT))
        wait_for("the typed text", lambda: len(program.typed_text()) == 2, 5)
        picture = root_picture()
        # The main window's own background, beside the board in the middle.
        background = pixel(picture, 20, LEFT[3] // 2)
        check_covered(picture, RIGHT, background)

        xdotool("mousemove", "2880", "540")
        wait_for("the pointer on the right monitor", lambda: pointer()[0] >= RIGHT[0], 5)
        xdotool("click", "1")
        wait_for("a click on the right monitor to type",
                 lambda: len(program.typed_text()) == 3, 5)
        program.press("a")
        wait_for("a key to type", lambda: len(program.typed_text()) == 4, 5)
        program.check_running()

        program.press(*"unlock")
        wait_for("the keyboard to be given back", lambda: keyboard_grab_status() == 0, 5)
        wait_for("the cover to go", lambda: not x11_layout(program, wid)[0], 5)
        if not uncovered(root_picture(), RIGHT, background):
            raise Failure("the right monitor still shows the background after the unlock")
    finally:
        program.close()


@case
def x11_cover_shows_big_character(binary, sound):
    """A key while locked shows its big character in colour in the middle of the cover too, at
    least 40 % of the monitor high, and once it has landed on the main window the cover is
    plain again."""
    program = Program(binary, sound)
    try:
        wid = lock_x11(program)
        wait_for("a cover", lambda: list(x11_layout(program, wid)[0].values()) == [RIGHT], 5)
        background = pixel(root_picture(), RIGHT[0] + 20, RIGHT[3] // 2)
        program.press("a")
        picture = root_picture()
        x0, y0, width, height = RIGHT
        coloured = [(x, y) for y in range(y0, y0 + height, 8) for x in range(x0, x0 + width, 8)
                    if max(pixel(picture, x, y)) - min(pixel(picture, x, y)) > 60]
        if not coloured:
            raise Failure("nothing in colour on the cover just after a key")
        xs = [x for x, _ in coloured]
        ys = [y for _, y in coloured]
        if max(ys) - min(ys) < 0.4 * height:
            raise Failure("the cover's character is %d px high" % (max(ys) - min(ys)))
        middle = ((min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2)
        if abs(middle[0] - (x0 + width / 2)) > width / 10 or \
                abs(middle[1] - (y0 + height / 2)) > height / 10:
            raise Failure("the cover's character is centred at %s" % (middle,))
        wait_for("the cover to be plain again",
                 lambda: not uncovered(root_picture(), RIGHT, background), 3)
    finally:
        program.close()


@case
def x11_screens_followed(binary, sound):
    """A monitor unplugged while locked takes its cover with it, one plugged in gets one, and
    the unlock takes it away."""
    program = Program(binary, sound)
    try:
        wid = lock_x11(program)
        wait_for("a cover on the right", lambda: list(x11_layout(program, wid)[0].values())
                 == [RIGHT], 5)
        set_monitors({"LEFT": LEFT})
        wait_for("the cover to go with its monitor", lambda: not x11_layout(program, wid)[0], 5)
        smaller = (1920, 0, 1280, 1024)
        set_monitors({"LEFT": LEFT, "NEW": smaller})
        wait_for("a cover on the new monitor",
                 lambda: list(x11_layout(program, wid)[0].values()) == [smaller], 5)
        if geometry(wid) != LEFT:
            raise Failure("the main window moved to %s" % (geometry(wid),))
        program.press(*"unlock")
        wait_for("the cover to go", lambda: not x11_layout(program, wid)[0], 5)
    finally:
        program.close()


# --- Wayland: sway with two outputs ----------------------------------------------------------

class TwoOutputs(pomu_wayland.Compositor):
    """Headless sway with a second output to the right of the first, and a binding of its own
    (Super+D) that leaves a marker file when it fires."""

    def __init__(self, seconds):
        global binding_marker
        self.markers = tempfile.mkdtemp(prefix="pomu-markers-")
        # Sway, started by root, runs its commands as its own user.
        os.chmod(self.markers, 0o777)
        binding_marker = os.path.join(self.markers, "fired")
        super().__init__("bindsym Mod4+d exec touch '%s'\n" % binding_marker,
                         keyboard_seconds=seconds * 2)
        try:
            pomu_wayland.run("swaymsg", "create_output")
            pomu_wayland.run("swaymsg", "output", SECOND_OUTPUT, "resolution",
                             "%dx%d" % OUTPUT, "position", str(OUTPUT[0]), "0")
            wait_for("the second output", lambda: self.output(SECOND_OUTPUT))
        except BaseException:
            self.terminate()
            self.wait()
            raise

    def wait(self):
        super().wait()
        shutil.rmtree(self.markers, ignore_errors=True)

    @staticmethod
    def output(name):
        for output in json.loads(pomu_wayland.run("swaymsg", "-r", "-t", "get_outputs")):
            if output["name"] == name and output["active"]:
                return output
        return None


# The file sway's binding touches.
binding_marker = None


def binding_fired():
    """Whether sway's Super+D binding fired since the last look."""
    if os.path.exists(binding_marker):
        os.unlink(binding_marker)
        return True
    return False


def press_binding():
    pomu_wayland.run("wtype", "-M", "logo", "-k", "d", "-m", "logo")


def sway_output_of(view_id):
    """The output a view is on, from sway's tree."""
    def walk(node, output):
        if node.get("type") == "output":
            output = node["name"]
        if node.get("id") == view_id:
            return output
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            found = walk(child, output)
            if found:
                return found
        return None

    return walk(json.loads(pomu_wayland.run("swaymsg", "-r", "-t", "get_tree")), None)


def sway_covers(program, wid):
    """{output: view} of the program's views but the main one."""
    return {sway_output_of(v["id"]): v for v in program.views() if v["id"] != wid}


def lock_wayland(program):
    """Locks from the menu (Alt and S type); the main window goes full screen."""
    wid = program.window_named(TITLE)
    program.wait_keyboard(wid)
    program.press("alt+s")
    program.wait_menu("設定（S）")
    program.press("l")
    wait_for("the main window full screen",
             lambda: program.view(wid).get("fullscreen_mode", 0) != 0, 5)
    return wid


@case
def wayland_two_outputs_covered(binary, sound):
    """Locked, the second output gets one full-screen cover in the main window's colour. The
    pointer crosses to it, and the compositor gives the cover the keyboard (sway's focus
    follows the mouse): keys still type there and sway's own binding stays away, as it does
    from the main window. A click on the second output types; the unlock word, typed while the
    cover has the keyboard, takes the cover away and sway's binding works again."""
    # Before the program starts, so that the seat offers it a pointer from the start.
    pointer = VirtualPointer(2 * OUTPUT[0], OUTPUT[1])
    pointer.move(100, 100)
    press_binding()
    wait_for("sway's binding to fire while nothing blocks it", binding_fired, 5)
    program = pomu_wayland.WaylandProgram(binary, sound)
    try:
        wid = lock_wayland(program)
        if sway_output_of(wid) != "HEADLESS-1":
            raise Failure("the main window is on %s" % sway_output_of(wid))
        covers = wait_for("a cover on the second output", lambda: sway_covers(program, wid), 5)
        if list(covers) != [SECOND_OUTPUT] or not covers[SECOND_OUTPUT].get("fullscreen_mode"):
            raise Failure("covers: %s" % {o: v["rect"] for o, v in covers.items()})
        cover = covers[SECOND_OUTPUT]["id"]
        wait_for("the main window to keep the keyboard", lambda: program.view(wid)["focused"], 5)
        wait_for("the typed text", lambda: len(program.typed_text()) == 2, 5)

        pointer.move(OUTPUT[0] + 500, 400)
        wait_for("the cover to get the keyboard", lambda: program.view(cover)["focused"], 5)

        # Sway 1.7 may leave a headless output's old picture until something there changes,
        # such as the pointer, and the first picture taken after that may still be the old one.
        def second_output_covered():
            picture = read_ppm(pomu_wayland.run("grim", "-t", "ppm", "-"))
            return not uncovered(picture, (OUTPUT[0], 0) + OUTPUT,
                                 pixel(picture, 20, OUTPUT[1] // 2))

        wait_for("the second output to show the cover", second_output_covered, 5)
        program.press("a")
        wait_for("a key on the cover to type", lambda: len(program.typed_text()) == 3, 5)
        press_binding()
        # D, with the Super modifier held, types.
        wait_for("the binding's key to type", lambda: len(program.typed_text()) == 4, 5)
        time.sleep(0.3)
        if binding_fired():
            raise Failure("sway's binding fired while the cover had the keyboard")

        pointer.click(OUTPUT[0] + 600, 300)
        wait_for("a click on the second output to type",
                 lambda: len(program.typed_text()) == 5, 5)
        program.check_running()

        program.press(*"unlock")
        wait_for("the cover to go", lambda: not sway_covers(program, wid), 5)
        press_binding()
        wait_for("sway's binding to fire after the unlock", binding_fired, 5)
    finally:
        program.close()
        pointer.close()


@case
def screenshot(binary, sound):
    program = Program(binary, sound)
    try:
        wid = lock_x11(program)
        wait_for("a cover", lambda: x11_layout(program, wid)[0], 5)
        program.press(*"asdfghj")
        wait_for("nine characters", lambda: len(program.typed_text()) == 9, 5)
        time.sleep(0.5)
        pomu_e2e.screenshot_of_screen("locked-two-screens.png")
    finally:
        program.close()


@case
def wayland_screenshot(binary, sound):
    pointer = VirtualPointer(2 * OUTPUT[0], OUTPUT[1])
    program = pomu_wayland.WaylandProgram(binary, sound)
    try:
        wid = lock_wayland(program)
        wait_for("a cover", lambda: sway_covers(program, wid), 5)
        program.press(*"asdfghj")
        wait_for("nine characters", lambda: len(program.typed_text()) == 9, 5)
        # Sway repaints the second output once the pointer has been there.
        pointer.move(OUTPUT[0] + 500, 400)
        pointer.move(OUTPUT[0] + 510, 400)
        time.sleep(0.5)
        pomu_wayland.run("grim", os.path.join(pomu_e2e.screenshot_folder(),
                                              "locked-two-screens-wayland.png"))
    finally:
        program.close()
        pointer.close()


def main():
    name, (binary, sound) = case_arguments(CASES, "program", "sound.wav")
    if name.startswith("wayland"):
        helpers = [functools.partial(TwoOutputs, pomu_e2e.CASE_SECONDS),
                   start_accessibility_bus]
    else:
        helpers = [start_wide_display, Openbox, start_accessibility_bus]
    run_case(name, lambda: CASES[name](binary, sound), helpers, pomu_e2e.CASE_SECONDS)


if __name__ == "__main__":
    main()
