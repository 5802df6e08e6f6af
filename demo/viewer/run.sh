#!/bin/sh
# The viewer against a demo shop on 127.0.0.1, signed in through the
# auto-login address. Usage: demo/viewer/run.sh [BUILD_DIR]   (default: build)
# On the user's display the login dialog waits for OK; without a display the
# run happens on a virtual one and a screenshot is saved.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
ordaview="$build/viewer/app/ordaview"
python=/usr/bin/python3
shot="${VORQ_DEMO_SHOT:-$build/viewer-demo.png}"
[ -x "$ordaview" ] || { echo "ordaview not built in $build" >&2; exit 1; }

work=$(mktemp -d)
shop_pid=""
cleanup() {
    [ -n "$shop_pid" ] && kill "$shop_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The all-users Documents folder of this run, with the viewer's settings.
docs="$work/docs"
"$python" "$here/demo_shop.py" serve "$work/port" &
shop_pid=$!
i=0
while [ ! -s "$work/port" ]; do
    i=$((i + 1)); [ $i -le 100 ] || { echo "demo shop did not start" >&2; exit 1; }
    sleep 0.1
done
url="http://127.0.0.1:$(cat "$work/port")/shop/"
"$python" "$here/demo_shop.py" write-config "$docs" "$url"
export VORQ_COMMON_DOCUMENTS="$docs"
echo "demo shop: $url  (login \"demo\", stored sealed in $docs/VORQ/OrdanaViewer/config.ini)"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "ordaview: confirm the login dialog with OK; close the window to end the demo"
    "$ordaview"
    exit 0
fi

command -v xvfb-run >/dev/null || { echo "no display and no xvfb-run (package xvfb)" >&2; exit 1; }
echo "no display: running on a virtual one, screenshot to $shot"
# The virtual display is local to this machine, so a login over SSH does not
# make this run a remote session.
xvfb-run -a -s "-screen 0 1280x900x24" env -u SSH_CONNECTION -u SSH_CLIENT -u SSH_TTY \
    sh -c '
        "$1" & viewer=$!
        # Enter in the login box, Enter in the password box, Enter on OK.
        "$2" "$3/xdisplay.py" keys 20 Return Return Return
        sleep 8
        "$2" "$3/xdisplay.py" shot "$4"
        kill -TERM "$viewer"
        wait "$viewer"
    ' demo "$ordaview" "$python" "$here" "$shot"
echo "screenshot saved: $shot"
