#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command in an X server of its own (xvfb-run -a) and passes on its
# exit status. Two xvfb-run -a started at the same moment can pick the same
# display, and then one of them fails to start its server; that case, told
# apart by the command never having begun, is tried again.
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "in-xvfb.sh: xvfb-run is not installed" >&2
    exit 1
fi
began=$(mktemp -u "${TMPDIR:-/tmp}/sinegraph-xvfb-began.XXXXXX")
trap 'rm -f "$began"' EXIT
for attempt in 1 2 3; do
    env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" sh -c ': >"$0"; exec "$@"' "$began" "$@" </dev/null
    status=$?
    if [ "$status" -eq 0 ] || [ -e "$began" ]; then
        exit "$status"
    fi
    sleep "$attempt"
done
echo "in-xvfb.sh: the X server did not start" >&2
exit 1
