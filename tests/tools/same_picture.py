#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that two builds of sinegraph-render save the same BMP and PNG files.

Usage: same_picture.py REFERENCE_COMMAND OTHER_COMMAND

Each command is a sinegraph-render to run, with any emulator before it, as
one shell-quoted string. Both draw all 588 offered curves at the designed
size and save the picture as a BMP, and the designed picture with one curve
and with all of them as PNGs (whose bytes also depend on the compression of
the build's libpng and zlib); each file must be the same, byte for byte.
"""

import os
import shlex
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from known_values import CurveWords  # noqa: E402  (shared with the C++ tests)
from children import CHILD_SECONDS, Scratch  # noqa: E402

HEADER_SIZE = 54
WIDTH = 862


def save(command, curves, path):
    result = subprocess.run([*shlex.split(command), "--output", path, *curves],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, check=False, timeout=CHILD_SECONDS)
    if result.returncode != 0:
        sys.exit(f"{command} failed: {result.stderr.strip()}")
    with open(path, "rb") as file:
        return file.read()


def where(offset, name):
    if not name.endswith(".bmp"):
        return f"byte {offset}"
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
    pictures = [("all.bmp", curves), ("one.png", curves[:1]), ("all.png", curves)]
    failures = []
    with Scratch("sinegraph-same-picture-") as scratch:
        for name, drawn in pictures:
            want = save(reference, drawn, scratch.path("reference-" + name))
            got = save(other, drawn, scratch.path("other-" + name))
            if want == got:
                print(f"{name}: the same {len(got)} bytes")
            elif len(want) != len(got):
                failures.append(f"{name}: {len(got)} bytes, the reference {len(want)}")
            else:
                offset = next(n for n, (w, g) in enumerate(zip(want, got)) if w != g)
                differing = sum(1 for w, g in zip(want, got) if w != g)
                failures.append(f"{name}: {differing} bytes differ; the first at {where(offset, name)}: "
                                f"{got[offset]:#04x} where the reference has {want[offset]:#04x}")
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
