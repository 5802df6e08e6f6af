#!/bin/sh
# Runs the package's postrm purge against a temporary root: a tmpfs in a mount namespace of its
# own, with the machine's /usr bound read-only, its own /etc/group and a delgroup that only
# records its call. Nothing of the machine is changed. The prerm-* and postinst-* cases run those
# scripts there the same way, with deb-systemd-invoke and the service program recording their
# calls. One case, or every case without one:
#   postrm_test.sh [CASE]
# Needs root (for the namespace and the chroot); ends with 77, a skip, without it.
set -eu

cases="empty-viewer-folder viewer-settings other-application other-application-deep foreign-files-only
  no-shared-folder linked-shared-folder prerm-remove prerm-remove-without-systemd prerm-upgrade
  postinst-upgrade postinst-install"

if [ "${1:-}" != --inside ]; then
  if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null || ! command -v chroot >/dev/null; then
    echo "SKIP: needs root, unshare and chroot"
    exit 77
  fi
  if [ $# -eq 0 ]; then
    for case_name in $cases; do
      sh "$0" "$case_name" || exit 1
    done
    exit 0
  fi
  case_name=$1
  root=$(mktemp -d)
  status=0
  unshare --mount --propagation private sh "$0" --inside "$root" "$case_name" || status=$?
  # The tmpfs went with the namespace: the folder is empty here.
  rmdir "$root"
  exit "$status"
fi

root=$2
case_name=$3
scripts=$(cd "$(dirname "$0")" && pwd)
gid=64917

mount -t tmpfs -o mode=0755 vorq-postrm-test "$root"
mkdir -p "$root/usr" "$root/etc" "$root/dev" "$root/stub" "$root/var/lib" "$root/tmp"
mount --bind /usr "$root/usr"
mount -o remount,bind,ro "$root/usr"
for d in bin sbin lib lib32 lib64 libx32; do
  if [ -L "/$d" ]; then
    ln -s "$(readlink "/$d")" "$root/$d"
  elif [ -d "/$d" ]; then
    mkdir "$root/$d"
    mount --bind "/$d" "$root/$d"
    mount -o remount,bind,ro "$root/$d"
  fi
done
: >"$root/dev/null"
mount --bind /dev/null "$root/dev/null"
printf 'root:x:0:0:root:/root:/bin/sh\n' >"$root/etc/passwd"
printf 'root:x:0:\nvorq-shop:x:%s:\n' "$gid" >"$root/etc/group"
printf 'passwd: files\ngroup: files\n' >"$root/etc/nsswitch.conf"
printf '#!/bin/sh\necho "$*" >>/delgroup.calls\n' >"$root/stub/delgroup"
chmod 755 "$root/stub/delgroup"
for program in deb-systemd-invoke VorqUpdateService; do
  printf '#!/bin/sh\necho "%s $*" >>/service.calls\n' "$program" >"$root/stub/$program"
  chmod 755 "$root/stub/$program"
done
cp "$scripts/postrm" "$scripts/prerm" "$scripts/postinst" "$root/"

# What the package's postinst made, and the service's state.
mkdir -p "$root/var/lib/vorq/update-service/journal" "$root/etc/vorq/update-service/ProgramFolders.d"
echo state >"$root/var/lib/vorq/update-service/journal/record"
: >"$root/etc/vorq/update-service/ProgramFolders"
shared_folder() { # a folder made as the README says: root:vorq-shop 2770
  mkdir -p "$1"
  chgrp "$gid" "$1"
  chmod 2770 "$1"
}
group_file() {
  mkdir -p "$(dirname "$1")"
  echo "$2" >"$1"
  chgrp "$gid" "$1"
}

keeps_group=yes
kept=""
gone="/var/lib/vorq /etc/vorq"
run="postrm purge"
service_calls=""
# The service registered, with systemd running.
registered() {
  mkdir -p "$root/etc/systemd/system" "$root/run/systemd/system"
  : >"$root/etc/systemd/system/VorqUpdate.service"
}
case "$case_name" in
  empty-viewer-folder)
    shared_folder "$root/var/lib/VORQ/OrdanaViewer"
    keeps_group=no
    gone="$gone /var/lib/VORQ"
    ;;
  viewer-settings)
    shared_folder "$root/var/lib/VORQ/OrdanaViewer"
    group_file "$root/var/lib/VORQ/OrdanaViewer/config.ini" "[OPTIONS]"
    kept="/var/lib/VORQ/OrdanaViewer/config.ini"
    ;;
  other-application)
    # Another application's shared folder keeps the group, the viewer's empty one goes.
    shared_folder "$root/var/lib/VORQ/OrdanaViewer"
    shared_folder "$root/var/lib/VORQ/OtherApp"
    group_file "$root/var/lib/VORQ/OtherApp/config.ini" "[OPTIONS]"
    kept="/var/lib/VORQ/OtherApp/config.ini"
    gone="$gone /var/lib/VORQ/OrdanaViewer"
    ;;
  other-application-deep)
    # One file deep in a folder that is root's alone carries the group.
    mkdir -p "$root/var/lib/VORQ/OtherApp/cache"
    group_file "$root/var/lib/VORQ/OtherApp/cache/entry" "x"
    kept="/var/lib/VORQ/OtherApp/cache/entry"
    ;;
  foreign-files-only)
    shared_folder "$root/var/lib/VORQ/OrdanaViewer"
    mkdir -p "$root/var/lib/VORQ/OtherApp"
    echo x >"$root/var/lib/VORQ/OtherApp/config.ini"
    keeps_group=no
    kept="/var/lib/VORQ/OtherApp/config.ini"
    gone="$gone /var/lib/VORQ/OrdanaViewer"
    ;;
  no-shared-folder)
    keeps_group=no
    ;;
  linked-shared-folder)
    # /var/lib/VORQ a link to the disk that holds the folders.
    mkdir -p "$root/srv/VORQ"
    ln -s /srv/VORQ "$root/var/lib/VORQ"
    shared_folder "$root/srv/VORQ/OtherApp"
    group_file "$root/srv/VORQ/OtherApp/config.ini" "[OPTIONS]"
    kept="/srv/VORQ/OtherApp/config.ini"
    ;;
  prerm-remove)
    # The service stops before its binary goes, and its unit is removed.
    registered
    run="prerm remove"
    gone=""
    service_calls="deb-systemd-invoke stop VorqUpdate.service
