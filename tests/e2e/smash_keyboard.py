"""A Japanese 109-key keyboard and the smashes a baby's palm or fist makes on it.

Standard library only: the smash test imports it, and the exit-gesture check runs it without
any window. The same seed always gives the same smashes.
"""
import math
import random

# Each row's keys as (left edge, width, X key code, key name). Rows run from the function row
# (0) to the space-bar row (5); positions are in key widths. The X key codes are those of the
# evdev keyboard with the "jp106" model and "jp" layout (Linux input code + 8); the names are
# the keys' own keysyms without any modifier, as a virtual keyboard on Wayland presses them.
# The key left of 1 is 半角/全角; the key left of BackSpace (¥) and the one left of the right
# Shift (ろ) both give backslash on X: on Wayland the first one is pressed as "yen".
_ROWS = [
    (0, [(0, 1, 9, "Escape"), (2, 1, 67, "F1"), (3, 1, 68, "F2"), (4, 1, 69, "F3"),
         (5, 1, 70, "F4"), (6.5, 1, 71, "F5"), (7.5, 1, 72, "F6"), (8.5, 1, 73, "F7"),
         (9.5, 1, 74, "F8"), (11, 1, 75, "F9"), (12, 1, 76, "F10"), (13, 1, 95, "F11"),
         (14, 1, 96, "F12"), (15.25, 1, 107, "Print"), (16.25, 1, 78, "Scroll_Lock"),
         (17.25, 1, 127, "Pause")]),
    (1, [(0, 1, 49, "Zenkaku_Hankaku")]
     + [(1 + i, 1, 10 + i, c) for i, c in enumerate("1234567890")]
     + [(11, 1, 20, "minus"), (12, 1, 21, "asciicircum"), (13, 1, 132, "yen"),
        (14, 1, 22, "BackSpace"), (15.25, 1, 118, "Insert"), (16.25, 1, 110, "Home"),
        (17.25, 1, 112, "Prior"), (18.5, 1, 77, "Num_Lock"), (19.5, 1, 106, "KP_Divide"),
        (20.5, 1, 63, "KP_Multiply"), (21.5, 1, 82, "KP_Subtract")]),
    (2, [(0, 1.5, 23, "Tab")]
     + [(1.5 + i, 1, 24 + i, c) for i, c in enumerate("qwertyuiop")]
     + [(11.5, 1, 34, "at"), (12.5, 1, 35, "bracketleft"), (13.5, 1.5, 36, "Return"),
        (15.25, 1, 119, "Delete"), (16.25, 1, 115, "End"), (17.25, 1, 117, "Next"),
        (18.5, 1, 79, "KP_7"), (19.5, 1, 80, "KP_8"), (20.5, 1, 81, "KP_9"),
        (21.5, 1, 86, "KP_Add")]),
    (3, [(0, 1.75, 66, "Caps_Lock")]
     + [(1.75 + i, 1, 38 + i, c) for i, c in enumerate("asdfghjkl")]
     + [(10.75, 1, 47, "semicolon"), (11.75, 1, 48, "colon"), (12.75, 1, 51, "bracketright"),
        (18.5, 1, 83, "KP_4"), (19.5, 1, 84, "KP_5"), (20.5, 1, 85, "KP_6")]),
    (4, [(0, 2.25, 50, "Shift_L")]
     + [(2.25 + i, 1, 52 + i, c) for i, c in enumerate("zxcvbnm")]
     + [(9.25, 1, 59, "comma"), (10.25, 1, 60, "period"), (11.25, 1, 61, "slash"),
        (12.25, 1, 97, "backslash"), (13.25, 1.75, 62, "Shift_R"), (16.25, 1, 111, "Up"),
        (18.5, 1, 87, "KP_1"), (19.5, 1, 88, "KP_2"), (20.5, 1, 89, "KP_3"),
        (21.5, 1, 104, "KP_Enter")]),
    (5, [(0, 1.25, 37, "Control_L"), (1.25, 1.25, 133, "Super_L"), (2.5, 1.25, 64, "Alt_L"),
         (3.75, 1, 102, "Muhenkan"), (4.75, 3.25, 65, "space"), (8, 1, 100, "Henkan"),
         (9, 1, 101, "Hiragana_Katakana"), (10, 1.25, 108, "Alt_R"), (11.25, 1.25, 134, "Super_R"),
         (12.5, 1.25, 135, "Menu"), (13.75, 1.25, 105, "Control_R"), (15.25, 1, 113, "Left"),
         (16.25, 1, 116, "Down"), (17.25, 1, 114, "Right"), (18.5, 2, 90, "KP_0"),
         (20.5, 1, 91, "KP_Decimal")]),
]


class Key:
    def __init__(self, row, left, width, code, name):
        self.row, self.left, self.width, self.code, self.name = row, left, width, code, name

    def __repr__(self):
        return self.name


KEYS = [Key(row, *key) for row, keys in _ROWS for key in keys]
KEY = {key.name: key for key in KEYS}

# Keys whose press changes which modifiers later keys are pressed with.
MODIFIERS = {"Shift_L": "shift", "Shift_R": "shift", "Control_L": "ctrl", "Control_R": "ctrl",
             "Alt_L": "alt", "Alt_R": "alt", "Super_L": "logo", "Super_R": "logo"}


def _touching(a, b):
    """Keys a hand can cover together: on the same row side by side, or on neighbouring rows
    overlapping or nearly so. Wide keys (Shift, space, Return) touch everything along them."""
    if a is b:
        return False
    rows_apart = abs(a.row - b.row)
    if rows_apart > 1:
        return False
    gap = max(a.left, b.left) - min(a.left + a.width, b.left + b.width)
    return gap <= (0.3 if rows_apart == 0 else 0.5)


NEIGHBOURS = {key.name: [other for other in KEYS if _touching(key, other)] for key in KEYS}

# How many keys one smash presses: mostly one to three, sometimes four.
SIZES = (1, 2, 3, 4)
SIZE_WEIGHTS = (3, 4, 3, 2)


class Smash:
    """Keys pressed in `downs` order with `gaps` seconds before each further press, all held
    `hold` seconds after the last press, then released in `ups` order."""

    def __init__(self, downs, gaps, hold, ups):
        self.downs, self.gaps, self.hold, self.ups = downs, gaps, hold, ups

    def __repr__(self):
        return "+".join(k.name for k in self.downs)


def smash(rng):
    """One smash: a key anywhere, grown into a clump of touching keys."""
    clump = [rng.choice(KEYS)]
    size = rng.choices(SIZES, SIZE_WEIGHTS)[0]
    while len(clump) < size:
        candidates = [n for k in clump for n in NEIGHBOURS[k.name] if n not in clump]
        if not candidates:
            break
        clump.append(rng.choice(candidates))
    downs = clump[:]
    rng.shuffle(downs)
    ups = clump[:]
    rng.shuffle(ups)
    # A palm lands within a few hundredths of a second and stays down briefly: well under
    # the usual key-repeat delay of half a second or more.
    gaps = [rng.uniform(0, 0.03) for _ in downs[1:]]
    hold = rng.uniform(0.04, 0.2)
    return Smash(downs, gaps, hold, ups)


def smashes(seed, count):
    rng = random.Random(seed)
    return [smash(rng) for _ in range(count)]


def key_downs(sequence):
    """Every key-down of a list of smashes, in order, as key names."""
    return [key.name for s in sequence for key in s.downs]


def median(values):
    values = sorted(values)
    if not values:
        return math.nan
    middle = len(values) // 2
    return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2
