# SPDX-License-Identifier: MIT
"""What the Python tests share about the programs they start: how long they
wait for one, a scratch folder for what it writes, how its result is checked,
and how a script of checks reports.

CHILD_SECONDS is long enough for the slowest run under an emulator, and
shorter than ctest's limit for a test, so that a program that hangs fails its
own test, named, with the command it ran. SINEGRAPH_CHILD_SECONDS sets
another bound."""

import os
import shutil
import sys
import tempfile
import unittest

CHILD_SECONDS = float(os.environ.get("SINEGRAPH_CHILD_SECONDS", "240"))


class Scratch:
    """A new, empty folder of its own under the temporary folder, named by its
    real path (programs join relative paths to the current folder as the
    system reports it); remove() takes it away with all it holds. As a
    context manager it is removed on leaving."""

    def __init__(self, prefix):
        self.folder = os.path.realpath(tempfile.mkdtemp(prefix=prefix))

    def path(self, *names):
        return os.path.join(self.folder, *names)

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.remove()


def differences(result, status, stdout=None, stderr=None):
    """What differs between a finished child's result (a CompletedProcess, or
    anything with returncode, stdout and stderr) and the status, standard
    output and standard error expected (None: not checked), as a list of
    texts; empty when nothing does."""
    found = []
    if result.returncode != status:
        found.append(f"exit status {result.returncode}, expected {status}")
    for name, want, got in (("standard output", stdout, result.stdout), ("standard error", stderr, result.stderr)):
        if want is not None and got != want:
            found.append(f"{name} {shorter(got)}, expected {shorter(want)}")
    if found and stderr is None and result.stderr:
        found.append(f"standard error {shorter(result.stderr)}")
    return found


def shorter(output, limit=2000):
    """The output as repr() gives it, cut after limit characters."""
    text = repr(output)
    return text if len(text) <= limit else f"{text[:limit]}... ({len(output)} in all)"


class ChildTestCase(unittest.TestCase):
    """A test of programs it starts, with a scratch folder of its own for
    each test (self.folder, self.path(NAME)), removed afterwards."""

    SCRATCH_PREFIX = "sinegraph-test-"

    def setUp(self):
        scratch = Scratch(self.SCRATCH_PREFIX)
        self.addCleanup(scratch.remove)
        self.folder = scratch.folder

    def path(self, *names):
        return os.path.join(self.folder, *names)

    def assertResult(self, result, status, stdout=None, stderr=None, what=None):
        """The child ended with status and, where given, exactly this standard
        output and standard error."""
        found = differences(result, status, stdout, stderr)
        if found:
            self.fail((f"{what}: " if what else "") + "; ".join(found))

    def assertDone(self, result, stdout=None, what=None):
        """The child ended with 0 and said nothing on standard error."""
        self.assertResult(result, 0, stdout, "" if isinstance(result.stderr, str) else b"", what)


def report(name, failures):
    """Prints each failure (FAIL: ...) to standard error, or PASS name;
    returns the exit status of a script of checks."""
    for failure in failures:
        print(f"FAIL: {failure}", file=sys.stderr)
    if not failures:
        print(f"PASS {name}")
    return 1 if failures else 0