VorqUpdateService -UNINSTALL -SILENT"
    ;;
  prerm-remove-without-systemd)
    registered
    rm -r "$root/run/systemd"
    run="prerm remove"
    gone=""
    service_calls="VorqUpdateService -UNINSTALL -SILENT"
    ;;
  prerm-upgrade)
    registered
    run="prerm upgrade 1.0"
    gone=""
    ;;
  postinst-upgrade)
    # A running service goes on from the new binary.
    registered
    run="postinst configure 1.0"
    gone=""
    service_calls="deb-systemd-invoke try-restart VorqUpdate.service"
    ;;
  postinst-install)
    # A first install registers nothing: the administrator does.
    mkdir -p "$root/run/systemd/system"
    run="postinst configure"
    gone=""
    ;;
  *)
    echo "unknown case: $case_name" >&2
    exit 2
    ;;
esac

# shellcheck disable=SC2086
chroot "$root" /usr/bin/env -i PATH=/stub:/usr/sbin:/usr/bin:/sbin:/bin /bin/sh /$run

failed=0
for path in $kept; do
  [ -e "$root$path" ] || { echo "FAIL: $path was removed"; failed=1; }
done
for path in $gone; do
  [ ! -e "$root$path" ] || { echo "FAIL: $path is still there"; failed=1; }
done
calls=$(cat "$root/delgroup.calls" 2>/dev/null || true)
if [ "$keeps_group" = yes ]; then
  [ -z "$calls" ] || { echo "FAIL: the group was removed ($calls) while files carry it"; failed=1; }
else
  [ "$calls" = "--system --only-if-empty vorq-shop" ] ||
    { echo "FAIL: the group was not removed as expected (delgroup: '$calls')"; failed=1; }
fi
called=$(cat "$root/service.calls" 2>/dev/null || true)
[ "$called" = "$service_calls" ] ||
  { echo "FAIL: the service's calls were '$called', not '$service_calls'"; failed=1; }
[ "$failed" -eq 0 ] && echo "PASS: $case_name"
exit "$failed"
