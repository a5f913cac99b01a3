# SPDX-License-Identifier: MIT
"""The tables of KnownValues.h for the Python tests, read from the header itself
so that each table has one definition: the lines between "// begin NAME" and
"// end NAME", with C++'s braces read as Python lists."""

import ast
import os
import re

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


# The dialog's limit items by index, as the render command writes them.
LOWER_LIMITS = ["-3pi", "-2pi", "-pi", "0"]
UPPER_LIMITS = ["pi", "2pi", "3pi"]


def designed_file_bytes():
    """The bytes of a picture file at the designed size 862 x 454."""
    return table("designed file bytes")[0]


def runs():
    """The known runs at 862 x 454: (curve text, first point, the points after it,
    the last points, lines drawn, points on row 0, points on row 454)."""
    result = []
    for a, b, lower, upper, first, following, ending, lines, on_row0, on_row454 in table("runs"):
        result.append((f"{a},{b},{LOWER_LIMITS[lower]},{UPPER_LIMITS[upper]}", tuple(first),
                       [tuple(p) for p in following], [tuple(p) for p in ending], lines, on_row0, on_row454))
    return result


def bad_arguments():
    """(arguments, what the error must say) for each refused command line."""
    return [(list(args), fragment) for args, fragment in table("bad arguments")]


def dialog_tab_order():
    """The parameter dialog's controls by object name in Tab order from A."""
    return list(table("dialog tab order"))
