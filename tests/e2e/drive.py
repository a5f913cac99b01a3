#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end runs of the built sinegraph program in a real X server.

    drive.py [--patience FACTOR] [--into FOLDER] SCENARIO PROGRAM [RENDER] [-- WRAPPER...]

SCENARIO is one of
  draw-and-save  Graf > Novy with A = 3, B = 1, "-3*pi" to "3*Pi" and Ok,
                 Graf > Ulozit with a path typed into the file dialog, then
                 Graf > Konec; the saved file must equal what RENDER writes
                 for the curve 3,1,-3pi,3pi.
  quit-at-once   Graf > Konec right after start-up.
  keys-only      Two curves, a save and Konec with the keyboard alone: Alt+G
                 or F10 and the entries' access keys, the lists chosen by typing and
                 with the arrow keys, Tab to Ok and Space, the file name typed
                 and Enter; the saved file must equal what RENDER writes for
                 the curves -2,3,0,2pi and 1,-2,-pi,3pi.
  menu-keys      The menu by keys: a plain G opens nothing, at start-up and
                 after Alt+G, Esc, Esc and after F10, F10 (F10 closes the
                 open menu); F10 and Enter start Novy; Cancel, Konec.
  zero-height    The window resized by the X server until only its menu bar
                 is left, then Novy 3, 1, -3*pi, 3*Pi and a save: the picture
                 area has no height, so the whole curve lies on row 0.
  missing-folder A save into a folder that does not exist, then Ulozit again
                 and Enter: the dialog offers the same path, which fails again,
                 and nothing is written below the working folder.
  window-hints   What the windows tell the X server: neither gives a position
                 of its own (Form2 at its first showing), and Form2 offers
                 resizing, minimise and maximise.
  dialog-place   Under a window manager (openbox): Form2's first showing is
                 placed by the window manager; moved to (202,187) and made
                 larger, cancelled and shown again, it comes back where it
                 was left, at the size it was left.
  save-at-once   Ulozit right after start-up; the picture must be the white
                 surface with its axes at the size the screen's dpi gives
                 (--dpi, default 96): 862x454 at 96, 1061x559 at 120.
  error-box-scaled
                 A save into a folder that is not there, at the dpi given
                 (--dpi, --by) and again at 96: the error box and its icon
                 must be the box of 96 dpi scaled by the design's text
                 height (twice as large at 192 dpi), within a few pixels.
  killed-save-over-hard-link
                 A curve, then Ulozit over a larger old file that has a second
                 hard link, the program killed at its 12th write into that
                 folder (the library SINEGRAPH_KILL_AT_WRITE_LIBRARY names is
                 preloaded); both names must still hold the old file, whole,
                 and nothing else may be left.
  screenshot     The pictures of the documentation: the dialog as it first
                 opens (dialog.png), then four curves typed in and the main
                 window at the end (screenshot.png), both into the --into
                 FOLDER (default: the current one). Needs no RENDER.

Every step uses real key and mouse events (xdotool). The program runs with a
fresh, empty HOME that must be left exactly as it was, with XDG_RUNTIME_DIR
unset and TMPDIR an empty folder that it must leave empty, and must exit
with 0.
With --dpi N the program runs as on a screen of N dpi, set --by one of
  font-dpi        QT_FONT_DPI=N (the default);
  xft             the X resource Xft.dpi at N, as a desktop sets it;
  scale-factor    QT_SCALE_FACTOR=N/96 over Xft.dpi at 96;
  screen-factors  QT_SCREEN_SCALE_FACTORS=N/96 over Xft.dpi at 96.
With a WRAPPER the program runs under it (WRAPPER... PROGRAM), for instance
under valgrind, and every wait is FACTOR times as long (default 1).
The script starts itself again inside its own X server (tests/support/in-xvfb.sh).
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import known_values  # noqa: E402  (the tables shared with the C++ tests)
from children import CHILD_SECONDS, Scratch  # noqa: E402

INSIDE_X = "SINEGRAPH_E2E_IN_X"
IN_XVFB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "in-xvfb.sh")
WAIT_SECONDS = 30  # times --patience


class Failure(Exception):
    pass


def wait_until(condition, failure=None, run=None, interval=0.1):
    """Asks condition() every interval seconds until it gives a true value,
    and returns that value. Past WAIT_SECONDS it raises Failure(failure), or
    without a failure to tell returns the last value. With a run, its program
    must not end meanwhile."""
    deadline = time.monotonic() + WAIT_SECONDS
    while True:
        if run:
            run.check_running()
        value = condition()
        if value or time.monotonic() > deadline:
            break
        time.sleep(interval)
    if not value and failure is not None:
        raise Failure(failure)
    return value


