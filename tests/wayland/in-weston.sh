#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command as a client of a Wayland compositor of its own (Weston,
# headless, drawing with pixman: without it the headless output renders
# nothing) and passes on its exit status. The compositor gets a private
# runtime folder and a socket name of its own, so that several runs can go on
# at once, and no X display is passed on, so that the command cannot fall back
# to X11. It is ended, and its folder removed, whatever the command does.
# wayland-info (wayland-utils) is the Wayland project's own client of that
# name; Weston's weston-info is gone from newer releases.
for program in weston wayland-info; do
    if ! command -v "$program" >/dev/null 2>&1; then
        echo "in-weston.sh: $program is not installed" >&2
        exit 1
    fi
done
runtime=$(mktemp -d "${TMPDIR:-/tmp}/sinegraph-weston.XXXXXX") || exit 1
chmod 700 "$runtime"
socket=sinegraph-$$
weston_pid=
finish() {
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
    rm -rf "$runtime"
}
trap finish EXIT
trap 'exit 1' HUP INT TERM

XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --use-pixman \
    --width=1280 --height=1024 --socket="$socket" --idle-time=0 \
    --log="$runtime/weston.log" </dev/null >/dev/null 2>&1 &
weston_pid=$!

# The compositor is ready once a client sees its desktop shell, which it
# offers after its socket.
ready=no
for attempt in $(seq 100); do
    if ! kill -0 "$weston_pid" 2>/dev/null; then
        break
    fi
    if XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket timeout 5 wayland-info 2>/dev/null | grep -q "'xdg_wm_base'"; then
        ready=yes
        break
    fi
    sleep 0.1
done
if [ "$ready" != yes ]; then
    echo "in-weston.sh: Weston did not start; its log:" >&2
    cat "$runtime/weston.log" >&2
    exit 1
fi

# A headless Weston has no seat, yet offers text input; Qt's input context
# for it then looks for the seat's keyboard and crashes on the first key into
# a text field. Naming an input method that does not exist leaves Qt with
# none, as on a compositor without text input.
env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland QT_IM_MODULE=none \
    "$@" </dev/null
status=$?
if [ "$status" -ne 0 ]; then
    echo "in-weston.sh: exit status $status; Weston's log:" >&2
    cat "$runtime/weston.log" >&2
fi
exit "$status"
