#!/usr/bin/python3
"""Real-window checks of the locked board on a 1920 x 1080 Xvfb under openbox (which gives the
locked window the whole screen), with real key events: the big character it shows for each key,
its pages, and the name as it shows before and after a lock.

    dbus-run-session -- /usr/bin/python3 pomu_bigchar.py <case> <program> <sound.wav>

Screenshots of the whole screen are read every few pixels: a pixel is "in colour" when its
channels differ by much more than the board's pale yellow and the black text's smoothed edges
ever make them differ.

The cases "screenshot" and "screenshot_turned_page" check nothing: they write
locked-big-character.png and locked-turned-page.png into docs/screenshots, or into the folder
POMU_SCREENSHOTS names.
"""
import os
import subprocess
import time

import pomu_e2e  # also puts tests/support/ on the path
from harness import (Failure, case_arguments, run_case, start_accessibility_bus, start_x_server,
                     wait_for)
from pomu_e2e import TITLE, Program, read_ppm
from pomu_screens import Openbox

WIDTH, HEIGHT = 1920, 1080
# Above this row the baby's name shows in its own fuchsia; the typing area starts below it.
TITLE_BOTTOM = 180
# How far apart the pixels read are.
STEP = 4
# The most the black text's smoothed edges and the pale yellow make the channels differ (35);
# the palette's colours differ by 140 and more, and keep most of that while they fade.
COLOURED = 60

CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


def start_display():
    server = start_x_server(screen="%dx%dx24" % (WIDTH, HEIGHT))
    os.environ["DISPLAY"] = server.display
    return server


def screen():
    done = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                          capture_output=True, timeout=15)
    return read_ppm(done.stdout)


def coloured_box(picture, top=TITLE_BOTTOM):
    """(left, top, right, bottom, colour) around the pixels in colour below `top`, with the
    most frequent such colour, or None."""
    width, height, rgb = picture
    left = right = bottom = first = None
    counts = {}
    for y in range(top, height, STEP):
        row = 3 * y * width
        for x in range(0, width, STEP):
            i = row + 3 * x
            r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
            if max(r, g, b) - min(r, g, b) <= COLOURED:
                continue
            if first is None:
                first = y
            bottom = y
            left = x if left is None else min(left, x)
            right = x if right is None else max(right, x)
            counts[(r, g, b)] = counts.get((r, g, b), 0) + 1
    if first is None:
        return None
    return left, first, right, bottom, max(counts, key=counts.get)


def changed_box(before, after):
    """(left, top, right, bottom) around the pixels that differ, or None."""
    width, height, old = before
    new = after[2]
    rows = [y for y in range(height) if old[3 * y * width:3 * (y + 1) * width]
            != new[3 * y * width:3 * (y + 1) * width]]
    if not rows:
        return None
    columns = [x for x in range(width)
               if any(old[3 * (y * width + x):3 * (y * width + x) + 3]
                      != new[3 * (y * width + x):3 * (y * width + x) + 3] for y in rows)]
    return columns[0], rows[0], columns[-1], rows[-1]


def start_locked(binary, sound, settings=None):
    """The program started locked, full screen, with `settings` (pomupochi.ini's [General]
    lines) in its folder; the screen once it has settled."""
    files = {"pomupochi.ini": ("[General]\n" + settings).encode()} if settings else {}
    program = Program(binary, sound, env={"POMUPOCHI_LOCKED": "1"}, files=files)
    wid = program.window_named(TITLE)
    wait_for("the window full screen",
             lambda: pomu_e2e.xdotool("getwindowgeometry", wid).find(
                 "%dx%d" % (WIDTH, HEIGHT)) >= 0, 10)
    return program, still_screen(apart=0.3)


def still_screen(seconds=5, apart=0.1):
    """The screen once two pictures `apart` seconds apart are the same."""
    last = screen()

    def still():
        nonlocal last
        time.sleep(apart)
        now = screen()
        same = now == last
        last = now
        return same

    wait_for("the screen to stay still", still, seconds, step=0)
    return last


def press_and_wait(program, count, key="a"):
    before = len(program.typed_text())
    program.press(key)
    wait_for("the key to type", lambda: len(program.typed_text()) == before + 1, 5)
    return count + 1