def tabs(from_control, to_control):
    """The Tab presses that move the focus from one of Form2's controls to
    another. Tab walks them from A (focused at the first showing): A, B, dm,
    hm, Ok, Cancel, as the known values tell."""
    order = known_values.dialog_tab_order()
    steps = (order.index(to_control) - order.index(from_control)) % len(order)
    return ["Tab"] * steps


def xdotool(*args, check=True):
    result = subprocess.run(["xdotool", *args], stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, timeout=WAIT_SECONDS)
    if check and result.returncode != 0:
        raise Failure(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
    return result


class Run:
    def __init__(self, program, work, wrapper=(), dpi_env=None, extra_env=None):
        self.home = os.path.join(work, "home")
        os.mkdir(self.home)
        self.home_before = snapshot(self.home)
        env = {k: v for k, v in os.environ.items()
               if k not in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME")}
        env["HOME"] = self.home
        # As on a machine without a login session: no runtime folder is set,
        # and none may be made in the temporary folder (Qt's own fallback).
        self.tmp = os.path.join(work, "tmp")
        os.mkdir(self.tmp)
        env.pop("XDG_RUNTIME_DIR", None)
        env["TMPDIR"] = self.tmp
        env.update(dpi_env or {})
        env.update(extra_env or {})
        self.stderr = open(os.path.join(work, "program.stderr"), "w+")
        self.process = subprocess.Popen([*wrapper, program], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                        stdout=self.stderr, stderr=self.stderr)

    def visible_windows(self, name):
        # An anchored name, so that "Form1" does not find "Form10".
        result = xdotool("search", "--onlyvisible", "--name", f"^{name}$", check=False)
        return result.stdout.split()

    def wait_window(self, name):
        windows = wait_until(lambda: self.visible_windows(name),
                             f'no window "{name}" appeared within {WAIT_SECONDS} s', run=self)
        return windows[0]

    def wait_gone(self, name):
        wait_until(lambda: not self.visible_windows(name), f'window "{name}" stayed open for {WAIT_SECONDS} s',
                   run=self)

    def check_running(self):
        if self.process.poll() is not None:
            raise Failure(f"the program ended early with status {self.process.returncode}")

    def focus(self, window):
        # Xvfb runs no window manager: the input focus is set directly.
        xdotool("windowfocus", "--sync", window)

    def program_windows(self):
        result = xdotool("search", "--onlyvisible", "--class", "^sinegraph$", check=False)
        return set(result.stdout.split())

    def open_graf_entry(self, main_window, key, opener="alt+g"):
        """Opens Graf with the opener (Alt+G, or F10) and picks the entry by key."""
        self.focus(main_window)
        before = self.program_windows()
        xdotool("key", opener)
        # The popup menu is a window of the program's class with no title.
        wait_until(lambda: self.program_windows() - before, f"{opener} opened no menu within {WAIT_SECONDS} s",
                   run=self, interval=0.05)
        xdotool("key", key)

    def click(self, window, x, y):
        geometry = xdotool("getwindowgeometry", "--shell", window).stdout
        values = dict(line.split("=", 1) for line in geometry.split())
        xdotool("mousemove", "--sync", str(int(values["X"]) + x), str(int(values["Y"]) + y))
        xdotool("click", "1")

    def finish(self):
        try:
            status = self.process.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure(f"the program did not end within {WAIT_SECONDS} s of Konec")
        if status != 0:
            raise Failure(f"the program ended with status {status}, expected 0"
                          + (" (99: valgrind found errors, see its report)" if status == 99 else ""))
        after = snapshot(self.home)
        if after != self.home_before:
            added = sorted(set(after) - set(self.home_before))
            raise Failure(f"the run changed HOME: {added or 'contents changed'}")
        if os.listdir(self.tmp):
            raise Failure(f"the run left files in TMPDIR: {sorted(os.listdir(self.tmp))}")
        self.stderr.seek(0)
        warning = next((line for line in self.stderr if "XDG_RUNTIME_DIR" in line or "runtime directory" in line), None)
        if warning:
            raise Failure(f"the program warned about a runtime folder: {warning.strip()}")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr.seek(0)
        output = self.stderr.read().strip()
        self.stderr.close()
        return output


def snapshot(folder):
    """Every path below folder with its kind, size and modification time."""
    entries = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            info = os.lstat(path)
            entries[os.path.relpath(path, folder)] = (info.st_mode, info.st_size, info.st_mtime_ns)
    return entries


def type_curve(run, main_window, texts, shown=None):
    """Novy, then A, B, dm and hm typed in turn, each left with Tab, which
    leaves the focus on Ok; returns the dialog. The first showing starts on
    A; for a later one shown(dialog) brings the focus there first."""
    run.open_graf_entry(main_window, "n")
    dialog = run.wait_window("Form2")
    run.focus(dialog)
    if shown:
        shown(dialog)
    for text in texts:
        xdotool("type", "--delay", "30", "--", text)
        xdotool("key", "Tab")
    return dialog


def draw_and_save(run, render, work):
    main_window = run.wait_window("Form1")

    dialog = type_curve(run, main_window, ("3", "1", "-3*pi", "3*Pi"))
    run.click(dialog, 200 + 75 // 2, 8 + 25 // 2)  # Ok
    run.wait_gone("Form2")

    picture = os.path.join(work, "out", "graf.bmp")
    os.mkdir(os.path.dirname(picture))
    run.open_graf_entry(main_window, "u")
    save_dialog = run.wait_window("Save As")
    run.focus(save_dialog)
    xdotool("type", "--delay", "10", "--", picture)
    xdotool("key", "Return")
    run.wait_gone("Save As")

    expected_bytes = render_picture(render, work, ["3,1,-3pi,3pi"])
    wait_for_size(picture, len(expected_bytes))
    run.open_graf_entry(main_window, "k")
    run.finish()
    check_picture(picture, expected_bytes)


def render_picture(render, work, curves):
    """The bytes sinegraph-render writes for the curves."""
    expected = os.path.join(work, "expected.bmp")
    subprocess.run([render, "--output", expected, *curves], check=True, stdin=subprocess.DEVNULL, timeout=CHILD_SECONDS)
    return read(expected)


def wait_for_size(path, size):
    """Waits, for as long as a wait lasts, until the file has at least size
    bytes; what it then holds is for the caller to judge."""
    wait_until(lambda: os.path.exists(path) and os.path.getsize(path) >= size)


def check_picture(picture, expected_bytes):
    """The saved picture holds exactly the expected bytes and is alone in its folder."""
    if not os.path.exists(picture):
        raise Failure(f"no picture was saved at {picture}")
    saved = read(picture)
    if saved != expected_bytes:
        first = next((i for i, (a, b) in enumerate(zip(saved, expected_bytes)) if a != b),
                     min(len(saved), len(expected_bytes)))
        raise Failure(f"the saved picture differs from sinegraph-render's: {len(saved)} bytes against "
                      f"{len(expected_bytes)}, first difference at byte {first}")
    folder = os.path.dirname(picture)
    if sorted(os.listdir(folder)) != [os.path.basename(picture)]:
        raise Failure(f"unexpected files beside the picture: {os.listdir(folder)}")


def quit_at_once(run, render, work):
    main_window = run.wait_window("Form1")
    run.open_graf_entry(main_window, "k")
    run.finish()
    written = sorted(set(os.listdir(work)) - {"home", "tmp", "program.stderr"})
    if written:
        raise Failure(f"files were written: {written}")


def keys_only(run, render, work):
    main_window = run.wait_window("Form1")

    # Xvfb runs no window manager, so each new window is given the input
    # focus here, as a window manager would; everything else is keys.
    run.open_graf_entry(main_window, "n")
    run.focus(run.wait_window("Form2"))
    # The first showing starts on A; Tab walks A, B, dm, hm, Ok, Cancel.
    # A = -2 typed; B = 3 with Down from no selection, 7 presses to the last
    # item; "0" typed; "2*PI" two Downs from no selection; Ok with Space.
    xdotool("type", "--delay", "30", "--", "-2")
    xdotool("key", "--delay", "30", "Tab", *["Down"] * 7, "Tab")
    xdotool("type", "--delay", "30", "--", "0")
    xdotool("key", "--delay", "30", "Tab", "Down", "Down", *tabs("hm", "Button1"), "space")
    run.wait_gone("Form2")

    # Shown again (Graf opened with F10 this time), the dialog keeps its
    # choices and its focus on Ok, where Space left it. Tabs round to A: "1"
    # typed over the selected text; B from 3 up five items to -2; dm from "0"
    # up one to "-Pi"; hm from "2*PI" down one to "3*Pi"; Tab to Ok and Space.
    run.open_graf_entry(main_window, "n", opener="F10")
    run.focus(run.wait_window("Form2"))
    xdotool("key", "--delay", "30", *tabs("Button1", "A"))
    xdotool("type", "--delay", "30", "--", "1")
    xdotool("key", "--delay", "30", "Tab", *["Up"] * 5, "Tab", "Up", "Tab", "Down", "Tab", "space")
    run.wait_gone("Form2")

    picture = os.path.join(work, "out", "keys.bmp")
    os.mkdir(os.path.dirname(picture))
    run.open_graf_entry(main_window, "u")
    run.focus(run.wait_window("Save As"))
    xdotool("type", "--delay", "10", "--", picture)
    xdotool("key", "Return")
    run.wait_gone("Save As")

    expected_bytes = render_picture(render, work, ["-2,3,0,2pi", "1,-2,-pi,3pi"])
    wait_for_size(picture, len(expected_bytes))
    run.open_graf_entry(main_window, "k")
    run.finish()
    check_picture(picture, expected_bytes)


def menu_keys(run, render, work):
    main_window = run.wait_window("Form1")
    run.focus(main_window)
    before = run.program_windows()

    def wait_menu(shown, after):
        wait_until(lambda: bool(run.program_windows() - before) == shown,
                   f"the menu was {'not ' if shown else ''}open {WAIT_SECONDS} s after {after}", run=run, interval=0.05)

    def plain_g_opens_nothing(after):
        xdotool("key", "g")
        time.sleep(0.5)
        if run.program_windows() - before:
            raise Failure(f"a plain G opened the menu after {after}")

    plain_g_opens_nothing("start-up")
    xdotool("key", "alt+g")
    wait_menu(True, "Alt+G")
    xdotool("key", "--delay", "50", "Escape", "Escape")
    wait_menu(False, "Alt+G, Esc, Esc")
    plain_g_opens_nothing("Alt+G, Esc, Esc")
    xdotool("key", "F10")
    wait_menu(True, "F10")
    xdotool("key", "F10")
    wait_menu(False, "F10, F10")
    plain_g_opens_nothing("F10, F10")
    # F10 highlights Novy: Enter starts it.
    xdotool("key", "F10")
    wait_menu(True, "F10")
    xdotool("key", "Return")
    dialog = run.wait_window("Form2")
    run.focus(dialog)
    xdotool("key", "--delay", "30", *tabs("A", "Button2"), "space")
    run.wait_gone("Form2")
    run.open_graf_entry(main_window, "k")
    run.finish()


def zero_height(run, render, work):
    main_window = run.wait_window("Form1")
    # Lower than any menu bar: nothing is left of the window but (part of)
    # its menu bar. Xvfb runs no window manager, so the size is taken as given.
    xdotool("windowsize", "--sync", main_window, "862", "8")
    wait_for_geometry(main_window, 862, 8)

    type_curve(run, main_window, ("3", "1", "-3*pi", "3*Pi"))
    xdotool("key", "Return")  # on Ok
    run.wait_gone("Form2")

    picture = save_picture(run, main_window, work, "flat.bmp")
    axes = render_picture(render, work, [])
    # The axes, and the curve's points all on row 0 from column 0 to 860:
    # column 861 holds the last point, which ends a line and is not painted.
    expected = bytearray(axes)
    row_size = 862 * 4
    top_row = 54 + 453 * row_size  # rows are stored bottom-up
    black = axes[top_row + 431 * 4:top_row + 432 * 4]  # the vertical axis
    for column in range(861):
        expected[top_row + column * 4:top_row + column * 4 + 4] = black
    wait_for_size(picture, len(expected))
    run.open_graf_entry(main_window, "k")
    run.finish()
    check_picture(picture, bytes(expected))


def wait_for_geometry(window, width, height):
    wait_until(lambda: window_geometry(window)[2:] == (width, height),
               f"the window did not take the size {width}x{height}")


def save_picture(run, main_window, work, name):
    """Ulozit with the picture's path typed into the dialog and Enter."""
    picture = os.path.join(work, "out", name)
    os.makedirs(os.path.dirname(picture), exist_ok=True)
    run.open_graf_entry(main_window, "u")
    run.focus(run.wait_window("Save As"))
    xdotool("type", "--delay", "10", "--", picture)
    xdotool("key", "Return")
    run.wait_gone("Save As")
    return picture


def missing_folder(run, render, work):
    missing = "/no/such/folder/x.bmp"
    if os.path.lexists("/no"):
        raise Failure("/no exists on this machine, so the path cannot be a missing folder")
    # The same path relative to the working folder does exist: a dialog that
    # turned the path into a relative one would save there.
    relative = os.path.join(work, missing.lstrip("/"))
    os.makedirs(os.path.dirname(relative))

    main_window = run.wait_window("Form1")
    run.open_graf_entry(main_window, "u")
    run.focus(run.wait_window("Save As"))
    xdotool("type", "--delay", "10", "--", missing)
    xdotool("key", "Return")
    run.wait_gone("Save As")
    close_error_box(run)

    # Offered again as it was chosen: Enter alone tries the same path.
    run.open_graf_entry(main_window, "u")
    run.focus(run.wait_window("Save As"))
    xdotool("key", "Return")
    run.wait_gone("Save As")
    if os.path.exists(relative):
        raise Failure(f"the second save wrote {relative}, not {missing}")
    close_error_box(run)

    run.open_graf_entry(main_window, "k")
    run.finish()
    if os.listdir(os.path.dirname(relative)):
        raise Failure(f"files were written below the working folder: {os.listdir(os.path.dirname(relative))}")


def close_error_box(run):
    """Waits for the error box, titled with the program's name, and closes it."""
    box = run.wait_window("sinegraph")
    run.focus(box)
    xdotool("key", "Return")
    run.wait_gone("sinegraph")


def error_box_figures(run, work):
    """A save into a folder that is not there; the error box's size and the
    width of its stop icon (its red), in device pixels."""
    main_window = run.wait_window("Form1")
    run.open_graf_entry(main_window, "u")
    run.focus(run.wait_window("Save As"))
    xdotool("type", "--delay", "5", "--", "/no/such/folder/with/a/longer/name/than/fits/on/one/line/graf.bmp")
    xdotool("key", "Return")
    run.wait_gone("Save As")
    box = run.wait_window("sinegraph")
    time.sleep(0.5)  # drawn
    _, _, width, height = window_geometry(box)
    shot = os.path.join(work, f"box-{width}x{height}.png")
    subprocess.run(["import", "-window", box, shot], check=True, stdin=subprocess.DEVNULL, timeout=WAIT_SECONDS)
    from PIL import Image
    with Image.open(shot) as picture:
        rgb = picture.convert("RGB")
        red = [x for x in range(rgb.width) for y in range(0, rgb.height, 2)
               if (lambda r, g, b: r > 170 and g < 100 and b < 100)(*rgb.getpixel((x, y)))]
    icon = max(red) - min(red) + 1 if red else 0
    run.focus(box)
    xdotool("key", "Return")
    run.wait_gone("sinegraph")
    run.open_graf_entry(main_window, "k")
    run.finish()
    return width, height, icon


def error_box_scaled(run, render, work, program, dpi, by):
    """The error box at the run's dpi is the box at 96 dpi, scaled: its
    size and its icon twice as large at 192 dpi, within a few pixels."""
    scaled = error_box_figures(run, work)
    reference_work = os.path.join(work, "at96")
    os.mkdir(reference_work)
    reference = Run(program, reference_work, dpi_env=dpi_settings(96, "xft"))
    try:
        at96 = error_box_figures(reference, reference_work)
    finally:
        reference.close()
    factor = TEXT_HEIGHT_AT_DPI[dpi] / TEXT_HEIGHT_AT_DPI[96]
    for what, got, base in zip(("width", "height", "icon"), scaled, at96):
        if abs(got - base * factor) > max(4, 0.04 * base * factor):
            raise Failure(f"at {dpi} dpi by {by} the error box is {scaled[0]}x{scaled[1]} with an icon "
                          f"{scaled[2]} px wide; at 96 dpi it is {at96[0]}x{at96[1]} with {at96[2]}, "
                          f"so its {what} should be about {base * factor:.0f}")


def xprop(window, *properties):
    result = subprocess.run(["xprop", "-id", window, *properties], stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=WAIT_SECONDS)
    if result.returncode != 0:
        raise Failure(f"xprop {' '.join(properties)} failed: {result.stderr.strip()}")
    return result.stdout


def check_no_position(window, name):
    """WM_NORMAL_HINTS names no position: the window manager places the window."""
    hints = xprop(window, "WM_NORMAL_HINTS")
    if "specified location" in hints:
        raise Failure(f"{name} gives a position of its own: {hints.strip()}")


# _MOTIF_WM_HINTS: flags, functions, decorations. The bits that matter here.
MWM_FUNC_ALL, MWM_FUNC_RESIZE, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE = 0x1, 0x2, 0x8, 0x10
MWM_DECOR_ALL, MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 0x1, 0x20, 0x40


def check_border_icons(window, name):
    """Resizing, minimise and maximise offered, as functions and as buttons."""
    text = xprop(window, "_MOTIF_WM_HINTS")
    if "=" not in text:
        return  # no hints: the window manager's defaults, which offer all
    flags, functions, decorations = (int(value, 16) for value in text.split("=", 1)[1].split(",")[:3])
    if flags & 0x1 and not functions & MWM_FUNC_ALL:
        for bit, what in ((MWM_FUNC_RESIZE, "resizing"), (MWM_FUNC_MINIMIZE, "minimise"),
                          (MWM_FUNC_MAXIMIZE, "maximise")):
            if not functions & bit:
                raise Failure(f"{name} offers no {what}: {text.strip()}")
    if flags & 0x2 and not decorations & MWM_DECOR_ALL:
        for bit, what in ((MWM_DECOR_MINIMIZE, "minimise"), (MWM_DECOR_MAXIMIZE, "maximise")):
            if not decorations & bit:
                raise Failure(f"{name} shows no {what} button: {text.strip()}")


def window_hints(run, render, work):
    main_window = run.wait_window("Form1")
    check_no_position(main_window, "Form1")
    check_border_icons(main_window, "Form1")

    run.open_graf_entry(main_window, "n")
    dialog = run.wait_window("Form2")
    check_no_position(dialog, "Form2")
    check_border_icons(dialog, "Form2")
    run.click(dialog, 200 + 75 // 2, 40 + 25 // 2)  # Cancel
    run.wait_gone("Form2")

    run.open_graf_entry(main_window, "k")
    run.finish()


def window_geometry(window):
    """The window's place and size as the X server reports them."""
    values = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", window).stdout.split())
    return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))


def wait_for_place(window, x, y, width, height):
    """Waits until the window manager has moved and sized the window so;
    gives the geometry it ends with."""
    wait_until(lambda: window_geometry(window) == (x, y, width, height))
    return window_geometry(window)


def dialog_place(run, render, work):
    main_window = run.wait_window("Form1")
    run.open_graf_entry(main_window, "n")
    dialog = run.wait_window("Form2")
    check_no_position(dialog, "Form2 at its first showing")

    # Where the user puts it, through the window manager.
    _, _, width, height = window_geometry(dialog)
    xdotool("windowsize", "--sync", dialog, str(width + 60), str(height + 40))
    xdotool("windowmove", "--sync", dialog, "202", "187")
    time.sleep(0.5)  # the window manager's configure events
    left = window_geometry(dialog)
    if left[2:] != (width + 60, height + 40):
        raise Failure(f"the window manager did not resize Form2: {left}")
    # Cancel by keys: the first showing starts on A.
    run.focus(dialog)
    xdotool("key", "--delay", "30", *tabs("A", "Button2"), "Return")
    run.wait_gone("Form2")

    run.open_graf_entry(main_window, "n")
    dialog = run.wait_window("Form2")
    shown_at = wait_for_place(dialog, *left)
    if shown_at != left:
        raise Failure(f"Form2 left at {left} (x, y, width, height) came back at {shown_at}")
    run.focus(dialog)
    xdotool("key", "Return")  # on Cancel, where the focus was left
    run.wait_gone("Form2")

    run.open_graf_entry(main_window, "k")
    run.finish()


class WindowManager:
    """openbox on the X server, with a home of its own so that nothing of it
    lands in the caller's, for the scenarios that need windows placed."""

    def __init__(self, work):
        self.home = os.path.join(work, "wm-home")
        os.mkdir(self.home)
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env["HOME"] = self.home
        self.process = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        started = wait_until(lambda: self.process.poll() is not None
                             or "window id" in xprop_root("_NET_SUPPORTING_WM_CHECK"))
        if not started or self.process.poll() is not None:
            raise Failure("the window manager did not start")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=WAIT_SECONDS)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def xprop_root(*properties):
    result = subprocess.run(["xprop", "-root", *properties], stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, timeout=WAIT_SECONDS)
    return result.stdout


# The picture area at start-up: the design's 862x454 times the design's text
# height at the dpi (13 at 96, 16 at 120, 20 at 144, 26 at 192) over 13.
PICTURE_AT_DPI = {96: (862, 454), 120: (1061, 559), 144: (1326, 698), 192: (1724, 908)}
TEXT_HEIGHT_AT_DPI = {96: 13, 120: 16, 144: 20, 192: 26}


def dpi_settings(dpi, by):
    """Sets the X server's Xft.dpi and gives the program's environment for a
    screen of dpi set by the given means."""
    xft = dpi if by == "xft" else 96
    subprocess.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                    f"Xft.dpi:\t{xft}\n"], check=True, stdin=subprocess.DEVNULL, timeout=WAIT_SECONDS)
    factor = f"{dpi / 96:g}"
    return {"font-dpi": {"QT_FONT_DPI": str(dpi)} if dpi != 96 else {},
            "xft": {},
            "scale-factor": {"QT_SCALE_FACTOR": factor},
            "screen-factors": {"QT_SCREEN_SCALE_FACTORS": factor}}[by]


