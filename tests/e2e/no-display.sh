#!/bin/sh
# SPDX-License-Identifier: MIT
# Without any display the program must say so in one line and exit with 1,
# not abort inside Qt.
program=$1
# A program that hangs fails here, with status 124, within a minute.
output=$(timeout --kill-after=5 60 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" </dev/null 2>&1)
status=$?
expected="sinegraph: cannot open a window: no display (DISPLAY is not set)"
if [ "$status" -ne 1 ] || [ "$output" != "$expected" ]; then
    echo "FAIL: status $status, output:"
    echo "$output"
    echo "expected status 1 and: $expected"
    exit 1
fi
echo "PASS"