def check_big(picture, what):
    box = coloured_box(picture)
    if box is None:
        raise Failure("%s: nothing in colour on the screen" % what)
    left, top, right, bottom, colour = box
    if bottom - top < 0.4 * HEIGHT:
        raise Failure("%s: the character in colour is %d px high, less than 40 %% of %d"
                      % (what, bottom - top, HEIGHT))
    middle = (left + right) / 2
    if abs(middle - WIDTH / 2) > WIDTH / 10:
        raise Failure("%s: the character is centred at x = %d" % (what, middle))
    return colour


def check_settled(program, before, typed):
    """Nothing but the small typed characters changed since `before`, nothing is in colour
    below the name, and the screen stays still."""
    after = still_screen(apart=0.3)
    wait_for("the typed text", lambda: len(program.typed_text()) == typed, 5)
    box = coloured_box(after)
    if box is not None:
        raise Failure("in colour after the keys: %s" % (box,))
    changed = changed_box(before, after)
    if changed is None:
        raise Failure("the typed character does not show")
    left, top, right, bottom = changed
    # The typed text's first line, three times 19 px high while locked.
    if top < TITLE_BOTTOM or bottom - top > 120:
        raise Failure("more than the typed text changed: %s" % (changed,))
    return after


@case
def key_shows_big_character(binary, sound):
    """Just after a key, the screen shows a character in colour at least 40 % of the screen
    high, in the middle; a second key shows one in another colour. Once the keys stop, within
    a second only the small typed characters are new, and the screen stays still."""
    program, before = start_locked(binary, sound)
    try:
        program.press("a")
        first = check_big(screen(), "the first key")
        time.sleep(0.1)
        program.press("b")
        second = check_big(screen(), "the second key")
        if first == second:
            raise Failure("two keys in a row show the same colour %s" % (first,))
        time.sleep(1.0)
        after = screen()
        if coloured_box(after) is not None:
            raise Failure("one second after the last key something is still in colour: %s"
                          % (coloured_box(after),))
        check_settled(program, before, 2)
    finally:
        program.close()


@case
def mashed_keys_leave_nothing(binary, sound):
    """200 keys mashed at about 30 a second: every key types, and once they stop nothing but
    the small typed text is left."""
    program, before = start_locked(binary, sound)
    try:
        keys = ["a", "s", "d", "f", "j", "k", "l", "g", "h"] * 23
        pomu_e2e.xdotool("key", "--delay", "30", *keys[:200])
        wait_for("200 typed characters", lambda: len(program.typed_text()) == 200, 20)
        program.check_running()
        time.sleep(1.0)
        after = still_screen(apart=0.3)
        if coloured_box(after) is not None:
            raise Failure("a glyph in colour is left: %s" % (coloured_box(after),))
    finally:
        program.close()


@case
def item_off_shows_nothing_big(binary, sound):
    """With おおきなもじ off (as pomupochi.ini keeps it), a locked key changes only the small
    typed character, as before the big character existed."""
    program, before = start_locked(binary, sound, "bigCharacter=false\n")
    try:
        program.press("a")
        picture = screen()
        if coloured_box(picture) is not None:
            raise Failure("something in colour with the item off: %s" % (coloured_box(picture),))
        check_settled(program, before, 1)
    finally:
        program.close()


@case
def unlocked_key_changes_only_text(binary, sound):
    """Without the lock a key changes only the typed text, at once."""
    program = Program(binary, sound)
    try:
        wid = program.window_named(TITLE)
        pomu_e2e.xdotool("windowfocus", "--sync", wid)
        # A slow build may still be painting the window it has just mapped.
        shots = [program.screenshot(wid)]

        def window_still():
            time.sleep(0.3)
            shots.append(program.screenshot(wid))
            return shots[-1] == shots[-2]

        wait_for("the window to stay still", window_still, 10, step=0)
        before = shots[-1]
        program.keys(wid, "a")
        wait_for("the key to type", lambda: len(program.typed_text()) == 1, 5)
        time.sleep(0.05)
        after = program.screenshot(wid)
        changed = changed_box(before, after)
        # The window's typing area starts 64 px below the board's top, its text is 19 px.
        if changed is None or changed[3] - changed[1] > 40 or changed[2] - changed[0] > 40:
            raise Failure("a key changed %s of the unlocked window" % (changed,))
        time.sleep(0.6)
        if program.screenshot(wid) != after:
            raise Failure("the unlocked window kept changing after the key")
    finally:
        program.close()


def type_batches(program, batches, keys=60):
    """Types `batches` batches of `keys` keys; yields the screen after each, once it is still."""
    letters = "asdfghjkl"
    typed = len(program.typed_text())
    for _ in range(batches):
        pomu_e2e.xdotool("key", "--delay", "8", *(letters[i % len(letters)] for i in range(keys)))
        typed += keys
        wait_for("%d typed characters" % typed, lambda: len(program.typed_text()) == typed, 10)
        yield still_screen()


