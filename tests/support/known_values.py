# SPDX-License-Identifier: MIT
"""The tables of KnownValues.h for the Python tests, read from the header itself
so that each table has one definition: the lines between "// begin NAME" and
"// end NAME", with C++'s braces read as Python lists. What a curve is made of
(the factors, the limits' texts) is the core's table, which the render
command's --help tells: CurveWords reads it there."""

import ast
import os
import re
import subprocess

from children import CHILD_SECONDS

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "KnownValues.h")


def table(name):
    with open(HEADER, encoding="utf-8") as header:
        text = header.read()
    match = re.search(r"// begin " + re.escape(name) + r"\n(.*?)\n\s*// end " + re.escape(name) + r"\n", text, re.S)
    if not match:
        raise LookupError(f"no table '{name}' in {HEADER}")
    lines = [line for line in match.group(1).splitlines() if not line.strip().startswith("//")]
    body = "\n".join(lines).replace("{", "[").replace("}", "]")
    return ast.literal_eval("[" + body + "]")


class CurveWords:
    """What a curve is made of, as the render command's --help tells it from
    the core's table: the factors A and B take, and the texts of the lower and
    upper limits in table order (a curve's limits are indices into them)."""

    def __init__(self, command):
        """command: the render command to run, with any emulator before it, as a list."""
        result = subprocess.run([*command, "--help"], stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, check=False, timeout=CHILD_SECONDS)
        found = re.search(r"A and B whole numbers from (-?\d+) to (-?\d+),\s+"
                          r"LOWER one of (.+?), UPPER one of (.+?)\n", result.stdout)
        if result.returncode != 0 or not found:
            raise LookupError(f"{command} --help tells no curve's parts: {result.stderr.strip()}")
        self.factors = range(int(found.group(1)), int(found.group(2)) + 1)
        self.lower = found.group(3).split(" ")
        self.upper = found.group(4).split(" ")

    def text(self, a, b, lower, upper):
        """The command's text of a curve whose limits are given by index."""
        return f"{a},{b},{self.lower[lower]},{self.upper[upper]}"

    def every_curve(self):
        """The text of every curve the dialog offers, A, B, lower, upper in order."""
        return [self.text(a, b, lower, upper) for a in self.factors for b in self.factors
                for lower in range(len(self.lower)) for upper in range(len(self.upper))]


def designed_file_bytes():
    """The bytes of a picture file at the designed size 862 x 454."""
    return table("designed file bytes")[0]


def runs(words):
    """The known runs at 862 x 454, their curves spelt with words (CurveWords):
    (curve text, first point, the points after it, the last points, lines
    drawn, points on row 0, points on row 454)."""
    result = []
    for curve, first, following, ending, lines, on_row0, on_row454 in table("runs"):
        result.append((words.text(*curve), tuple(first),
                       [tuple(p) for p in following], [tuple(p) for p in ending], lines, on_row0, on_row454))
    return result


def bad_arguments():
    """(arguments, what the error must say) for each refused command line."""
    return [(list(args), fragment) for args, fragment in table("bad arguments")]


def dialog_tab_order():
    """The parameter dialog's controls by object name in Tab order from A."""
    return list(table("dialog tab order"))
