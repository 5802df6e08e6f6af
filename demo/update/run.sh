#!/bin/sh
# The whole update sequence on loopback: builds a small demo application (version 1
# installed, version 2 published), signs its password-protected update and
# publishes it on a local nginx on 127.0.0.1, starts the update service in the
# foreground on private paths, and runs the update client, which shows its
# windows on the user's display (or under xvfb-run when there is none) and ends
# by starting the updated demo application.
#
#   demo/update/run.sh [BUILD_DIR]        (as root: the update service runs as root)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build="$top/$build" ;; esac
app=VorqDemo

if [ "$(id -u)" -ne 0 ]; then
  echo "run.sh: the update service installs as root; run this as root (sudo $0 $*)" >&2
  exit 1
fi
for tool in 7z /usr/sbin/nginx c++ cc pkg-config; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

[ -f "$build/build.ninja" ] || cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target VorqUpdateClient VorqUpdateService vorq-sign
client="$build/update_client/app/VorqUpdateClient"
service="$build/update_service/service/VorqUpdateService"
sign="$build/update_service/sign_tool/vorq-sign"

work=$(mktemp -d /tmp/vorq-update-demo.XXXXXX)
chmod 755 "$work"
nginx_pid=""
service_pid=""
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  [ "${KEEP_DEMO:-0}" = 1 ] && echo "demo folder kept: $work" || rm -rf "$work"
}
trap cleanup EXIT INT TERM
mkdir -p "$work/program" "$work/tree" "$work/site" "$work/keys" "$work/secret" "$work/etc" "$work/run" \
  "$work/state" "$work/docs/VORQ/$app" "$work/tmp" "$work/registry" "$work/nginx"
chmod 700 "$work/secret"

echo "== building the demo application (versions 1 and 2)"
qt=$(pkg-config --cflags --libs Qt6Widgets)
# shellcheck disable=SC2086
c++ -std=c++17 -fPIC -O1 -DDEMO_VERSION='"1"' "$here/demo_app.cpp" $qt -o "$work/program/demo-app"
# shellcheck disable=SC2086
c++ -std=c++17 -fPIC -O1 -DDEMO_VERSION='"2"' "$here/demo_app.cpp" $qt -o "$work/tree/demo-app"
echo "Program demonstracyjny VORQ, wersja 1" > "$work/program/CZYTAJ.txt"
echo "Program demonstracyjny VORQ, wersja 2" > "$work/tree/CZYTAJ.txt"
touch -d '2 days ago' "$work/program/demo-app"

echo "== publishing the signed, password-protected update"
# The publisher's archive password (the client's built-in default), given to
# 7z on its standard input, never on a command line.
password='Tiva1987Melnor'
(cd "$work/tree" && printf '%s\n%s\n' "$password" "$password" | 7z a -bso0 -bsp0 -mhe=on -p "$work/site/demo.7z" .)
"$sign" keygen --public "$work/keys/demo.pub" --secret "$work/secret/demo.key" >/dev/null
chmod 755 "$work/keys"
chmod 644 "$work/keys/demo.pub"
"$sign" sign --key "$work/secret/demo.key" --app "$app" --archive "$work/site/demo.7z" --tree "$work/tree"

port=""
for candidate in $(seq 18080 18180); do
  if [ -z "$(ss -Hltn "sport = :$candidate" 2>/dev/null)" ]; then port=$candidate; break; fi
done
[ -n "$port" ] || { echo "run.sh: no free port" >&2; exit 1; }
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
user root root;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { application/x-7z-compressed 7z; }
  default_type application/octet-stream;
  server { listen 127.0.0.1:$port; root $work/site; }
}
CONF
/usr/sbin/nginx -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" &
nginx_pid=$!

echo "== starting the update service in the foreground"
printf '%s\n' "$work/program/" > "$work/etc/ProgramFolders"
chmod 755 "$work/etc"
chmod 644 "$work/etc/ProgramFolders"
"$service" --socket "$work/run/service.sock" --lock "$work/run/service.lock" \
  --program-folders "$work/etc/ProgramFolders" --state-dir "$work/state" --keys "$work/keys" &
service_pid=$!
i=0
while [ ! -S "$work/run/service.sock" ] || ! curl -s -o /dev/null "http://127.0.0.1:$port/demo.7z.sig"; do
  i=$((i + 1))
  [ $i -le 100 ] || { echo "run.sh: the service or nginx did not come up" >&2; exit 1; }
  sleep 0.1
done

cat > "$work/docs/VORQ/$app/config.ini" <<INI
[UPDATE]
URL=http://127.0.0.1:$port/demo.7z
MainEXE=$work/program/demo-app
INI

export VORQ_COMMON_DOCUMENTS="$work/docs" VORQ_SERVICE_STATE=lock \
  VORQ_SERVICE_LOCK="$work/run/service.lock" VORQ_SERVICE_SOCKET="$work/run/service.sock" \
  VORQ_UPDATE_KEYS="$work/keys" VORQ_REGISTRY_DIR="$work/registry" TMPDIR="$work/tmp"
marker="$work/demo-app-started"

echo "== running the update client: $client $app"
cc -O1 "$here/press_enter.c" -lX11 -ldl -o "$work/press_enter"
if [ -n "${WAYLAND_DISPLAY:-}" ] || { [ -n "${DISPLAY:-}" ] && "$work/press_enter" --probe; }; then
  echo "   answer Yes to the question; the updated demo application starts at the end"
  "$client" "$app"
  i=0
  while [ ! -s "$marker" ] && [ $i -lt 200 ]; do i=$((i + 1)); sleep 0.1; done
else
  command -v xvfb-run >/dev/null || { echo "run.sh: no display and no xvfb-run" >&2; exit 1; }
  echo "   no display: under xvfb-run, the question is answered with Return"
  export DEMO_CLOSE_AFTER_MS=3000
  xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    "$1" Aktualizacja &
    "$2" "$3"
    i=0
    while [ ! -s "$4" ] && [ $i -lt 200 ]; do i=$((i + 1)); sleep 0.1; done
    sleep 3' sh "$work/press_enter" "$client" "$app" "$marker"
fi

echo "== result"
ls -l "$work/program"
grep -i '^Last-update' "$work/docs/VORQ/$app/config.ini" || true
if [ "$(cat "$marker" 2>/dev/null)" = 2 ] && cmp -s "$work/program/demo-app" "$work/tree/demo-app"; then
  echo "The update was installed and the updated demo application (version 2) was started."
else
  echo "run.sh: the update road did not end with version 2 running" >&2
  exit 1
fi
