# SPDX-License-Identifier: MIT
"""How long the Python tests wait for a program they start.

Long enough for the slowest run under an emulator, and shorter than ctest's
limit for a test, so that a program that hangs fails its own test, named,
with the command it ran. SINEGRAPH_CHILD_SECONDS sets another bound."""

import os

CHILD_SECONDS = float(os.environ.get("SINEGRAPH_CHILD_SECONDS", "240"))
