#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the real sinegraph-render and checks what it prints, writes and says.

The binary's path comes in SINEGRAPH_RENDER, and in SINEGRAPH_RENDER_EMULATOR
the command that runs it where it was built for another processor (such as
"qemu-aarch64 -L /usr/aarch64-linux-gnu"); name test classes on the command
line to run only those, as unittest does.
"""

import os
import pty
import re
import resource
import select
import shlex
import shutil
import signal
import subprocess
import sys
import threading
import time
import unittest

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import known_values  # noqa: E402  (the tables shared with the C++ tests)
from children import CHILD_SECONDS, ChildTestCase  # noqa: E402

RENDER = os.environ["SINEGRAPH_RENDER"]
VERSION = os.environ.get("SINEGRAPH_VERSION", "")
EMULATOR = shlex.split(os.environ.get("SINEGRAPH_RENDER_EMULATOR", ""))
PREFIX = "sinegraph-render: "
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# The status of a call whose standard output was closed by its reader.
CLOSED_PIPE = 141
BMP_SIZE_AT_DESIGNED_SIZE = known_values.designed_file_bytes()


def render(args, cwd=None):
    return subprocess.run([*EMULATOR, RENDER, *args], cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, check=False, timeout=CHILD_SECONDS)


def points_of(block):
    return [tuple(int(n) for n in line.split(" ")) for line in block.splitlines()]


class TempFolder(ChildTestCase):
    """Each test gets a folder of its own, removed afterwards."""

    SCRATCH_PREFIX = "sinegraph-render-"

    def assertMissingNamesShown(self, cases, args, status, message):
        # For each (name, shown): the command, run with args(the path of the
        # name in this folder, where nothing is), fails with status and says
        # message, whose "{}" is the path as shown: shown, with "{folder}" in
        # it standing for this folder.
        folder = os.fsencode(self.folder)
        for name, shown in cases:
            with self.subTest(name=name):
                result = subprocess.run([*EMULATOR, RENDER, *args(folder + b"/" + name)],
                                        stdin=subprocess.DEVNULL, capture_output=True, check=False, timeout=CHILD_SECONDS)
                expected = message.replace(b"{}", shown.replace(b"{folder}", folder))
                self.assertResult(result, status, stderr=PREFIX.encode() + expected + b"\n")


class WorkedRuns(TempFolder):
    # Curve -> first point, the points after it, the last points, the lines
    # drawn and the points on rows 0 and 454 (-1: not known).
    RUNS = known_values.runs()

    def test_each_run_alone(self):
        for curve, first, following, ending, lines, on_row0, on_row454 in self.RUNS:
            with self.subTest(curve=curve):
                result = render(["--points", curve])
                self.assertDone(result)
                points = points_of(result.stdout)
                self.assertEqual(len(points), lines + 1, "points = lines drawn + the pen's first point")
                self.assertEqual(points[0], first)
                self.assertEqual(points[1:1 + len(following)], following)
                self.assertEqual(points[-len(ending):], ending)
                self.assertEqual([column for column, _ in points], list(range(first[0], ending[-1][0] + 1)))
                for row, count in ((0, on_row0), (454, on_row454)):
                    if count >= 0:
                        self.assertEqual(sum(1 for _, y in points if y == row), count, f"points on row {row}")

    def test_dialog_texts_give_the_same_points(self):
        short = render(["--points", "3,1,-3pi,3pi"])
        dialog = render(["--points", "3,1,-3*PI,3*pi"])
        self.assertDone(short)
        self.assertTrue(short.stdout)
        self.assertDone(dialog)
        self.assertEqual(dialog.stdout, short.stdout)

    def test_curves_are_separated_by_one_empty_line(self):
        curves = [run[0] for run in self.RUNS]
        together = render(["--points", *curves])
        self.assertDone(together)
        alone = [render(["--points", curve]).stdout for curve in curves]
        self.assertEqual(together.stdout, "\n".join(alone))
        self.assertEqual(together.stdout.count("\n\n"), 2)
        self.assertFalse(together.stdout.endswith("\n\n"))

    def test_last_column_at_other_widths(self):
        # 3 pi lands exactly on a column edge at these widths; the extended
        # precision decides which side.
        for width, last_column in ((100, 98), (862, 861), (1000, 999)):
            with self.subTest(width=width):
                result = render(["--size", f"{width}x50", "--points", "1,1,-3pi,3pi"])
                self.assertDone(result)
                points = points_of(result.stdout)
                self.assertEqual(points[0][0], 0)
                self.assertEqual(points[-1][0], last_column)


class SavedPicture(TempFolder):
    def open_pixels(self, path, size):
        with Image.open(path) as image:
            self.assertEqual(image.format, "BMP")
            self.assertEqual(image.size, size)
            rgb = image.convert("RGB")
            return {(x, y): rgb.getpixel((x, y)) for x in range(size[0]) for y in range(size[1])}

    def test_axes_alone_at_the_designed_size(self):
        result = render(["--output", self.path("axes.bmp")])
        self.assertDone(result)
        self.assertEqual(result.stdout, "")
        self.assertEqual(os.path.getsize(self.path("axes.bmp")), BMP_SIZE_AT_DESIGNED_SIZE)
        pixels = self.open_pixels(self.path("axes.bmp"), (862, 454))
        black = {xy for xy, colour in pixels.items() if colour == (0, 0, 0)}
        white = {xy for xy, colour in pixels.items() if colour == (255, 255, 255)}
        axes = {(x, 227) for x in range(862)} | {(431, y) for y in range(454)}
        self.assertEqual(black, axes)
        self.assertEqual(len(white), 862 * 454 - len(axes))

    def test_odd_size_puts_the_axes_at_the_lower_half(self):
        result = render(["--size", "7x5", "--output", self.path("small.bmp")])
        self.assertDone(result)
        pixels = self.open_pixels(self.path("small.bmp"), (7, 5))
        black = {xy for xy, colour in pixels.items() if colour == (0, 0, 0)}
        self.assertEqual(black, {(x, 2) for x in range(7)} | {(3, y) for y in range(5)})

    def test_curve_pixels_agree_with_its_points(self):
        result = render(["--output", self.path("curve.bmp"), "--points", "3,1,-3pi,3pi"])
        self.assertDone(result)
        points = points_of(result.stdout)
        self.assertEqual(os.path.getsize(self.path("curve.bmp")), BMP_SIZE_AT_DESIGNED_SIZE)
        pixels = self.open_pixels(self.path("curve.bmp"), (862, 454))

        for xy in [(0, 227), (861, 227), (431, 0), (431, 453)]:
            self.assertEqual(pixels[xy], (0, 0, 0), f"pixel {xy}")
        # Every point but the last is painted where it lies on the surface;
        # the last is a line's end point, which is never painted itself.
        for xy in points[:-1]:
            if xy[1] < 454:
                self.assertEqual(pixels[xy], (0, 0, 0), f"point {xy}")
        self.assertEqual(pixels[(861, 222)], (255, 255, 255), "the last point is not painted")

        # Away from the axes, a column holds black only between the rows of
        # its own point and its neighbours' (lines join neighbouring points).
        rows = dict(points)
        for x in range(862):
            near = [rows[c] for c in (x - 1, x, x + 1) if c in rows]
            low, high = min(near) - 1, max(near) + 1
            for y in range(454):
                if y == 227 or x == 431 or low <= y <= high:
                    continue
                self.assertEqual(pixels[(x, y)], (255, 255, 255), f"pixel {(x, y)} away from the curve")

    def test_two_runs_write_the_same_bytes(self):
        args = [run[0] for run in known_values.runs()]
        for name in ("one.bmp", "two.bmp"):
            self.assertDone(render(["--output", self.path(name), *args]))
        with open(self.path("one.bmp"), "rb") as one, open(self.path("two.bmp"), "rb") as two:
            self.assertEqual(one.read(), two.read())

    def test_existing_file_is_replaced(self):
        with open(self.path("old.bmp"), "wb") as old:
            old.write(b"not a picture")
        self.assertDone(render(["--output", self.path("old.bmp"), "1,1,0,pi"]))
        self.assertEqual(os.path.getsize(self.path("old.bmp")), BMP_SIZE_AT_DESIGNED_SIZE)

    def test_relative_output_is_written_in_the_current_folder(self):
        self.assertDone(render(["--output=here.bmp", "1,1,0,pi"], cwd=self.folder))
        self.assertEqual(os.path.getsize(self.path("here.bmp")), BMP_SIZE_AT_DESIGNED_SIZE)


class BadInput(TempFolder):
    # Arguments (run in the test's folder, where a picture would be written)
    # and what the one line on stderr must say.
    CASES = known_values.bad_arguments()

    def test_each_is_refused_and_writes_nothing(self):
        for args, named in self.CASES:
            with self.subTest(args=args):
                result = render(args, cwd=self.folder)
                self.assertEqual(result.returncode, 2, f"exit status; stderr: {result.stderr}")
                self.assertEqual(result.stdout, "")
                self.assertTrue(result.stderr.startswith(PREFIX), result.stderr)
                self.assertTrue(result.stderr.endswith("\n"), result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertIn(named, result.stderr)
                self.assertEqual(os.listdir(self.folder), [])

    def test_help_prints_the_usage(self):
        result = render(["--help"])
        self.assertDone(result)
        self.assertTrue(result.stdout.startswith("Usage: sinegraph-render [OPTION]... CURVE...\n"), result.stdout)
        for option in ("-h, --help", "    --version", "-o, --output FILE", "-s, --size WxH", "-p, --points",
                       "-f, --format FORMAT", "-b, --batch FILE"):
            self.assertIn(f"\n  {option} ", result.stdout)


class SaveFailure(TempFolder):
    def test_missing_folder(self):
        target = self.path("missing/y.bmp")
        result = render(["--output", target, "--points", "1,1,0,pi"])
        # Nothing is printed when the save fails.
        self.assertResult(result, 1, stdout="", stderr=f"{PREFIX}cannot create '{target}': No such file or directory\n")
        self.assertEqual(os.listdir(self.folder), [])

    def test_the_name_is_shown_as_given(self):
        # Once, relative as it was given, quoted as coreutils quotes names.
        os.mkdir(self.path("real"))
        os.symlink("real", self.path("link"))
        cases = [
            ("link/missing/y.bmp", "'link/missing/y.bmp'"),
            ("no dir/my pic.bmp", "'no dir/my pic.bmp'"),
            ("it's/x.bmp", "\"it's/x.bmp\""),
            ("it's $HOME/x.png", "'it'\\''s $HOME/x.png'"),
        ]
        for name, shown in cases:
            with self.subTest(name=name):
                result = render(["--output", name], cwd=self.folder)
                self.assertResult(result, 1, stderr=f"{PREFIX}cannot create {shown}: No such file or directory\n")

    def test_full_standard_output_is_an_error(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full here")
        with open("/dev/full", "w") as full:
            result = subprocess.run([*EMULATOR, RENDER, "--points", "1,1,0,pi"], stdin=subprocess.DEVNULL,
                                    stdout=full, stderr=subprocess.PIPE, text=True, check=False, timeout=CHILD_SECONDS)
        self.assertResult(result, 3, stderr=f"{PREFIX}error writing standard output: No space left on device\n")

    def test_failing_points_do_not_claim_the_picture_failed(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full here")
        with open("/dev/full", "w") as full:
            result = subprocess.run([*EMULATOR, RENDER, "--output", self.path("y.bmp"), "--points", "1,1,0,pi"],
                                    stdin=subprocess.DEVNULL, stdout=full, stderr=subprocess.PIPE, text=True,
                                    check=False, timeout=CHILD_SECONDS)
        # 3: standard output, not the picture, failed.
        self.assertResult(result, 3, stderr=f"{PREFIX}error writing standard output: No space left on device\n")
        self.assertEqual(os.path.getsize(self.path("y.bmp")), BMP_SIZE_AT_DESIGNED_SIZE)

    def test_full_disk_says_the_new_picture_needs_room_beside_the_old(self):
        # Two pictures on a 3 MB tmpfs: the one replaced at the same size
        # does not fit beside its old file; a new name of 16 MB does not fit at
        # all (and fits in the memory of a 32-bit process, unlike a larger one).
        if not shutil.which("unshare") or os.geteuid() != 0:
            self.skipTest("mounting a tmpfs of its own needs root and unshare")
        command = " ".join(shlex.quote(word) for word in [*EMULATOR, RENDER])
        disk = self.path("disk")
        os.mkdir(disk)
        script = (f"mount -t tmpfs -o size=3m none {disk} && cd {disk} && "
                  f"{command} --output a.bmp && {command} --output b.bmp && {command} --output a.bmp 1,1,0,pi; "
                  f"echo \"status $?\"; {command} --size 2000x2000 --output new.bmp; echo \"status $?\"; ls")
        result = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script],
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, check=False)
        if "status" not in result.stdout:
            self.skipTest(f"cannot mount a tmpfs here: {result.stderr.strip()}")
        self.assertEqual(result.stderr,
                         f"{PREFIX}cannot replace 'a.bmp': No space left on device (the new picture needs room "
                         "beside the old file; the old file is kept)\n"
                         f"{PREFIX}error writing 'new.bmp': No space left on device\n")
        self.assertEqual(result.stdout, "status 1\nstatus 1\na.bmp\nb.bmp\n")


class PlainWrite(TempFolder):
    """What a shell's ">" gets right, and the command must too."""

    def picture(self, *args):
        """The bytes the command writes into a file for these arguments."""
        self.assertDone(render(["--output", self.path("reference.bmp"), *args]))
        with open(self.path("reference.bmp"), "rb") as reference:
            data = reference.read()
        os.unlink(self.path("reference.bmp"))
        return data

    def test_standard_output_is_written_as_it_was_opened(self):
        expected = self.picture("--size", "300x200", "1,1,0,pi")
        for target in ("-", "/dev/stdout"):
            with self.subTest(target=target, into="a pipe"):
                result = subprocess.run([*EMULATOR, RENDER, "--size", "300x200", "--output", target, "1,1,0,pi"],
                                        cwd=self.folder, stdin=subprocess.DEVNULL, capture_output=True, check=False, timeout=CHILD_SECONDS)
                self.assertDone(result)
                self.assertTrue(result.stdout == expected, f"{len(result.stdout)} bytes on standard output")
            with self.subTest(target=target, into="a log after >>"):
                log = self.path("log")
                with open(log, "wb") as start:
                    start.write(b"earlier lines\n")
                inode = os.stat(log).st_ino
                with open(log, "ab") as appending:
                    result = subprocess.run([*EMULATOR, RENDER, "--size", "300x200", "--output", target, "1,1,0,pi"],
                                            cwd=self.folder, stdin=subprocess.DEVNULL, stdout=appending,
                                            stderr=subprocess.PIPE, check=False, timeout=CHILD_SECONDS)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(log, "rb") as written:
                    self.assertTrue(written.read() == b"earlier lines\n" + expected, "the log was not appended to")
                self.assertEqual(os.stat(log).st_ino, inode, "the log was replaced")
                os.unlink(log)
                self.assertEqual(os.listdir(self.folder), [])

    def test_standard_output_by_another_name_keeps_what_the_shell_wrote_around_it(self):
        # Whatever the name that leads to the file behind standard output,
        # the picture goes through standard output: at its offset after ">",
        # at the end after ">>".
        picture = self.picture("--size", "10x10", "1,1,-pi,pi")
        out = self.path("out.txt")
        command = " ".join(shlex.quote(word) for word in [*EMULATOR, RENDER])
        for target in ("//dev/stdout", "/dev/./stdout", "/dev/fd/../fd/1", "/proc/self/fd/1",
                       "/proc/thread-self/fd/1", out):
            for redirection, before in ((">", b""), (">>", b"earlier\n")):
                with self.subTest(target=target, redirection=redirection):
                    with open(out, "wb") as start:
                        start.write(before)
                    script = (f"{{ echo start; {command} --output {shlex.quote(target)} --size 10x10 1,1,-pi,pi; "
                              f"echo end; }} {redirection} {shlex.quote(out)}")
                    result = subprocess.run(["sh", "-c", script], stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                            check=False, timeout=CHILD_SECONDS)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    with open(out, "rb") as written:
                        got = written.read()
                    expected = before + b"start\n" + picture + b"end\n"
                    self.assertTrue(got == expected, f"{len(got)} bytes, expected {len(expected)}: {got[:20]!r}")
                    self.assertEqual(sorted(os.listdir(self.folder)), ["out.txt"])
        os.unlink(out)

    def test_error_on_standard_output_names_standard_output(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full here")
        with open("/dev/full", "wb") as full:
            result = subprocess.run([*EMULATOR, RENDER, "--output", "-", "1,1,0,pi"], cwd=self.folder, stdin=subprocess.DEVNULL,
                                    stdout=full, stderr=subprocess.PIPE, text=True, check=False, timeout=CHILD_SECONDS)
        self.assertResult(result, 1, stderr=f"{PREFIX}error writing standard output: No space left on device\n")

    def test_names_are_quoted_as_coreutils_quotes_them(self):
        # The folder that is missing -> how it shows in the message, as
        # coreutils' own messages show such names, always in quotes
        # (`ls --quoting-style=shell-escape-always`), bidi controls escaped
        # too: they would reorder the message around the name.
        cases = [
            (b"plain", b"'{folder}/plain/y.bmp'"),
            (b"red\x1b[31m\tfolder", b"'{folder}/red'$'\\033''[31m'$'\\t''folder/y.bmp'"),
            (b"my folder", b"'{folder}/my folder/y.bmp'"),
            (b'say "hi"', b"'{folder}/say \"hi\"/y.bmp'"),
            (b"it's", b'"{folder}/it\'s/y.bmp"'),
            (b"it's $HOME", b"'{folder}/it'\\''s $HOME/y.bmp'"),
            (b"c1\xc2\x9b31m", b"'{folder}/c1'$'\\302\\233''31m/y.bmp'"),
            (b"bidi\xe2\x80\xaegnp", b"'{folder}/bidi'$'\\342\\200\\256''gnp/y.bmp'"),
            (b"latin1\xe9", b"'{folder}/latin1'$'\\351''/y.bmp'"),
        ]
        self.assertMissingNamesShown(cases, lambda path: ["--output", path + b"/y.bmp", "1,1,0,pi"], 1,
                                     b"cannot create {}: No such file or directory")

    def test_short_name_in_a_folder_deeper_than_path_max(self):
        back = os.open(".", os.O_RDONLY)
        self.addCleanup(os.close, back)
        self.addCleanup(os.fchdir, back)
        os.chdir(self.folder)
        depth = 0
        while depth * 201 <= os.pathconf(".", "PC_PATH_MAX"):
            os.mkdir("d" * 200)
            os.chdir("d" * 200)
            depth += 1
        result = render(["--output", "y.bmp", "1,1,0,pi"])
        self.assertDone(result)
        self.assertEqual(os.path.getsize("y.bmp"), BMP_SIZE_AT_DESIGNED_SIZE)

    def old_picture(self):
        with open(self.path("y.bmp"), "wb") as old:
            old.write(b"previous picture")

    def assertOnlyTheOldPicture(self, what):
        self.assertEqual(sorted(os.listdir(self.folder)), ["y.bmp"], f"{what}: left in the folder")
        with open(self.path("y.bmp"), "rb") as kept:
            self.assertEqual(kept.read(), b"previous picture", what)

    def test_interrupted_save_leaves_nothing_behind(self):
        # Signalled once it has a file of its own open in the folder beside
        # the old picture: the new picture on its way.
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGKILL):
            with self.subTest(signal=signal_number.name):
                self.old_picture()
                process = subprocess.Popen([*EMULATOR, RENDER, "--size", "8192x8192", "--output", self.path("y.bmp")],
                                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.PIPE)
                try:
                    self.assertTrue(self.wait_for_new_file(process), "the save was never seen under way")
                    process.send_signal(signal_number)
                    _, stderr = process.communicate(timeout=60)
                finally:
                    process.kill()
                    process.wait()
                self.assertEqual(process.returncode, -signal_number, "it did not die of the signal")
                self.assertOnlyTheOldPicture(signal_number.name)

    def wait_for_new_file(self, process):
        fds = f"/proc/{process.pid}/fd"
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and process.poll() is None:
            try:
                for fd in os.listdir(fds):
                    try:
                        target = os.readlink(os.path.join(fds, fd))
                    except OSError:
                        continue
                    if target.startswith(self.folder + "/") and target != self.path("y.bmp"):
                        return True
            except OSError:
                pass
            time.sleep(0.001)
        return False

    def test_file_size_limit_is_a_write_error(self):
        # SIGXFSZ at its default action, as a shell's ulimit -f leaves it.
        self.old_picture()
        limit = 1 << 20

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        result = subprocess.run([*EMULATOR, RENDER, "--output", self.path("y.bmp"), "1,1,0,pi"], stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, check=False, preexec_fn=limited, timeout=CHILD_SECONDS)
        # -25 would be killed by SIGXFSZ.
        self.assertResult(result, 1, stderr=f"{PREFIX}error writing '{self.path('y.bmp')}': File too large\n")
        self.assertOnlyTheOldPicture("ulimit -f")

    def test_fifo_without_a_reader_or_whose_reader_leaves(self):
        fifo = self.path("pipe.bmp")
        os.mkfifo(fifo)
        cases = [
            ("no reader", None, f"{PREFIX}cannot create '{fifo}': No such device or address\n"),
            ("a reader that leaves after 100 bytes", 100, f"{PREFIX}error writing '{fifo}': Broken pipe\n"),
        ]
        for what, limit, error in cases:
            with self.subTest(what):
                reader = None
                if limit is not None:
                    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
                process = subprocess.Popen([*EMULATOR, RENDER, "--output", fifo, "1,1,0,pi"], stdin=subprocess.DEVNULL,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                if reader is not None:
                    got = 0
                    while got < limit:
                        select.select([reader], [], [], 10)
                        try:
                            got += len(os.read(reader, limit - got))
                        except BlockingIOError:
                            pass
                    os.close(reader)
                try:
                    _, stderr = process.communicate(timeout=20)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
                    self.fail("the command hung")
                self.assertEqual(process.returncode, 1, f"exit status (-13: killed by SIGPIPE); stderr: {stderr}")
                self.assertEqual(stderr, error)
        self.assertEqual(os.listdir(self.folder), ["pipe.bmp"])


class CommandLine(TempFolder):
    """The habits of the system's other commands."""

    def test_version(self):
        result = render(["--version"])
        self.assertDone(result)
        self.assertEqual(result.stdout, f"sinegraph-render {VERSION}\n")

    def test_facts_tell_what_the_command_takes(self):
        # What the tests read from --facts: every curve of those parts is
        # drawn, the largest side is taken, and nothing beyond either.
        words = known_values.CurveWords([*EMULATOR, RENDER])
        curves = words.every_curve()
        self.assertEqual(len(curves), 7 * 7 * 4 * 3)
        result = render(["--size", "20x10", "--points", *curves])
        self.assertDone(result)
        self.assertEqual(result.stdout.count("\n\n"), len(curves) - 1)
        side = words.max_side
        for size in (f"{side}x1", f"1x{side}"):
            with self.subTest(size=size):
                self.assertDone(render(["--size", size, "--points", "1,1,0,pi"]))
        for args, said in (
                (["--size", f"{side + 1}x1", "--points", "1,1,0,pi"], f"size '{side + 1}x1' is out of range"),
                (["--points", f"{words.factors[-1] + 1},1,0,pi"], "is outside"),
                (["--points", f"1,{words.factors[0] - 1},0,pi"], "is outside"),
                # Alone only, and not in the usage.
                (["--facts", "--points", "1,1,0,pi"], "unknown option '--facts'")):
            with self.subTest(args=args):
                result = render(args)
                self.assertResult(result, 2, stdout="")
                self.assertIn(said, result.stderr)
        self.assertNotIn("--facts", render(["--help"]).stdout)

    def test_short_options_do_what_the_long_ones_do(self):
        cases = [
            (["-h"], ["--help"]),
            (["-p", "1,1,0,pi"], ["--points", "1,1,0,pi"]),
            (["-s", "30x20", "-p", "-2,3,0,pi"], ["--size", "30x20", "--points", "-2,3,0,pi"]),
            (["-s30x20", "-p", "1,1,0,pi"], ["--size=30x20", "--points", "1,1,0,pi"]),
            (["-o", "-", "-s", "9x7", "1,1,0,pi"], ["--output", "-", "--size", "9x7", "1,1,0,pi"]),
            (["-o-", "-f", "png", "1,1,0,pi"], ["--output=-", "--format", "png", "1,1,0,pi"]),
            (["-ps", "30x20", "1,1,0,pi"], ["--points", "--size", "30x20", "1,1,0,pi"]),
        ]
        for short, long in cases:
            with self.subTest(short=short):
                got = subprocess.run([*EMULATOR, RENDER, *short], stdin=subprocess.DEVNULL, capture_output=True,
                                     check=False)
                want = subprocess.run([*EMULATOR, RENDER, *long], stdin=subprocess.DEVNULL, capture_output=True,
                                      check=False)
                self.assertResult(want, 0, what="the long form")
                self.assertDone(got)
                self.assertTrue(got.stdout == want.stdout, f"{len(got.stdout)} bytes, {len(want.stdout)} by the long form")

    def test_output_by_its_short_name(self):
        self.assertDone(render(["-o", "a.bmp", "-3,1,-3pi,3pi"], cwd=self.folder))
        self.assertDone(render(["-ob.bmp", "-3,1,-3pi,3pi"], cwd=self.folder))
        self.assertDone(render(["--output", "c.bmp", "-3,1,-3pi,3pi"], cwd=self.folder))
        with open(self.path("a.bmp"), "rb") as a, open(self.path("b.bmp"), "rb") as b, open(self.path("c.bmp"), "rb") as c:
            want = c.read()
            self.assertTrue(a.read() == want and b.read() == want)

    def test_no_arguments_print_the_usage_to_standard_error(self):
        usage = render(["--help"]).stdout
        self.assertResult(render([]), 2, stdout="", stderr=usage)

    def test_an_unknown_option_points_to_the_help(self):
        for option, named in (("-x", "-x"), ("--bogus", "--bogus"), ("-px", "-x")):
            with self.subTest(option=option):
                result = render([option, "--output", "a.bmp"], cwd=self.folder)
                self.assertResult(result, 2, stderr=f"{PREFIX}unknown option '{named}'; try 'sinegraph-render --help'\n")


class ClosedPipe(TempFolder):
    """A reader that stops early ends the command quietly, as it ends seq."""

    def read_then_close(self, args, size):
        process = subprocess.Popen([*EMULATOR, RENDER, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        got = process.stdout.read(size)
        process.stdout.close()
        stderr = process.stderr.read()
        process.stderr.close()
        return got, process.wait(timeout=60), stderr

    def test_points_into_head(self):
        got, status, stderr = self.read_then_close(["--size", "16384x100", "--points", "3,1,-3pi,3pi"], 5)
        self.assertEqual(got, b"0 50\n")
        self.assertEqual((status, stderr), (CLOSED_PIPE, b""))

    def test_picture_into_head(self):
        got, status, stderr = self.read_then_close(["--output", "-", "--size", "2000x2000", "1,1,0,pi"], 10)
        self.assertEqual(got[:2], b"BM")
        self.assertEqual((status, stderr), (CLOSED_PIPE, b""))

    def test_picture_and_points_into_head_keep_the_file(self):
        got, status, stderr = self.read_then_close(
            ["--output", self.path("y.png"), "--size", "16384x100", "--points", "3,1,-3pi,3pi"], 5)
        self.assertEqual((status, stderr), (CLOSED_PIPE, b""))
        with open(self.path("y.png"), "rb") as saved:
            self.assertEqual(saved.read(8), PNG_SIGNATURE)


class Png(TempFolder):
    def read(self, path):
        with open(path, "rb") as source:
            return source.read()

    def pixels(self, path, kind):
        with Image.open(path) as image:
            self.assertEqual(image.format, kind)
            return image.size, image.convert("RGB").tobytes()

    def test_a_png_by_its_name_has_the_pixels_of_the_bmp(self):
        curves = ["3,1,-3pi,3pi", "-2,3,0,pi", "1,0,-pi,2pi"]
        for size in ("862x454", "7x5", "1x1", "9x300"):
            self.assertDone(render(["--size", size, "--output", self.path("ref.bmp"), *curves]))
            for name in ("a.png", "b.PNG", "c.Png"):
                with self.subTest(size=size, name=name):
                    self.assertDone(render(["--size", size, "--output", self.path(name), *curves]))
                    self.assertEqual(self.read(self.path(name))[:8], PNG_SIGNATURE)
                    self.assertEqual(self.pixels(self.path(name), "PNG"), self.pixels(self.path("ref.bmp"), "BMP"))

    def test_format_decides_over_the_name(self):
        cases = [
            (["--output", "x.bmp", "--format", "png"], "x.bmp", PNG_SIGNATURE),
            (["--format=PNG", "--output", "x"], "x", PNG_SIGNATURE),
            (["--output", "x.png", "--format", "bmp"], "x.png", b"BM"),
            (["--output", "x.png.bmp"], "x.png.bmp", b"BM"),
            (["--output", "png"], "png", b"BM"),
        ]
        for args, name, signature in cases:
            with self.subTest(args=args):
                self.assertDone(render([*args, "1,1,0,pi"], cwd=self.folder))
                self.assertEqual(self.read(self.path(name))[:len(signature)], signature)
                os.unlink(self.path(name))

    def test_standard_output_is_bmp_unless_the_format_says_png(self):
        for args, signature in ((["--output", "-"], b"BM"), (["--output", "-", "--format", "png"], PNG_SIGNATURE)):
            with self.subTest(args=args):
                result = subprocess.run([*EMULATOR, RENDER, *args, "1,1,0,pi"], stdin=subprocess.DEVNULL,
                                        capture_output=True, check=False)
                self.assertDone(result)
                self.assertEqual(result.stdout[:len(signature)], signature)

    def test_a_bad_format_is_refused(self):
        for args, said in ((["--format", "gif", "--output", "a.png"], "unknown format 'gif': expected bmp or png"),
                           (["--format", "png", "--points", "1,1,0,pi"], "--format without --output")):
            with self.subTest(args=args):
                result = render(args, cwd=self.folder)
                self.assertEqual(result.returncode, 2)
                self.assertIn(said, result.stderr)
                self.assertEqual(os.listdir(self.folder), [])

    def test_a_batch_line_chooses_its_format(self):
        text = ("--output a.png 1,1,0,pi\n--output b.bmp --format png 1,1,0,pi\n"
                "--output c.PNG --format bmp 1,1,0,pi\n--output d.bmp 1,1,0,pi\n")
        result = subprocess.run([*EMULATOR, RENDER, "--batch", "-"], cwd=self.folder, input=text, capture_output=True,
                                text=True, check=False)
        self.assertDone(result)
        for name, signature in (("a.png", PNG_SIGNATURE), ("b.bmp", PNG_SIGNATURE), ("c.PNG", b"BM"), ("d.bmp", b"BM")):
            self.assertEqual(self.read(self.path(name))[:len(signature)], signature, name)
        self.assertEqual(self.pixels(self.path("a.png"), "PNG"), self.pixels(self.path("d.bmp"), "BMP"))

    def test_the_same_small_file_every_time(self):
        # The README's example picture.
        for name in ("one.png", "two.png"):
            self.assertDone(render(["--output", self.path(name), "3,1,-3pi,3pi", "-2,3,0,pi"]))
        self.assertEqual(self.read(self.path("one.png")), self.read(self.path("two.png")))
        self.assertLess(os.path.getsize(self.path("one.png")), 10_000)

    def test_other_readers_read_it(self):
        self.assertDone(render(["--output", self.path("y.png"), "3,1,-3pi,3pi", "-2,3,0,pi"]))
        # ImageMagick 6 calls a black and white picture Bilevel, 7 Grayscale.
        for command, said in ((["pngcheck", "-v"], r"No errors detected"),
                              (["identify", "-format", "%m %w %h %[type]\n"], r"^PNG 862 454 (Bilevel|Grayscale)$")):
            with self.subTest(command=command[0]):
                if not shutil.which(command[0]):
                    self.skipTest(f"{command[0]} is not installed (scripts/install-deps test installs it)")
                result = subprocess.run([*command, self.path("y.png")], capture_output=True, text=True, check=False)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertRegex(result.stdout, re.compile(said, re.M))


def batch_line(args):
    """One line of a batch file: each argument quoted, its quotes and backslashes escaped."""
    return " ".join('"' + arg.replace("\\", "\\\\").replace('"', '\\"') + '"' for arg in args)


class Batch(TempFolder):
    def run_batch(self, text, cwd=None):
        return subprocess.run([*EMULATOR, RENDER, "--batch", "-"], cwd=cwd, input=text, capture_output=True, text=True,
                              check=False, timeout=CHILD_SECONDS)

    def read(self, path):
        with open(path, "rb") as source:
            return source.read()

    def single(self, args):
        """The bytes a single call writes for the arguments of one batch line."""
        alone = os.path.join(self.folder, "alone", "picture.bmp")
        os.makedirs(os.path.dirname(alone), exist_ok=True)
        index = args.index("--output")
        self.assertDone(render(args[:index + 1] + [alone] + args[index + 2:]))
        return self.read(alone)

    @unittest.skipIf(EMULATOR, "an emulator opens descriptors of its own before the command starts")
    def test_with_standard_output_closed_each_line_writes_its_own_file(self):
        # With standard output closed (">&-") the first file the command
        # opens takes descriptor 1; it is still that line's file, never
        # "standard output". A single call so started saves as a shell's
        # "cat x > f >&-" would.
        lines = [["--output", self.path(f"p{i}.bmp"), f"{i % 7 - 3},{i % 3 + 1},-pi,pi"] for i in range(24)]
        with open(self.path("jobs.txt"), "w") as jobs:
            jobs.write("".join(batch_line(line) + "\n" for line in lines))
        for args in (["--batch", self.path("jobs.txt")], ["--output", self.path("single.bmp"), "1,1,0,pi"]):
            result = subprocess.run([*EMULATOR, RENDER, *args], stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                    text=True, check=False, timeout=120, preexec_fn=lambda: os.close(1))
            self.assertDone(result, what=args[0])
        for line in lines:
            self.assertEqual(self.read(line[1]), self.single(line), line[1])
        self.assertEqual(self.read(self.path("single.bmp")), self.single(["--output", "x", "1,1,0,pi"]))

    @unittest.skipIf(EMULATOR, "an emulator's own descriptors would be the ones named")
    def test_a_descriptor_not_open_at_the_start_never_leads_to_another_lines_file(self):
        # "/dev/fd/N" for a descriptor the command did not start with names,
        # when it is opened, one of the command's own files: another line's
        # file or new file. That line fails; no picture goes into another
        # line's file.
        first = ["--output", self.path("a.bmp"), "1,1,0,pi"]
        for n in (3, 4, 5, 6):
            for _ in range(3):
                text = batch_line(first) + "\n" + batch_line(["--output", f"/dev/fd/{n}", "-2,3,0,pi"]) + "\n"
                result = self.run_batch(text)
                self.assertEqual(result.returncode, 1, f"/dev/fd/{n}: {result.stderr}")
                self.assertIn(f"{PREFIX}line 2: ", result.stderr, f"/dev/fd/{n}")
                if os.path.exists(self.path("a.bmp")):
                    self.assertEqual(self.read(self.path("a.bmp")), self.single(first), f"/dev/fd/{n}")
                    os.remove(self.path("a.bmp"))
                else:
                    self.assertIn(f"{PREFIX}line 1: --output names the same file as line 2", result.stderr)

    def test_others_are_written_when_one_fails(self):
        os.mkdir(self.path("out"))
        lines = [
            ["--output", self.path("out/one.bmp"), "3,1,-3pi,3pi"],
            ["--size", "7x5", "--output", self.path("out/two.bmp")],
            ["--output", self.path("out/missing/three.bmp"), "1,1,0,pi"],
            ["--output", self.path('out/four "4" \\.bmp'), "-2,3,0,pi", "1,0,-pi,2pi"],
        ]
        # An empty line between, which still counts: the failing line is the fourth.
        text = "\n".join(batch_line(args) for args in lines[:2]) + "\n\n" + "\n".join(
            batch_line(args) for args in lines[2:]) + "\n"
        result = self.run_batch(text)
        self.assertResult(result, 1, stdout="", stderr=f"{PREFIX}line 4: cannot create "
                                                      f"'{self.path('out/missing/three.bmp')}': No such file or directory\n")
        # Nothing but the pictures: no temporary file is left beside them.
        self.assertEqual(sorted(os.listdir(self.path("out"))), ['four "4" \\.bmp', "one.bmp", "two.bmp"])
        for args in (lines[0], lines[1], lines[3]):
            with self.subTest(output=args[args.index("--output") + 1]):
                self.assertEqual(self.read(args[args.index("--output") + 1]), self.single(args))

    def test_a_bad_line_in_the_middle_writes_nothing(self):
        with open(self.path("old.bmp"), "wb") as old:
            old.write(b"the old picture")
        text = (f"--output {self.path('old.bmp')} 1,1,0,pi\n"
                f"--output {self.path('new.bmp')} 1,1,0,4pi\n"
                f"--output {self.path('other.bmp')}\n")
        result = self.run_batch(text)
        self.assertResult(result, 2, stderr=f"{PREFIX}line 2: upper limit '4pi' in curve '1,1,0,4pi' is not one of "
                                            "pi, 2pi, 3pi\n")
        self.assertEqual(sorted(os.listdir(self.folder)), ["old.bmp"])
        self.assertEqual(self.read(self.path("old.bmp")), b"the old picture")

    def test_comments_and_blank_lines_are_skipped(self):
        text = ("# pictures for the report\n"
                "   # indented, with \"quotes and \\ a backslash\n"
                "\n \t \n"
                "--output a.bmp 1,1,0,pi  # not a comment: a word\n")
        result = self.run_batch(text.replace("  # not a comment: a word", ""), cwd=self.folder)
        self.assertDone(result)
        self.assertEqual(os.listdir(self.folder), ["a.bmp"])
        # A # that is not the first thing on a line is a word like any other.
        result = self.run_batch(text, cwd=self.folder)
        self.assertResult(result, 2, stderr=f"{PREFIX}line 5: malformed curve '#': expected A,B,LOWER,UPPER\n")

    def test_every_bad_line_is_named(self):
        text = ("--output a.bmp 4,1,0,pi\n"
                "--output b.bmp\n"
                "--output c.bmp --bogus\n"
                "--output b.bmp 1,1,0,pi\n")
        result = self.run_batch(text, cwd=self.folder)
        self.assertResult(result, 2, stderr=f"{PREFIX}line 1: factor A '4' in curve '4,1,0,pi' is outside -3..3\n"
                                            f"{PREFIX}line 3: unknown option '--bogus'; try 'sinegraph-render --help'\n"
                                            f"{PREFIX}line 4: --output names the same file as line 2\n")
        self.assertEqual(os.listdir(self.folder), [])

    def test_many_bad_lines_are_named_up_to_ten(self):
        text = "".join(f"--output p{n}.bmp 9,1,0,pi\n" for n in range(25))
        result = self.run_batch(text, cwd=self.folder)
        self.assertEqual(result.returncode, 2)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 11, result.stderr)
        self.assertEqual([line.split(":")[1] for line in lines[:10]], [f" line {n}" for n in range(1, 11)])
        self.assertEqual(lines[10], f"{PREFIX}and 15 more bad lines")
        self.assertEqual(os.listdir(self.folder), [])

    def test_a_batch_file_by_name_with_relative_outputs(self):
        with open(self.path("jobs.txt"), "w") as jobs:
            jobs.write("--output a.bmp 3,1,-3pi,3pi\r\n--output=b.bmp --size 20x10\r\n")
        result = subprocess.run([*EMULATOR, RENDER, "--batch", "jobs.txt"], cwd=self.folder, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, check=False, timeout=CHILD_SECONDS)
        self.assertDone(result)
        self.assertEqual(self.read(self.path("a.bmp")), self.single(["--output", "x", "3,1,-3pi,3pi"]))
        self.assertEqual(self.read(self.path("b.bmp")), self.single(["--output", "x", "--size", "20x10"]))

    def test_standard_output_by_any_name_has_no_place_in_a_batch(self):
        # The log behind standard output, named by its own name: refused as a
        # bad line, and the log stays as the shell left it.
        log = self.path("log")
        with open(log, "wb") as start:
            start.write(b"earlier\n")
        with open(log, "ab") as appending:
            result = subprocess.run([*EMULATOR, RENDER, "--batch", "-"], input=batch_line(["--output", log, "1,1,0,pi"]).encode(),
                                    stdout=appending, stderr=subprocess.PIPE, check=False, timeout=CHILD_SECONDS)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn(b"line 1: standard output has no place in a batch", result.stderr)
        with open(log, "rb") as kept:
            self.assertEqual(kept.read(), b"earlier\n")

    def test_a_missing_batch_file(self):
        cases = [
            (b"none.txt", b"'{folder}/none.txt'"),
            (b"no such\x1b.txt", b"'{folder}/no such'$'\\033''.txt'"),
            (b"none\xff.txt", b"'{folder}/none'$'\\377''.txt'"),
        ]
        self.assertMissingNamesShown(cases, lambda path: ["--batch", path], 2,
                                     b"cannot read the batch file {}: No such file or directory")
        # Opened, but not read: a folder.
        os.mkdir(self.path("a folder"))
        result = subprocess.run([*EMULATOR, RENDER, "--batch", self.path("a folder")], stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, check=False, timeout=CHILD_SECONDS)
        self.assertResult(result, 2, stderr=f"{PREFIX}cannot read the batch file '{self.path('a folder')}': Is a directory\n")

    def test_a_long_bad_line_is_echoed_as_an_excerpt(self):
        limit = "p" * 1_000_000
        result = self.run_batch(f"--output {self.path('a.bmp')} 1,1,0,pi\n--output {self.path('b.bmp')} 1,1,0,{limit}\n")
        self.assertResult(result, 2, stderr=f"{PREFIX}line 2: upper limit '{limit[:60]}'... in curve "
                                            f"'1,1,0,{limit[:54]}'... is not one of pi, 2pi, 3pi\n")
        self.assertEqual(os.listdir(self.folder), [])

    def test_two_lines_for_one_file_are_refused_however_it_is_named(self):
        os.mkdir(self.path("pictures"))
        with open(self.path("pictures/old.bmp"), "wb") as old:
            old.write(b"the old picture")
        os.link(self.path("pictures/old.bmp"), self.path("hard.bmp"))
        os.symlink("pictures/old.bmp", self.path("soft.bmp"))
        os.symlink("pictures", self.path("folder-link"))
        os.symlink("pictures/planned.bmp", self.path("dangling.bmp"))
        cases = [
            ("two hard links", "pictures/old.bmp", "hard.bmp"),
            ("a symbolic link and its file", "soft.bmp", "pictures/old.bmp"),
            ("an absolute and a relative path", self.path("pictures/old.bmp"), "pictures/old.bmp"),
            ("a new name, absolute and relative", self.path("pictures/new.bmp"), "pictures/new.bmp"),
            ("a new name through a link to its folder", "folder-link/new.bmp", "pictures/new.bmp"),
            ("a new name and a dangling link to it", "dangling.bmp", "pictures/planned.bmp"),
            ("a new name, and again after ..", "pictures/new.bmp", "pictures/../pictures/new.bmp"),
        ]
        for what, first, second in cases:
            with self.subTest(what):
                text = (f"--output {self.path('pictures/other.bmp')} 1,1,0,pi\n"
                        f"--output {batch_line([first])} 1,1,0,pi\n"
                        f"--output {batch_line([second])}\n")
                result = subprocess.run([*EMULATOR, RENDER, "--batch", "-"], cwd=self.folder, input=text,
                                        capture_output=True, text=True, check=False, timeout=CHILD_SECONDS)
                self.assertResult(result, 2, stderr=f"{PREFIX}line 3: --output names the same file as line 2\n",
                                  what=what)
                self.assertEqual(self.read(self.path("pictures/old.bmp")), b"the old picture", what)
                self.assertEqual(sorted(os.listdir(self.path("pictures"))), ["old.bmp"], what)

    def test_different_files_are_never_one(self):
        # "elsewhere/../a.bmp" is a.bmp of the folder that holds the link's
        # target, not of the folder that holds the link.
        os.makedirs(self.path("other/sub"))
        os.symlink(self.path("other/sub"), self.path("subl"))
        with open(self.path("a.bmp"), "wb") as old:
            old.write(b"the old picture")
        text = "--output subl/../a.bmp 1,1,0,pi\n--output a.bmp\n"
        result = subprocess.run([*EMULATOR, RENDER, "--batch", "-"], cwd=self.folder, input=text,
                                capture_output=True, text=True, check=False, timeout=CHILD_SECONDS)
        self.assertDone(result)
        self.assertEqual(self.read(self.path("other/a.bmp")), self.single(["--output", "x", "1,1,0,pi"]))
        self.assertEqual(self.read(self.path("a.bmp")), self.single(["--output", "x"]))

    def test_standard_output_however_named_has_no_place_in_a_batch(self):
        with open(self.path("out.txt"), "wb") as out:
            out.write(b"start\n")
        for name in ("-", "/dev/stdout", "//dev/stdout", "/dev/./stdout", "/proc/self/fd/1", "/dev/fd/../fd/1",
                     "/proc/thread-self/fd/1", self.path("out.txt"), "/dev/stderr", "/proc/self/fd/2"):
            with self.subTest(name):
                with open(self.path("out.txt"), "ab") as out, open(self.path("err.txt"), "wb") as err:
                    result = subprocess.run([*EMULATOR, RENDER, "--batch", "-"], input=(
                        f"--output {self.path('a.bmp')}\n--output {batch_line([name])} 1,1,0,pi\n").encode(),
                        stdout=out, stderr=err, check=False, timeout=CHILD_SECONDS)
                with open(self.path("err.txt"), errors="replace") as err:
                    said = err.read()
                self.assertEqual(result.returncode, 2, f"exit status; stderr: {said}")
                what = "standard error" if name in ("/dev/stderr", "/proc/self/fd/2") else "standard output"
                self.assertEqual(said, f"{PREFIX}line 2: {what} has no place in a batch: give each picture a file\n")
                self.assertEqual(self.read(self.path("out.txt")), b"start\n")
                self.assertFalse(os.path.exists(self.path("a.bmp")))

    def held_batch(self, fifo, terminal, hold):
        """Runs a batch of two pictures, the first into fifo, whose reader
        holds it up for hold seconds from its first bytes on, with standard
        error on a terminal or a pipe. Returns the exit status, what came on
        standard error and the bytes the reader got."""
        text = f"--output {fifo} 3,1,-3pi,3pi\n--output {self.path('quick.bmp')}\n"
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        received = []

        def drain():
            # Held up from the first bytes on, however slowly the command
            # starts (under an emulator, say).
            select.select([reader], [], [], 60)
            time.sleep(hold)
            os.set_blocking(reader, True)
            while chunk := os.read(reader, 1 << 16):
                received.append(len(chunk))

        draining = threading.Thread(target=drain)
        draining.start()
        if terminal:
            controller, stderr = pty.openpty()
        else:
            controller, stderr = os.pipe()
        process = subprocess.Popen([*EMULATOR, RENDER, "--batch", "-"], stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL, stderr=stderr)
        os.close(stderr)
        process.stdin.write(text.encode())
        process.stdin.close()
        said = b""
        while True:
            try:
                chunk = os.read(controller, 4096)
            except OSError:  # the terminal's other side has closed
                break
            if not chunk:
                break
            said += chunk
        status = process.wait(timeout=60)
        draining.join()
        os.close(controller)
        os.close(reader)
        return status, said, sum(received)

    def test_progress_only_on_a_terminal_and_after_a_second(self):
        # The batch held up ever longer on a terminal until the progress line
        # comes, which the command shows only once a batch has run for a
        # while; then into a pipe twice as long, where nothing may come.
        fifo = self.path("slow")
        os.mkfifo(fifo)
        shown_after = None
        hold = 0.5
        while shown_after is None and hold <= 16:
            status, said, received = self.held_batch(fifo, True, hold)
            self.assertEqual(status, 0, said)
            self.assertEqual(received, BMP_SIZE_AT_DESIGNED_SIZE)
            if b" of 2 pictures" in said:
                shown_after = hold
                self.assertIn(b"\r" + PREFIX.encode() + b"2 of 2 pictures", said)
                self.assertTrue(said.endswith(b"pictures\r\n"), said)
            else:
                self.assertEqual(said, b"", f"held up {hold} s")
                hold *= 2
        self.assertIsNotNone(shown_after, "no progress line on a terminal, however long the batch was held up")
        status, said, received = self.held_batch(fifo, False, 2 * shown_after)
        self.assertEqual(status, 0, said)
        self.assertEqual(received, BMP_SIZE_AT_DESIGNED_SIZE)
        self.assertEqual(said, b"", f"into a pipe, held up {2 * shown_after} s")


if __name__ == "__main__":
    unittest.main()
