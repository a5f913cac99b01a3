#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command in an X server of its own (xvfb-run -a, a screen of
# 1280x1024 at 24 bits, or SINEGRAPH_XVFB_SCREEN, that does not reset when
# its last client leaves) with
# Qt's X11 platform, and passes on its exit status. Two xvfb-run -a started
# at the same moment can pick the same display number; the one that loses
# either fails to start its server or is left with a display that nobody
# answers on (the other server, which refuses its cookie). Both are told
# apart from a failing command by the command never having begun, and tried
# again on another number.
#   in-xvfb.sh COMMAND [ARGUMENT...]
for program in xvfb-run xdpyinfo; do
    if ! command -v "$program" >/dev/null 2>&1; then
        echo "in-xvfb.sh: $program is not installed" >&2
        exit 1
    fi
done
began=$(mktemp -u "${TMPDIR:-/tmp}/sinegraph-xvfb-began.XXXXXX")
trap 'rm -f "$began"' EXIT
for attempt in 1 2 3 4 5; do
    env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 ${SINEGRAPH_XVFB_SCREEN:-1280x1024x24} -noreset" \
        sh -c 'timeout 20 xdpyinfo >/dev/null 2>&1 || exit 1; : >"$0"; exec "$@"' "$began" "$@" </dev/null
    status=$?
    if [ -e "$began" ]; then
        exit "$status"
    fi
    echo "in-xvfb.sh: no X server answered on attempt $attempt; trying again" >&2
    sleep "$attempt"
done
echo "in-xvfb.sh: the X server did not start" >&2
exit 1
