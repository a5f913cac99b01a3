#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""scripts/install-deps by release: the names and cross architectures it
takes from /etc/os-release, read here from a file of each case's own
(SINEGRAPH_OS_RELEASE), with --dry-run, which changes nothing."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from children import CHILD_SECONDS  # noqa: E402

INSTALL_DEPS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "install-deps")

BOOKWORM = 'PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\nID=debian\nVERSION_ID="12"\nVERSION_CODENAME=bookworm\n'
TRIXIE = 'PRETTY_NAME="Debian GNU/Linux 13 (trixie)"\nID=debian\nVERSION_ID="13"\nVERSION_CODENAME=trixie\n'
FORKY = 'PRETTY_NAME="Debian GNU/Linux forky/sid"\nID=debian\nVERSION_CODENAME=forky\n'
UBUNTU = 'PRETTY_NAME="Ubuntu 24.04 LTS"\nID=ubuntu\nVERSION_ID="24.04"\nVERSION_CODENAME=noble\n'
NO_CODENAME = 'PRETTY_NAME="Somewhere 1"\nID=somewhere\nVERSION_ID="1"\n'


def install_deps(os_release, *arguments):
    with tempfile.NamedTemporaryFile("w", suffix=".os-release") as file:
        file.write(os_release)
        file.flush()
        env = dict(os.environ, SINEGRAPH_OS_RELEASE=file.name)
        return subprocess.run(["bash", INSTALL_DEPS, *arguments], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, check=False, timeout=CHILD_SECONDS)


def needed(result):
    """The packages a dry run names, from its "Needed on RELEASE: ..." line."""
    for line in result.stdout.splitlines():
        if line.startswith("Needed on "):
            return line.split(": ", 1)[1].split()
    raise AssertionError(f"no 'Needed on' line in: {result.stdout!r} {result.stderr!r}")


class CrossArchitectures(unittest.TestCase):
    CASES = [
        ("Debian 12", BOOKWORM, "arm64 armhf armel i386 ppc64el riscv64 s390x mips64el mipsel"),
        ("Debian 13", TRIXIE, "arm64 armhf armel i386 ppc64el riscv64 s390x"),
        # Another release: those of the newest tested one.
        ("Debian unstable", FORKY, "arm64 armhf armel i386 ppc64el riscv64 s390x"),
    ]

    def test_each_release_its_own(self):
        for name, os_release, expected in self.CASES:
            with self.subTest(name):
                result = install_deps(os_release, "--cross-architectures")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.strip(), expected)


class Names(unittest.TestCase):
    # release, set, a name it must install, a name it must not
    CASES = [
        ("Debian 12", BOOKWORM, "fuzz", "libclang-rt-14-dev", "libclang-rt-19-dev"),
        ("Debian 13", TRIXIE, "fuzz", "libclang-rt-19-dev", "libclang-rt-14-dev"),
        ("Debian 12", BOOKWORM, "default", "wayland-utils", "clang"),
        ("Debian 13", TRIXIE, "default", "wayland-utils", "g++-mipsel-linux-gnu"),
        ("Debian 12", BOOKWORM, "cross", "g++-riscv64-linux-gnu", "clang"),
        ("Debian 13", TRIXIE, "cross", "g++-riscv64-linux-gnu", "g++-mipsel-linux-gnu"),
        ("Debian 13", TRIXIE, "run", "qt6-base-dev", "lintian"),
    ]

    def test_the_release_names(self):
        for name, os_release, which, wanted, unwanted in self.CASES:
            with self.subTest(f"{name}, {which}"):
                result = install_deps(os_release, "--dry-run", which)
                self.assertEqual(result.returncode, 0, result.stderr)
                names = needed(result)
                self.assertIn(wanted, names)
                self.assertNotIn(unwanted, names)
                self.assertEqual(result.stderr, "", "a tested release is not remarked on")

    def test_another_release_is_named_and_tried(self):
        for os_release, found in ((FORKY, "Debian GNU/Linux forky/sid (forky)"), (UBUNTU, "Ubuntu 24.04 LTS (noble)")):
            with self.subTest(found):
                result = install_deps(os_release, "--dry-run", "run", "default")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(f"found {found}, not Debian 12 or 13", result.stderr)
                self.assertIn("trying its own package names", result.stderr)
                names = needed(result)
                self.assertIn("build-essential", names)
                self.assertIn("qt6-base-dev", names)

    def test_without_a_codename_it_fails_saying_why(self):
        result = install_deps(NO_CODENAME, "--dry-run", "run")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("names no VERSION_CODENAME", result.stderr)
        self.assertNotIn("Needed on", result.stdout)

    def test_an_unknown_set_is_refused(self):
        result = install_deps(TRIXIE, "--dry-run", "everything")
        self.assertEqual(result.returncode, 2)
        self.assertIn("usage:", result.stderr)


if __name__ == "__main__":
    unittest.main()
