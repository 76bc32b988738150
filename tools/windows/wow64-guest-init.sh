#!/bin/bash
# PID 1 of the test machine that tools/windows/wow64.sh boots: mounts what
# Wine needs, the host's work tree (over 9p, at the same path as on the host),
# does the one job the kernel command line names, and powers off.
#
#   sorvane.share=DIR  the host folder shared as "share", mounted at DIR
#   sorvane.job=DIR    the job's folder (inside the share): its file "job"
#                      sets mode (setup or run), display (0/1) and limit
#                      (seconds, 0 for none); "args" holds the program and its
#                      arguments, NUL-separated. The guest writes "started"
#                      just before Wine starts the program (so the host can
#                      tell a machine that died while booting from one that
#                      died under the program), "output" (what the program
#                      printed) and "status" (its exit code).
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH

mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev 2>/dev/null
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run

poweroff_now() {
    sync
    mount -o remount,ro / 2>/dev/null
    echo o > /proc/sysrq-trigger
    sleep 30
}

arg() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" /proc/cmdline; }
share="$(arg sorvane.share)"
job="$(arg sorvane.job)"

modprobe 9pnet_virtio 2>/dev/null
mkdir -p "$share"
if ! mount -t 9p -o trans=virtio,version=9p2000.L,msize=1048576 share "$share"; then
    echo "guest: cannot mount the shared folder $share" > /dev/console
    poweroff_now
fi

mode=run display=0 limit=0
. "$job/job"

prefix=/var/lib/sorvane-wine
mkdir -p /run/sorvane-xdg
chmod 700 /run/sorvane-xdg
set -- env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 WINEPREFIX=$prefix \
    XDG_RUNTIME_DIR=/run/sorvane-xdg WINEDEBUG="${winedebug:--all}" \
    "WINEDLLOVERRIDES=winemenubuilder.exe=d;mscoree=d;mshtml=d;winedbg.exe=d"

if [ "$display" = 1 ]; then
    Xvfb :1 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    for i in $(seq 100); do [ -e /tmp/.X11-unix/X1 ] && break; sleep 0.1; done
    set -- "$@" DISPLAY=:1
fi

case "$mode" in
    setup)
        {
            "$@" /usr/lib/wine/wine64 wineboot --init
            # JUCE 7.0.5 does not check whether CreateDXGIFactory succeeded,
            # and under Wine closing a window then crashes unless Direct3D is
            # off: a setting of this prefix, not of the plug-in.
            "$@" /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Direct3D' /v renderer /t REG_SZ /d no3d /f
            # The registry files are written when the prefix's wineserver exits.
            env WINEPREFIX=$prefix /usr/lib/wine/wineserver64 -w
            ls $prefix/drive_c/windows/syswow64 | wc -l | sed 's/^/syswow64 files: /'
        } > "$job/output" 2>&1
        echo 0 > "$job/status"
        ;;
    run)
        cd "$(cat "$job/cwd")" 2>/dev/null || cd /
        mapfile -d '' program < "$job/args"
        : > "$job/started"
        if [ "$limit" != 0 ]; then
            timeout -k 10 "$limit" "$@" /usr/lib/wine/wine64 "${program[@]}" > "$job/output" 2>&1
        else
            "$@" /usr/lib/wine/wine64 "${program[@]}" > "$job/output" 2>&1
        fi
        echo $? > "$job/status"
        env WINEPREFIX=$prefix timeout 30 /usr/lib/wine/wineserver64 -k 2>/dev/null
        ;;
esac
poweroff_now