def save_at_once(run, render, work, dpi):
    width, height = PICTURE_AT_DPI[dpi]
    main_window = run.wait_window("Form1")
    picture = save_picture(run, main_window, work, "first.bmp")
    expected = os.path.join(work, "expected.bmp")
    subprocess.run([render, "--size", f"{width}x{height}", "--output", expected], check=True,
                   stdin=subprocess.DEVNULL, timeout=CHILD_SECONDS)
    expected_bytes = read(expected)
    wait_for_size(picture, len(expected_bytes))
    run.open_graf_entry(main_window, "k")
    run.finish()
    saved = read(picture)
    if saved[18:26] != expected_bytes[18:26]:
        size = (int.from_bytes(saved[18:22], "little", signed=True), int.from_bytes(saved[22:26], "little", signed=True))
        raise Failure(f"at {dpi} dpi the picture is {size[0]}x{size[1]}, not {width}x{height}")
    check_picture(picture, expected_bytes)


def killed_save_over_hard_link(run, render, work, folder):
    # Larger than the new picture, so that new bytes written over it in place
    # would leave its tail behind.
    old = bytes((i * 7 + i // 1024) % 251 for i in range(2_000_000))
    picture = os.path.join(folder, "graf.bmp")
    with open(picture, "wb") as file:
        file.write(old)
    os.link(picture, os.path.join(folder, "copy.bmp"))

    main_window = run.wait_window("Form1")
    dialog = type_curve(run, main_window, ("3", "1", "-3*pi", "3*Pi"))
    run.click(dialog, 200 + 75 // 2, 8 + 25 // 2)  # Ok
    run.wait_gone("Form2")
    run.open_graf_entry(main_window, "u")
    run.focus(run.wait_window("Save As"))
    xdotool("type", "--delay", "10", "--", picture)
    xdotool("key", "Return")
    try:
        status = run.process.wait(timeout=WAIT_SECONDS)
    except subprocess.TimeoutExpired:
        raise Failure(f"the program was not killed within {WAIT_SECONDS} s of the save")
    if status != -9:
        raise Failure(f"the program ended with status {status}, not killed during the save")
    for name in ("graf.bmp", "copy.bmp"):
        kept = read(os.path.join(folder, name))
        if kept != old:
            first = next((i for i, (a, b) in enumerate(zip(kept, old)) if a != b), min(len(kept), len(old)))
            raise Failure(f"{name} is not the old file: {len(kept)} bytes against {len(old)}, "
                          f"first difference at byte {first}")
    left = sorted(os.listdir(folder))
    if left != ["copy.bmp", "graf.bmp"]:
        raise Failure(f"left in the folder: {left}")


# A, B, lower limit, upper limit of each curve, as typed into the lists.
SCREENSHOT_CURVES = (("3", "1", "-3*pi", "3*Pi"), ("-2", "3", "0", "Pi"), ("1", "0", "-Pi", "2*PI"),
                     ("-1", "2", "-2*pi", "2*PI"))


def screenshot(run, render, work, into):
    main_window = run.wait_window("Form1")

    def first_showing(dialog):
        time.sleep(0.3)  # the first paint
        shoot(dialog, os.path.join(into, "dialog.png"))

    def later_showing(dialog):
        # Shown again, the dialog has its focus on Ok, where Enter left it.
        xdotool("key", *tabs("Button1", "A"))

    for number, texts in enumerate(SCREENSHOT_CURVES):
        type_curve(run, main_window, texts, first_showing if number == 0 else later_showing)
        xdotool("key", "Return")  # on Ok
        run.wait_gone("Form2")
    time.sleep(0.5)  # the last curve's repaint
    shoot(main_window, os.path.join(into, "screenshot.png"))
    run.open_graf_entry(main_window, "k")
    run.finish()


def shoot(window, path):
    """A picture of the window as the X server holds it, into path (PNG)."""
    subprocess.run(["import", "-window", window, path], check=True, stdin=subprocess.DEVNULL, timeout=WAIT_SECONDS)


SCENARIOS = {"draw-and-save": draw_and_save, "quit-at-once": quit_at_once, "keys-only": keys_only,
             "menu-keys": menu_keys,
             "zero-height": zero_height, "missing-folder": missing_folder, "window-hints": window_hints,
             "dialog-place": dialog_place, "save-at-once": save_at_once,
             "killed-save-over-hard-link": killed_save_over_hard_link, "error-box-scaled": error_box_scaled,
             "screenshot": screenshot}
# This one needs no RENDER.
WITHOUT_RENDER = {"screenshot"}
# These run under a window manager; the others on the bare X server.
UNDER_WINDOW_MANAGER = {"dialog-place"}
# These need a screen on which a box of 192 dpi is not held back by the
# screen's width (3840x2160, as such screens are); the others 1280x1024.
ON_LARGE_SCREEN = {"error-box-scaled"}


def read(path):
    with open(path, "rb") as file:
        return file.read()


def run_in_xvfb(arguments):
    """Runs this script again, with the same arguments, inside an X server of
    its own (the tests' launcher, which retries a server that lost the race
    for its display number)."""
    env = dict(os.environ, **{INSIDE_X: "1"})
    # The whole session: each of its waits is WAIT_SECONDS at most.
    return subprocess.call(["sh", IN_XVFB, sys.executable, os.path.abspath(__file__), *arguments],
                           env=env, stdin=subprocess.DEVNULL, timeout=8 * WAIT_SECONDS)


def parse_arguments(arguments):
    wrapper = []
    if "--" in arguments:
        wrapper = arguments[arguments.index("--") + 1:]
        arguments = arguments[:arguments.index("--")]
    parser = argparse.ArgumentParser(add_help=False, usage=__doc__)
    parser.add_argument("--patience", type=float, default=1.0)
    parser.add_argument("--dpi", type=int, default=96, choices=sorted(PICTURE_AT_DPI))
    parser.add_argument("--by", default="font-dpi", choices=["font-dpi", "xft", "scale-factor", "screen-factors"])
    parser.add_argument("--into", default=".")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("program")
    parser.add_argument("render", nargs="?")
    options = parser.parse_args(arguments)
    if options.patience <= 0:
        parser.error("--patience must be above 0")
    if options.render is None and options.scenario not in WITHOUT_RENDER:
        parser.error(f"{options.scenario} needs RENDER")
    options.wrapper = wrapper
    return options


def main():
    global WAIT_SECONDS
    options = parse_arguments(sys.argv[1:])
    try:
        known_values.tables()
    except (LookupError, OSError, ValueError) as error:
        print(f"drive.py: no known values: {error}", file=sys.stderr)
        return 1
    program = os.path.abspath(options.program)
    render = options.render and os.path.abspath(options.render)
    WAIT_SECONDS = 30 * options.patience

    if os.environ.get(INSIDE_X) is None:
        tools = ["xdotool", *options.wrapper[:1]]
        if options.scenario in UNDER_WINDOW_MANAGER:
            tools.append("openbox")
        if options.scenario == "screenshot":
            tools.append("import")
        for tool in tools:
            if not shutil.which(tool):
                print(f"drive.py: {tool} is not installed", file=sys.stderr)
                return 1
        if options.scenario in ON_LARGE_SCREEN:
            os.environ["SINEGRAPH_XVFB_SCREEN"] = "3840x2160x24"
        return run_in_xvfb(sys.argv[1:])

    scratch = Scratch("sinegraph-e2e-")
    work = scratch.folder
    extra_env = {}
    if options.scenario == "killed-save-over-hard-link":
        library = os.environ.get("SINEGRAPH_KILL_AT_WRITE_LIBRARY")
        if not library:
            print("drive.py: SINEGRAPH_KILL_AT_WRITE_LIBRARY names no library", file=sys.stderr)
            return 1
        killed_folder = os.path.join(work, "out")
        os.mkdir(killed_folder)
        extra_env = {"LD_PRELOAD": library, "SINEGRAPH_KILL_AT_WRITE": "12", "SINEGRAPH_KILL_FOLDER": killed_folder}
    window_manager = None
    if options.scenario in UNDER_WINDOW_MANAGER:
        try:
            window_manager = WindowManager(work)
        except Failure as failure:
            print(f"FAIL {options.scenario}: {failure}", file=sys.stderr)
            return 1
    run = Run(program, work, options.wrapper, dpi_settings(options.dpi, options.by), extra_env)
    try:
        if options.scenario == "save-at-once":
            save_at_once(run, render, work, options.dpi)
        elif options.scenario == "error-box-scaled":
            error_box_scaled(run, render, work, program, options.dpi, options.by)
        elif options.scenario == "killed-save-over-hard-link":
            killed_save_over_hard_link(run, render, work, killed_folder)
        elif options.scenario == "screenshot":
            screenshot(run, render, work, os.path.abspath(options.into))
        else:
            SCENARIOS[options.scenario](run, render, work)
    except (Failure, subprocess.SubprocessError) as failure:
        shot = os.path.join(work, "failure.png")
        subprocess.run(["import", "-window", "root", shot], stdin=subprocess.DEVNULL, capture_output=True, timeout=CHILD_SECONDS)
        output = run.close()
        print(f"FAIL {options.scenario}: {failure}", file=sys.stderr)
        if output:
            print(f"program output:\n{output}", file=sys.stderr)
        print(f"the run's files are kept in {work}", file=sys.stderr)
        return 1
    finally:
        if window_manager:
            window_manager.stop()
    output = run.close()
    scratch.remove()
    if options.wrapper:
        # What the wrapper said about the run (valgrind's summaries).
        for line in output.splitlines():
            if "SUMMARY" in line or "definitely lost" in line or "indirectly lost" in line:
                print(line)
    print(f"PASS {options.scenario}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
