#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that two builds of sinegraph-render save the same BMP file.

Usage: same_picture.py REFERENCE_COMMAND OTHER_COMMAND

Each command is a sinegraph-render to run, with any emulator before it, as
one shell-quoted string. Both draw all 588 offered curves at the designed
size and save the picture; the files must be the same, byte for byte.
"""

import os
import shlex
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from known_values import CurveWords  # noqa: E402  (shared with the C++ tests)
from children import CHILD_SECONDS  # noqa: E402

HEADER_SIZE = 54
WIDTH = 862


def save(command, curves, path):
    result = subprocess.run([*shlex.split(command), "--output", path, *curves],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, check=False, timeout=CHILD_SECONDS)
    if result.returncode != 0:
        sys.exit(f"{command} failed: {result.stderr.strip()}")
    with open(path, "rb") as file:
        return file.read()


def where(offset):
    if offset < HEADER_SIZE:
        return f"header byte {offset}"
    pixel, byte = divmod(offset - HEADER_SIZE, 4)
    row, column = divmod(pixel, WIDTH)
    return f"pixel ({column}, {row} from the bottom), byte {byte} of it"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    reference, other = sys.argv[1:]
    try:
        curves = CurveWords(shlex.split(reference)).every_curve()
    except LookupError as error:
        sys.exit(str(error))
    with tempfile.TemporaryDirectory() as folder:
        want = save(reference, curves, os.path.join(folder, "reference.bmp"))
        got = save(other, curves, os.path.join(folder, "other.bmp"))
    if want == got:
        print(f"the same {len(got)} bytes")
        return
    if len(want) != len(got):
        sys.exit(f"{len(got)} bytes, the reference {len(want)}")
    offset = next(n for n, (w, g) in enumerate(zip(want, got)) if w != g)
    differing = sum(1 for w, g in zip(want, got) if w != g)
    sys.exit(f"{differing} bytes differ; the first at {where(offset)}: {got[offset]:#04x} where the reference has {want[offset]:#04x}")


if __name__ == "__main__":
    main()
