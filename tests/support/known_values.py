# SPDX-License-Identifier: MIT
"""The facts the Python tests check against, each with its one definition
elsewhere: the tables of KnownValues.h from the JSON file that the build
writes from the header (SINEGRAPH_KNOWN_VALUES names it), and what a curve is
made of from the render command itself (CurveWords)."""

import functools
import json
import os
import subprocess

from children import CHILD_SECONDS


@functools.lru_cache(maxsize=None)
def tables():
    path = os.environ.get("SINEGRAPH_KNOWN_VALUES")
    if not path:
        raise LookupError("SINEGRAPH_KNOWN_VALUES names no file of known values (the build writes "
                          "tests/support/known-values.json)")
    with open(path, encoding="utf-8") as file:
        return json.load(file)


class CurveWords:
    """What a curve is made of, as the render command tells it (its --facts):
    the factors A and B take, and the texts of the lower and upper limits in
    table order (a curve's limits are indices into them); and the largest
    side of a picture it draws."""

    def __init__(self, command):
        """command: the render command to run, with any emulator before it, as a list."""
        result = subprocess.run([*command, "--facts"], stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, check=False, timeout=CHILD_SECONDS)
        try:
            facts = json.loads(result.stdout) if result.returncode == 0 else None
        except ValueError:
            facts = None
        if not facts:
            raise LookupError(f"{command} --facts tells no curve's parts: {result.stderr.strip()}")
        self.factors = range(facts["factor_min"], facts["factor_max"] + 1)
        self.lower = facts["lower_limits"]
        self.upper = facts["upper_limits"]
        self.max_side = facts["max_side"]

    def text(self, a, b, lower, upper):
        """The command's text of a curve whose limits are given by index."""
        return f"{a},{b},{self.lower[lower]},{self.upper[upper]}"

    def every_curve(self):
        """The text of every curve the dialog offers, A, B, lower, upper in order."""
        return [self.text(a, b, lower, upper) for a in self.factors for b in self.factors
                for lower in range(len(self.lower)) for upper in range(len(self.upper))]


def designed_file_bytes():
    """The bytes of a picture file at the designed size 862 x 454."""
    return tables()["designed_file_bytes"]


def runs():
    """The known runs at 862 x 454: (curve as the command takes it, first
    point, the points after it, the last points, lines drawn, points on row
    0, points on row 454; -1 where no count is known)."""
    return [(run["curve"], tuple(run["first"]), [tuple(p) for p in run["following"]],
             [tuple(p) for p in run["ending"]], run["lines"], run["points_on_row_0"], run["points_on_row_454"])
            for run in tables()["runs"]]


def bad_arguments():
    """(arguments, what the error must say) for each refused command line."""
    return [(bad["args"], bad["fragment"]) for bad in tables()["bad_arguments"]]


def dialog_tab_order():
    """The parameter dialog's controls by object name in Tab order from A."""
    return tables()["dialog_tab_order"]
