#!/usr/bin/env python3
"""Runs the real sinegraph-render and checks what it prints, writes and says.

The binary's path comes in SINEGRAPH_RENDER, and in SINEGRAPH_RENDER_EMULATOR
the command that runs it where it was built for another processor (such as
"qemu-aarch64 -L /usr/aarch64-linux-gnu"); name test classes on the command
line to run only those, as unittest does.
"""

import os
import shlex
import shutil
import subprocess
import tempfile
import unittest

from PIL import Image

RENDER = os.environ["SINEGRAPH_RENDER"]
EMULATOR = shlex.split(os.environ.get("SINEGRAPH_RENDER_EMULATOR", ""))
PREFIX = "sinegraph-render: "
BMP_SIZE_AT_DESIGNED_SIZE = 1_565_446


def render(args, cwd=None):
    return subprocess.run([*EMULATOR, RENDER, *args], cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, check=False)


def points_of(block):
    return [tuple(int(n) for n in line.split(" ")) for line in block.splitlines()]


class TempFolder(unittest.TestCase):
    """Each test gets a folder of its own, removed afterwards."""

    def setUp(self):
        # The real path: the command joins relative paths to the current
        # folder as the system reports it.
        self.folder = os.path.realpath(tempfile.mkdtemp(prefix="sinegraph-render-"))
        self.addCleanup(shutil.rmtree, self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def assertDone(self, result):
        self.assertEqual(result.returncode, 0, f"exit status; stderr: {result.stderr}")
        self.assertEqual(result.stderr, "")


class WorkedRuns(TempFolder):
    # A, B, limits -> first point, the points after it, the last point (and the
    # two before it where known), the number of lines drawn.
    RUNS = [
        ("3,1,-3pi,3pi", (0, 227), [(1, 232), (2, 237), (3, 242), (4, 247), (5, 252)],
         [(859, 212), (860, 217), (861, 222)], 861),
        ("-2,3,0,pi", (431, 227), [(432, 237), (433, 247), (434, 257)], [(573, 244)], 142),
        ("1,0,-pi,2pi", (287, 227), [(288, 227), (289, 227), (290, 227)], [(717, 227)], 430),
    ]

    def test_each_run_alone(self):
        for curve, first, following, ending, lines in self.RUNS:
            with self.subTest(curve=curve):
                result = render(["--points", curve])
                self.assertDone(result)
                points = points_of(result.stdout)
                self.assertEqual(len(points), lines + 1, "points = lines drawn + the pen's first point")
                self.assertEqual(points[0], first)
                self.assertEqual(points[1:1 + len(following)], following)
                self.assertEqual(points[-len(ending):], ending)

    def test_full_width_run_touches_both_edges(self):
        points = points_of(render(["--points", "3,1,-3pi,3pi"]).stdout)
        self.assertEqual(sum(1 for _, row in points if row == 0), 18)
        self.assertEqual(sum(1 for _, row in points if row == 454), 18)

    def test_dialog_texts_give_the_same_points(self):
        short = render(["--points", "3,1,-3pi,3pi"])
        dialog = render(["--points", "3,1,-3*PI,3*pi"])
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
        args = ["3,1,-3pi,3pi", "-2,3,0,pi", "1,0,-pi,2pi"]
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
    # Arguments (run in the test's folder, where "out.bmp" would be written)
    # and what the one line on stderr must name.
    CASES = [
        ([], "no curve given"),
        (["--points"], "no curve given"),
        (["1,1,0,pi"], "nothing to do"),
        (["--bogus", "--output", "out.bmp"], "'--bogus'"),
        (["-x", "--output", "out.bmp", "1,1,0,pi"], "'-x'"),
        (["--output", "out.bmp", "--size"], "--size"),
        (["--size", "99999999999x1", "--output", "out.bmp"], "'99999999999x1'"),
        (["--size", "0x454", "--output", "out.bmp"], "'0x454'"),
        (["--size=+8x8", "--output", "out.bmp"], "'+8x8'"),
        (["--size", "8x8 ", "--output", "out.bmp"], "'8x8 '"),
        (["--output", "out.bmp", "4,1,0,pi"], "'4'"),
        (["--output", "out.bmp", "1,-4,0,pi"], "'-4'"),
        (["--output", "out.bmp", "1,1,0,pi", "1,1,0"], "'1,1,0'"),
        (["--output", "out.bmp", "1,1,pi,pi"], "lower limit 'pi'"),
        (["--output", "out.bmp", "1,1,0,4pi"], "upper limit '4pi'"),
        (["--output", "out.bmp", "1,1,0,pi", "--points=1"], "--points"),
        (["--output", "out.bmp", "--", "--points"], "'--points'"),
    ]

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
        self.assertTrue(result.stdout.startswith(
            "Usage: sinegraph-render [--size WxH] [--output FILE] [--points] CURVE...\n"), result.stdout)


class SaveFailure(TempFolder):
    def test_missing_folder(self):
        target = self.path("missing/y.bmp")
        result = render(["--output", target, "--points", "1,1,0,pi"])
        self.assertEqual(result.returncode, 1, f"exit status; stderr: {result.stderr}")
        self.assertEqual(result.stderr, f'{PREFIX}Cannot create file "{target}". No such file or directory\n')
        self.assertEqual(result.stdout, "", "nothing is printed when the save fails")
        self.assertEqual(os.listdir(self.folder), [])

    def test_relative_path_is_shown_in_full_without_resolving_links(self):
        os.mkdir(self.path("real"))
        os.symlink("real", self.path("link"))
        result = render(["--output", "link/missing/y.bmp"], cwd=self.folder)
        self.assertEqual(result.returncode, 1, f"exit status; stderr: {result.stderr}")
        self.assertEqual(result.stderr,
                         f'{PREFIX}Cannot create file "{self.folder}/link/missing/y.bmp". No such file or directory\n')

    def test_full_standard_output_is_an_error(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full here")
        with open("/dev/full", "w") as full:
            result = subprocess.run([*EMULATOR, RENDER, "--points", "1,1,0,pi"], stdin=subprocess.DEVNULL,
                                    stdout=full, stderr=subprocess.PIPE, text=True, check=False)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, f"{PREFIX}cannot write to standard output\n")


if __name__ == "__main__":
    unittest.main()
