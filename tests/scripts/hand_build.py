#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The hand builds of docs/building.md on a machine without the test packages.

    hand_build.py CMAKE FOLDER

Run from the source folder. The hand build, by the default preset and by
"cmake -S . -B build -G Ninja", configures without GoogleTest, saying in one
line that the tests are left out, and generates a Ninja build, which uses
every processor unless told otherwise. What the run command's build preset
builds holds everything that "cmake --install" puts in place: both
programs and the compressed manual pages.
"""

import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from children import report  # noqa: E402


def main():
    cmake, folder = sys.argv[1], sys.argv[2]
    shutil.rmtree(folder, ignore_errors=True)
    failures = []
    without_googletest = "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"

    for name, arguments in (("the default preset", ["--preset", "default"]),
                            ("the plain build", ["-S", ".", "-G", "Ninja"])):
        build = os.path.join(folder, re.sub(r"\W+", "-", name))
        result = subprocess.run([cmake, *arguments, "-B", build, without_googletest],
                                capture_output=True, text=True, check=False)
        if result.returncode != 0:
            failures.append(f"{name} does not configure without GoogleTest: {result.stderr.strip()[-600:]}")
            continue
        said = [line for line in result.stdout.splitlines() if "tests are not built" in line]
        if said != ["-- The tests are not built: GoogleTest (libgtest-dev) not found "
                    "(scripts/install-deps test installs them)"]:
            failures.append(f"{name}: the lines about the tests are {said}")
        if not os.path.exists(os.path.join(build, "build.ninja")):
            failures.append(f"{name} is not a Ninja build, which would use every processor")

    with open("CMakePresets.json", encoding="utf-8") as presets:
        run_preset = next(p for p in json.load(presets)["buildPresets"] if p["name"] == "run")
    build = os.path.join(folder, "run")
    result = subprocess.run([cmake, "--preset", "run", "-B", build, without_googletest],
                            capture_output=True, text=True, check=False)
    if result.returncode != 0:
        failures.append(f"the run preset does not configure: {result.stderr.strip()[-600:]}")
    else:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
            ninja = re.search(r"^CMAKE_MAKE_PROGRAM:\w+=(.*)$", cache.read(), re.M).group(1)
        commands = subprocess.run([ninja, "-C", build, "-t", "commands", *run_preset.get("targets", ["all"])],
                                  capture_output=True, text=True, check=True).stdout
        for needed, made_by in (("app/sinegraph", "-o app/sinegraph "),
                                ("tools/sinegraph-render", "-o tools/sinegraph-render "),
                                ("the manual pages", f"gzip -9 -n -f {build}/packaging/sinegraph.1\n"),
                                ("the manual pages", f"gzip -9 -n -f {build}/packaging/sinegraph-render.1\n"),
                                ("the changelog", f"gzip -9 -n -f {build}/packaging/changelog\n")):
            if made_by not in commands:
                failures.append(f"the run command's build leaves out {needed}, which installing takes")

    shutil.rmtree(folder, ignore_errors=True)
    return report("hand-build", failures)


if __name__ == "__main__":
    sys.exit(main())
