#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The program's command line, without any display.

    command-line.py PROGRAM VERSION

--help prints a short usage and --version the version, both on standard
output with status 0 and nothing on standard error, without a display. A Qt
option that names a platform (-platform offscreen) needs no display either:
the program then starts and keeps running until it is ended here. The
program carries no benchmark hook.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from children import differences, report  # noqa: E402


def waits_for_events(pid):
    """Whether the process's main thread is blocked in poll (an event loop
    with nothing to do), as the kernel tells in its wait channel."""
    try:
        with open(f"/proc/{pid}/task/{pid}/wchan") as channel:
            waiting = channel.read()
        with open(f"/proc/{pid}/task/{pid}/stat") as stat:
            state = stat.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return False
    return state == "S" and "poll" in waiting


def main():
    program, version = sys.argv[1], sys.argv[2]
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    failures = []

    def run(*arguments):
        return subprocess.run([program, *arguments], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=30)

    shown = run("--help")
    failures += [f"--help: {difference}" for difference in differences(shown, 0, stderr="")]
    usage = shown.stdout
    if not usage.startswith("Usage: sinegraph"):
        failures.append(f"--help does not begin with the usage line: {usage[:60]!r}")
    for named in ("--help", "--version", "-platform"):
        if named not in usage:
            failures.append(f"--help does not name {named}")
    if len(usage.splitlines()) > 24:
        failures.append(f"--help is not short: {len(usage.splitlines())} lines")

    shown = run("--version")
    failures += [f"--version: {difference}" for difference in differences(shown, 0, f"sinegraph {version}\n", "")]

    # The benchmarks' hook that ended the program after its first paint is
    # not in the program: it is preloaded by the benchmark script alone.
    hook = "SINEGRAPH_EXIT_AFTER_FIRST_PAINT"
    with open(program, "rb") as binary:
        if hook.encode() in binary.read():
            failures.append(f"the program still names {hook}")

    # Qt's own options still reach Qt: with a platform named, no display is
    # needed. The old hook's variable, set, must not end it either.
    started = subprocess.Popen([program, "-platform", "offscreen"],
                               env=dict(env, HOME=os.environ.get("TMPDIR", "/tmp"), **{hook: "1"}),
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    # Waits until the program's main thread blocks for events: by then it
    # has started, shown its window and painted it, and any quit posted on
    # the way (as the old hook posted one at the first paint) has been
    # carried out, since Qt handles posted events before it blocks.
    status = None
    deadline = time.monotonic() + 60
    while (status := started.poll()) is None and not waits_for_events(started.pid):
        if time.monotonic() > deadline:
            failures.append("-platform offscreen: the program did not come to wait for events within 60 s")
            break
        time.sleep(0.02)
    if status is None:
        started.terminate()
        started.wait(timeout=30)
    else:
        failures.append(f"-platform offscreen: the program ended at once with status {status}: "
                        f"{started.stderr.read().strip()!r}")
    started.stdout.close()
    started.stderr.close()

    return report("command-line", failures)


if __name__ == "__main__":
    sys.exit(main())
