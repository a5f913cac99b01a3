#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that two builds of sinegraph-render trace the same points.

Usage: same_points.py SIZES_HEADER REFERENCE_COMMAND OTHER_COMMAND

Each command is a sinegraph-render to run, with any emulator before it, as
one shell-quoted string. For every size in the header (lines "{ W, H,") both
print the points of all 588 offered curves; the outputs must be the same.
Sizes the command does not take (a side of 0, or one above the largest it
tells) are left out: the core tests cover those on both platforms.
"""

import concurrent.futures
import os
import re
import shlex
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from known_values import CurveWords  # noqa: E402  (shared with the C++ tests)
from children import CHILD_SECONDS  # noqa: E402


def sizes(header, largest):
    with open(header) as source:
        found = [(int(w), int(h)) for w, h in re.findall(r"^\s*\{ (\d+), (\d+), \"", source.read(), re.M)]
    # The command makes no empty picture; the core's own tests trace those
    # sizes on both builds.
    return [(w, h) for w, h in found if 1 <= w <= largest and 1 <= h <= largest]


def points(command, curves, width, height):
    result = subprocess.run([*shlex.split(command), "--size", f"{width}x{height}", "--points", *curves],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, check=False, timeout=CHILD_SECONDS)
    if result.returncode != 0:
        sys.exit(f"{command} at {width}x{height} failed: {result.stderr.strip()}")
    return result.stdout


def compare(reference, other, curves, size):
    width, height = size
    want = points(reference, curves, width, height).split("\n\n")
    got = points(other, curves, width, height).split("\n\n")
    for curve, w, g in zip(curves, want, got):
        if w != g:
            for n, (lw, lg) in enumerate(zip(w.splitlines(), g.splitlines())):
                if lw != lg:
                    return f"{width}x{height}, curve {curve}, point {n}: {lg} where the reference has {lw}"
            return f"{width}x{height}, curve {curve}: {len(g.splitlines())} points, the reference {len(w.splitlines())}"
    if len(want) != len(got):
        return f"{width}x{height}: {len(got)} curves, the reference {len(want)}"
    return None


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    header, reference, other = sys.argv[1:]
    try:
        words = CurveWords(shlex.split(reference))
    except LookupError as error:
        sys.exit(str(error))
    all_sizes = sizes(header, words.max_side)
    if not all_sizes:
        sys.exit(f"no sizes in {header}")
    curves = words.every_curve()
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
        differences = [d for d in pool.map(lambda s: compare(reference, other, curves, s), all_sizes) if d]
    for difference in differences:
        print(difference)
    print(f"{len(all_sizes)} sizes, {len(curves)} curves each: "
          f"{'the same points' if not differences else f'{len(differences)} sizes differ'}")
    sys.exit(1 if differences else 0)


if __name__ == "__main__":
    main()