@case
def locked_board_turns_pages(binary, sound):
    """1,200 keys on the locked board (big character off): every batch of 60 changes the typing
    area, long after the first page is full, and the program keeps up."""
    program, before = start_locked(binary, sound, "bigCharacter=false\n")
    try:
        last = before
        for batch, picture in enumerate(type_batches(program, 20)):
            changed = changed_box(last, picture)
            if changed is None or changed[1] < TITLE_BOTTOM:
                raise Failure("batch %d (%d keys) changed %s of the screen"
                              % (batch + 1, 60 * (batch + 1), changed))
            last = picture
        program.check_running()
    finally:
        program.close()


def title_place(program):
    """(x, y, width, height) of the title label on the screen."""
    import pyatspi

    return tuple(program.title_label().queryComponent().getExtents(pyatspi.DESKTOP_COORDS))


def title_band(picture, place):
    """The rows of the title label, across the whole screen."""
    _, y, _, height = place
    return picture[2][3 * WIDTH * y:3 * WIDTH * (y + height)]


def name_ink(picture, place):
    """(left, right) of the name's fuchsia in the title label's rows."""
    band = title_band(picture, place)
    columns = [i // 3 % WIDTH for i in range(0, len(band), 3)
               if band[i] - band[i + 1] > 60 and band[i + 2] - band[i + 1] > 60]
    if not columns:
        raise Failure("no name in the title's rows")
    return min(columns), max(columns)


def started_with_name(binary, sound, name):
    program = Program(binary, sound, files={"text1.txt": name.encode("cp932")})
    wid = program.window_named(TITLE)
    wait_for("the title", lambda: program.title_label().name == name + pomu_e2e.SUFFIX, 5)
    return program, wid


@case
def long_name_whole_then_after_unlock(binary, sound):
    """A name longer than the title's place in the form shows whole: one more character makes
    its ink wider, and the ink ends inside the label. After a lock (full screen, the name three
    times as large) and an unlock, the title's rows are exactly what they were."""
    shorter, _ = started_with_name(binary, sound, "やまもとゆいちゃ")
    try:
        short_left, short_right = name_ink(still_screen(), title_place(shorter))
    finally:
        shorter.close()
    program, wid = started_with_name(binary, sound, "やまもとゆいちゃん")
    try:
        place = title_place(program)
        before = still_screen()
        left, right = name_ink(before, place)
        if right - left < short_right - short_left + 10:
            raise Failure("one more character made the name %d px wide, from %d: cut off"
                          % (right - left, short_right - short_left))
        if right >= place[0] + place[2] - 1:
            raise Failure("the name's ink reaches the label's edge (%d, label %s)" % (right, place))
        program.keys(wid, "alt+s")
        program.wait_menu("設定（S）")
        program.press("l")
        wait_for("the window full screen",
                 lambda: pomu_e2e.xdotool("getwindowgeometry", wid).find(
                     "%dx%d" % (WIDTH, HEIGHT)) >= 0, 10)
        wait_for("the name grown", lambda: title_place(program)[3] > 2 * place[3], 5)
        program.press(*"unlock")
        wait_for("the title back in its place", lambda: title_place(program) == place, 5)
        after = still_screen()
        if title_band(after, place) != title_band(before, place):
            raise Failure("after the unlock the title's rows differ: the name's ink is at %s, "
                          "was %s" % (name_ink(after, place), (left, right)))
    finally:
        program.close()


@case
def screenshot_turned_page(binary, sound):
    program, _ = start_locked(binary, sound, "bigCharacter=false\n")
    try:
        for _ in type_batches(program, 9):
            pass
        pomu_e2e.screenshot_of_screen("locked-turned-page.png")
    finally:
        program.close()


@case
def screenshot(binary, sound):
    program, _ = start_locked(binary, sound)
    try:
        program.press(*"asdfgh")
        time.sleep(1.2)
        program.press("j")
        time.sleep(0.15)
        pomu_e2e.screenshot_of_screen("locked-big-character.png")
    finally:
        program.close()


def main():
    name, (binary, sound) = case_arguments(CASES, "program", "sound.wav")
    run_case(name, lambda: CASES[name](binary, sound),
             [start_display, Openbox, start_accessibility_bus], pomu_e2e.CASE_SECONDS)


if __name__ == "__main__":
    main()
