#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The documents' references hold: every test that docs/saving.md names
for a promise is a test in the file it names, and every relative link of
the README, docs/ and bench/README.md leads to a file of the tree.

    docs_test.py [-v]
"""

import glob
import os
import re
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def read(relative):
    with open(os.path.join(ROOT, relative), encoding="utf-8") as file:
        return file.read()


def named_tests(saving):
    """(promise, file, test) for each test of the table's second column."""
    table = saving[saving.index("## The promises and their tests"):]
    for row in table.splitlines():
        cells = [cell.strip() for cell in row.strip().strip("|").split("|")]
        if len(cells) != 2 or cells[0] in ("promise", "---"):
            continue
        promise, tests = cells
        for group in tests.split(";"):
            if ":" not in group:
                continue
            file, names = group.split(":", 1)
            file = file.strip().strip("`")
            for name in re.findall(r"`([^`]+)`", names):
                yield promise, file, name


def defines(source, name):
    """Whether the source defines the test as the table names it."""
    if name.startswith("e2e."):  # a scenario of drive.py
        return f'"{name[len("e2e."):]}"' in source
    suite, _, case = name.rpartition(".")
    if not suite:  # a Qt Test function
        return re.search(rf"\bvoid {re.escape(case)}\(\)", source) is not None
    if case.startswith("test_"):  # a Python case of its class
        match = re.search(rf"^class {re.escape(suite)}\(.*?(?=^class |\Z)", source, re.M | re.S)
        return match is not None and re.search(rf"^    def {re.escape(case)}\(", match.group(0), re.M) is not None
    return re.search(rf"^TEST(_F|_P)?\({re.escape(suite)}, {re.escape(case)}\)", source, re.M) is not None


class SavingTable(unittest.TestCase):
    maxDiff = None

    def test_every_named_test_is_there(self):
        rows = list(named_tests(read("docs/saving.md")))
        self.assertGreater(len(rows), 0, "docs/saving.md names no test")
        missing = []
        for promise, file, name in rows:
            path = os.path.join("tests", file)
            if not os.path.isfile(os.path.join(ROOT, path)):
                missing.append(f"{path} (for '{promise}') is not a file")
            elif not defines(read(path), name):
                missing.append(f"{path} has no test {name} (for '{promise}')")
        self.assertEqual(missing, [])


class Links(unittest.TestCase):
    maxDiff = None

    def test_relative_links_lead_to_files(self):
        documents = ["README.md", "bench/README.md",
                     *sorted(os.path.relpath(p, ROOT) for p in glob.glob(os.path.join(ROOT, "docs", "*.md")))]
        broken = []
        for document in documents:
            for target in re.findall(r"\]\(([^)\s]+)\)", read(document)):
                if re.match(r"^[a-z]+:", target) or target.startswith("#"):
                    continue
                path = os.path.normpath(os.path.join(os.path.dirname(document), target.split("#")[0]))
                if not os.path.exists(os.path.join(ROOT, path)):
                    broken.append(f"{document}: {target}")
        self.assertEqual(broken, [])


if __name__ == "__main__":
    unittest.main()
