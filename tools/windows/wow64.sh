#!/usr/bin/env bash
# Runs 32-bit Windows programs (the VST2 Sorvane.dll's test host, a
# benchmark) with Wine 10 in its WoW64 mode, where a 64-bit Wine process
# switches the CPU to 32-bit compatibility mode to run 32-bit code.
#
# This machine's kernel gives user programs no 32-bit code segment at all
# ("IA-32 emulation off" at boot: a far jump to the 32-bit user segment
# faults), so neither a 32-bit ELF program nor Wine's WoW64 mode can run on
# it directly. They run in a small virtual machine instead: QEMU's system
# emulator (no KVM here, so its TCG translator, CPU model "max" without
# SMAP, whose emulation faults on Wine's stack switching) boots Debian 13's
# (trixie's) kernel and a root file system holding trixie's Wine 10 (wine64,
# libwine) plus the 32-bit PE DLLs of its libwine:i386, unpacked beside the
# 64-bit ones (the i386 package itself is never installed; its Linux half
# would be useless). Everything comes from Debian's default mirror through
# debootstrap and apt-get. The work tree is shared with the machine over 9p
# at the same path, so programs read and write their files in place.
#
#   tools/windows/wow64.sh setup
#       builds the machine in build-wow64/ once (a few minutes and about
#       300 MB of downloads); later calls find its stamp and return at once.
#   tools/windows/wow64.sh run [--display] [--timeout S] PROGRAM.exe [ARG...]
#       boots the machine (about 15 s), runs PROGRAM under Wine and prints
#       what it printed; the exit code is the program's (124 when it ran out
#       of time). PROGRAM and its files must lie inside this work tree, and
#       Windows paths name them as Z:/that/path. --display gives the program
#       an X server (Xvfb in the machine) for windows. Several runs may go at
#       once: each boots its own copy-on-write view of the disk.
#       SORVANE_WOW64_CPUS (default 2) and SORVANE_WOW64_WINEDEBUG tune it.
#       A boot whose kernel dies before the program starts is tried again
#       (up to 3 boots in all), each time with one line naming the kernel's
#       fault and the console kept in build-wow64/retried/; a machine that
#       dies after the program started fails the run as a machine fault.
#   tools/windows/wow64.sh remove
#       deletes the machine, after checking that nothing is mounted in it.
#
# Times measured inside the machine are emulated times, not the speed of
# the code on a real processor.
#
# The root file system is made in a chroot (build-wow64/root) whose mounts
# (proc, sys, dev, dev/pts) exist only in a private mount namespace of the
# set-up, are undone on every way out, and are checked for before anything
# there is deleted. Anything missing (debootstrap, QEMU, the right to mount
# or chroot, a download) stops the call with a message naming it.
set -euo pipefail
source "$(dirname "$0")/common.sh"

WOW64_DIR="${SORVANE_WOW64_DIR:-$SORVANE_ROOT/build-wow64}"
WOW64_ROOT="$WOW64_DIR/root"
WOW64_DISK="$WOW64_DIR/disk.img"
WOW64_KERNEL="$WOW64_DIR/vmlinuz"
WOW64_INITRD="$WOW64_DIR/initrd.img"
WOW64_JOBS="$WOW64_DIR/jobs"
WOW64_RETRIED="$WOW64_DIR/retried"
WOW64_STAMP="$WOW64_DIR/complete"
WOW64_LOCK="$WOW64_DIR/lock"
WOW64_SUITE=trixie
WOW64_GUEST_INIT="$SORVANE_ROOT/tools/windows/wow64-guest-init.sh"
# Wine's loader and its X11 driver (which loads the X libraries at run time,
# so they are named here rather than left to recommendations), the kernel,
# and an X server for windows.
WOW64_PACKAGES=(wine64 libwine fontconfig libfreetype6 libx11-6 libxext6 libxrender1
                libxrandr2 libxi6 libxcursor1 libxcomposite1 libxinerama1 libxfixes3
                linux-image-amd64 xvfb xauth)
# Boots in all for one run whose kernel keeps dying before the program
# starts.
WOW64_BOOTS=3
# A stand-in for QEMU (the retry logic's test plays the guest with one);
# it needs no machine.
QEMU="${SORVANE_WOW64_QEMU:-qemu-system-x86_64}"

wlog() { echo "[wow64] $*"; }
die() { echo "[wow64] error: $*" >&2; exit 1; }

usage() {
    sed -n '/^#   tools/,/^# Times/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
}

# ---------------------------------------------------------------------------
# Prerequisites on the host, each named when missing.

require_host() {
    [ "$(id -u)" -eq 0 ] || die "must run as root: debootstrap, mount and chroot need it"
    local missing=()
    command -v debootstrap >/dev/null || missing+=(debootstrap)
    command -v "$QEMU" >/dev/null || missing+=(qemu-system-x86)
    command -v mke2fs >/dev/null || missing+=(e2fsprogs)
    if [ ${#missing[@]} -gt 0 ]; then
        ensure_packages "${missing[@]}" || true
    fi
    command -v debootstrap >/dev/null || die "debootstrap is not installed and could not be installed (apt-get install debootstrap)"
    command -v "$QEMU" >/dev/null || die "$QEMU is not installed and could not be installed (apt-get install qemu-system-x86)"
    command -v mke2fs >/dev/null || die "mke2fs is missing (apt-get install e2fsprogs)"
    command -v unshare >/dev/null || die "unshare (util-linux) is missing"
    [ -f /usr/share/debootstrap/scripts/$WOW64_SUITE ] \
        || die "this debootstrap does not know Debian $WOW64_SUITE (/usr/share/debootstrap/scripts/$WOW64_SUITE missing)"
    [ -f /usr/share/keyrings/debian-archive-keyring.gpg ] \
        || die "Debian's archive keyring is missing (/usr/share/keyrings/debian-archive-keyring.gpg, package debian-archive-keyring)"
    unshare --mount --propagation private true 2>/dev/null \
        || die "cannot make a private mount namespace (unshare --mount): no right to mount here"
}

# ---------------------------------------------------------------------------
# The chroot's mounts, only ever made inside the set-up's private namespace.

MOUNTED=()

mount_system() {
    local dir
    mkdir -p "$WOW64_ROOT/proc"
    mount -t proc proc "$WOW64_ROOT/proc" || die "cannot mount proc in the chroot"
    MOUNTED+=("$WOW64_ROOT/proc")
    for dir in /sys /dev /dev/pts; do
        mkdir -p "$WOW64_ROOT$dir"
        mount --bind "$dir" "$WOW64_ROOT$dir" || die "cannot bind-mount $dir into the chroot"
        MOUNTED+=("$WOW64_ROOT$dir")
    done
}

unmount_all() {
    local i
    for (( i = ${#MOUNTED[@]} - 1; i >= 0; i-- )); do
        umount "${MOUNTED[i]}" 2>/dev/null || umount -l "${MOUNTED[i]}" 2>/dev/null || true
    done
    MOUNTED=()
}

# Anything mounted at or below the chroot, as this namespace sees it.
mounts_inside() {
    findmnt -rn -o TARGET | awk -v root="$WOW64_ROOT" '$0 == root || index($0, root "/") == 1'
}

# Deletes the chroot; refuses while anything is mounted inside it (deleting
# through a bind mount of /dev or /sys would wipe the host's).
remove_root() {
    [ -e "$WOW64_ROOT" ] || return 0
    local mounted
    mounted="$(mounts_inside)"
    [ -z "$mounted" ] || die "not deleting $WOW64_ROOT: still mounted inside it: $mounted"
    rm -rf --one-file-system "$WOW64_ROOT"
}

in_chroot() {
    chroot "$WOW64_ROOT" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}

# Runs in the private namespace: the machine's root file system, its disk
# image, kernel and initial RAM disk.
build_root() {
    trap 'unmount_all' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP
    local log="$WOW64_DIR/setup.log"
    wlog "making the Debian $WOW64_SUITE root file system in $WOW64_ROOT (log: $log)"
    remove_root
    debootstrap --variant=minbase "$WOW64_SUITE" "$WOW64_ROOT" >>"$log" 2>&1 \
        || { tail -n 20 "$log" >&2; die "debootstrap of Debian $WOW64_SUITE from its default mirror failed (download or unpack; see $log)"; }
    # debootstrap may leave mounts of its own behind when a step fails; this
    # namespace drops them with the rest.
    mount_system

    wlog "installing ${WOW64_PACKAGES[*]}"
    in_chroot apt-get update >>"$log" 2>&1 || die "apt-get update in the chroot failed (download; see $log)"
    in_chroot apt-get install -y --no-install-recommends "${WOW64_PACKAGES[@]}" >>"$log" 2>&1 \
        || { tail -n 20 "$log" >&2; die "installing ${WOW64_PACKAGES[*]} in the chroot failed (see $log)"; }
    local version
    version="$(in_chroot dpkg-query -W -f='${Version}' libwine)" || die "libwine is not installed in the chroot"

    wlog "adding the 32-bit PE DLLs of libwine:i386=$version"
    in_chroot dpkg --add-architecture i386
    in_chroot apt-get update >>"$log" 2>&1 || die "apt-get update (with i386) in the chroot failed (see $log)"
    local unpack="$WOW64_ROOT/tmp/libwine-i386"
    rm -rf "$unpack"
    mkdir -p "$unpack"
    in_chroot sh -c "cd /tmp/libwine-i386 && apt-get download libwine:i386=$version" >>"$log" 2>&1 \
        || die "downloading libwine:i386=$version failed (see $log)"
    local deb
    deb="$(find "$unpack" -name 'libwine_*_i386.deb' -print -quit)"
    [ -n "$deb" ] || die "no libwine i386 package was downloaded"
    dpkg-deb -x "$deb" "$unpack/x" || die "cannot unpack $deb"
    local pe="$unpack/x/usr/lib/i386-linux-gnu/wine/i386-windows"
    [ -f "$pe/ntdll.dll" ] || die "libwine:i386 holds no 32-bit PE DLLs at usr/lib/i386-linux-gnu/wine/i386-windows"
    mkdir -p "$WOW64_ROOT/usr/lib/x86_64-linux-gnu/wine/i386-windows"
    cp -a "$pe"/. "$WOW64_ROOT/usr/lib/x86_64-linux-gnu/wine/i386-windows/"
    wlog "$(find "$pe" -maxdepth 1 -type f | wc -l) PE files copied"
    rm -rf "$unpack"
    in_chroot dpkg --remove-architecture i386 >>"$log" 2>&1 || true
    in_chroot apt-get clean
    rm -rf "$WOW64_ROOT"/var/lib/apt/lists/*

    [ -x "$WOW64_ROOT/usr/lib/wine/wine64" ] || die "the chroot has no 64-bit Wine loader at /usr/lib/wine/wine64"
    local kernel initrd
    kernel="$(find "$WOW64_ROOT/boot" -name 'vmlinuz-*' -print -quit)"
    initrd="$(find "$WOW64_ROOT/boot" -name 'initrd.img-*' -print -quit)"
    [ -n "$kernel" ] && [ -n "$initrd" ] || die "the chroot has no kernel and initial RAM disk in /boot"
    cp "$kernel" "$WOW64_KERNEL"
    cp "$initrd" "$WOW64_INITRD"
    install -m 755 "$WOW64_GUEST_INIT" "$WOW64_ROOT/sorvane-init"
    unmount_all

    wlog "writing the disk image"
    rm -f "$WOW64_DISK"
    local size_mb
    size_mb=$(( $(du -sm "$WOW64_ROOT" | cut -f1) * 3 / 2 + 2048 ))
    mke2fs -q -t ext4 -d "$WOW64_ROOT" -L sorvane "$WOW64_DISK" "${size_mb}M" >>"$log" 2>&1 \
        || die "mke2fs could not write the disk image (see $log)"
    remove_root
}

# ---------------------------------------------------------------------------
# The machine.

# Boots the machine on job folder $1; the disk is written only when $2 is
# "write". Returns QEMU's exit status (124 when $3 seconds ran out).
#
# The kernel rewrites its own code when it flips a static key: an int3 on
# the instruction's first byte while the rest is written, which another
# processor running there must trap on and be sent past. Under TCG's threads
# that failed now and then ("Oops: int3" in sched_clock_cpu: the code the
# kernel rewrites when it marks the scheduler clock stable, late in every
# boot, with the second processor already running; a busy host also upsets
# the clocksource watchdog, which can mark the TSC unstable and rewrite it
# again). With the TSC declared unstable from the start (tsc=unstable) the
# scheduler clock is never marked stable and that code is never rewritten;
# the clocksource is the HPET instead. Booting on one processor would avoid
# it too, but costs 7 to 11 s a boot on an idle host.
boot() {
    local job="$1" write="$2" limit="$3"
    local snapshot=",snapshot=on"
    [ "$write" = write ] && snapshot=""
    timeout -k 10 "$limit" "$QEMU" -machine q35 -accel tcg,thread=multi -cpu max,-smap \
        -smp "${SORVANE_WOW64_CPUS:-2}" -m 3072 -display none -monitor none -no-reboot \
        -serial "file:$job/console.txt" \
        -kernel "$WOW64_KERNEL" -initrd "$WOW64_INITRD" \
        -append "root=/dev/vda rw console=ttyS0 quiet loglevel=1 tsc=unstable init=/sorvane-init panic=-1 sorvane.share=$SORVANE_ROOT sorvane.job=$job" \
        -drive "file=$WOW64_DISK,if=virtio,format=raw$snapshot" \
        -virtfs "local,path=$SORVANE_ROOT,mount_tag=share,security_model=none,id=share" \
        -nic none </dev/null
}

new_job() {
    mkdir -p "$WOW64_JOBS"
    JOB="$(mktemp -d "$WOW64_JOBS/job.XXXXXX")"
}

first_boot() {
    local log="$WOW64_DIR/setup.log"
    wlog "first boot: creating the Wine prefix"
    new_job
    echo "mode=setup display=1" > "$JOB/job"
    local rc=0
    boot "$JOB" write 900 >>"$log" 2>&1 || rc=$?
    cat "$JOB/output" >>"$log" 2>/dev/null || true
    [ "$rc" -ne 124 ] || die "the machine did not finish its first boot within 900 s (see $JOB/console.txt)"
    [ -f "$JOB/status" ] || { tail -n 20 "$JOB/console.txt" >&2; die "the machine did not start (see $JOB/console.txt)"; }
    local files
    files="$(sed -n 's/^syswow64 files: //p' "$JOB/output")"
    [ "${files:-0}" -gt 100 ] \
        || { tail -n 20 "$JOB/output" >&2; die "Wine did not start in the machine: its prefix has no 32-bit system DLLs (see $log)"; }
    wlog "Wine prefix made, $files files in syswow64"
    rm -rf "$JOB"
}

stamp_current() {
    [ -f "$WOW64_STAMP" ] && [ -f "$WOW64_DISK" ] && grep -q "^recipe $WOW64_RECIPE\$" "$WOW64_STAMP"
}

setup() {
    mkdir -p "$WOW64_DIR"
    exec 9>"$WOW64_LOCK"
    flock 9
    if stamp_current; then
        exec 9>&-
        return 0
    fi
    rm -f "$WOW64_STAMP"
    : > "$WOW64_DIR/setup.log"
    local start=$SECONDS
    unshare --mount --propagation private "$0" __build-root
    [ -f "$WOW64_DISK" ] || die "the disk image was not made"
    first_boot
    echo "recipe $WOW64_RECIPE" > "$WOW64_STAMP"
    wlog "ready in $(( SECONDS - start )) s"
    exec 9>&-
}

run() {
    local display=0 limit=0
    while [ $# -gt 0 ]; do
        case "$1" in
            --display) display=1; shift ;;
            --timeout) limit="$2"; shift 2 ;;
            *) break ;;
        esac
    done
    [ $# -ge 1 ] || usage
    local program
    program="$(realpath -m "$1")"; shift
    case "$program" in
        "$SORVANE_ROOT"/*) ;;
        *) die "$program is outside the work tree $SORVANE_ROOT, which is all the machine sees" ;;
    esac
    [ -f "$program" ] || die "no program at $program"

    new_job
    echo "mode=run display=$display limit=$limit winedebug=${SORVANE_WOW64_WINEDEBUG:--all}" > "$JOB/job"
    local cwd="$PWD"
    case "$cwd" in "$SORVANE_ROOT"|"$SORVANE_ROOT"/*) ;; *) cwd=/ ;; esac
    echo "$cwd" > "$JOB/cwd"
    printf '%s\0' "$program" "$@" > "$JOB/args"

    # Booting and Wine's start take up to a minute on a busy machine.
    local host_limit=$(( limit > 0 ? limit + 180 : 7 * 24 * 3600 ))
    local rc n kept
    for (( n = 1; ; n++ )); do
        rc=0
        boot "$JOB" snapshot "$host_limit" || rc=$?
        # The guest marks the program's start: only a death before it is
        # the machine's alone, and only that is tried again.
        [ ! -f "$JOB/status" ] && [ ! -f "$JOB/started" ] && [ "$rc" -ne 124 ] && [ "$n" -lt "$WOW64_BOOTS" ] || break
        mkdir -p "$WOW64_RETRIED"
        kept="$WOW64_RETRIED/$(basename "$JOB").boot$n.console.txt"
        mv "$JOB/console.txt" "$kept"
        echo "[wow64] boot $n of $WOW64_BOOTS died before the program started: $(panic_line "$kept"); trying again (console: $kept)" >&2
    done
    [ -f "$JOB/output" ] && tr -d '\r' < "$JOB/output"
    if [ ! -f "$JOB/status" ]; then
        tail -n 30 "$JOB/console.txt" >&2 || true
        [ "$rc" -eq 124 ] && die "the machine did not finish within $host_limit s (see $JOB/console.txt)"
        [ -f "$JOB/started" ] \
            && die "machine fault: the machine stopped after the program had started, without its exit code (QEMU status $rc; $(panic_line "$JOB/console.txt"); see $JOB/console.txt)"
        die "the machine stopped before the program started, in all $n boots (QEMU status $rc; see $JOB/console.txt)"
    fi
    rc="$(cat "$JOB/status")"
    [ "$rc" -ne 124 ] || wlog "$(basename "$program") did not finish within $limit s"
    rm -rf "$JOB"
    return "$rc"
}

# The guest kernel's first fault report in a console log and the function it
# struck in, or the log's last line when it reported none.
panic_line() {
    local fault rip
    fault="$(tr -d '\r' < "$1" | grep -a -m1 -E 'PANIC|Oops|BUG:|general protection|Kernel panic|invalid opcode|Unable to handle')" || true
    if [ -z "$fault" ]; then
        echo "no kernel fault in the console, whose last line is: $(tr -d '\r' < "$1" | grep -a -v '^[[:space:]]*$' | tail -n 1)"
        return
    fi
    rip="$(tr -d '\r' < "$1" | grep -a -m1 -oE 'RIP: [0-9a-f]{4}:[^ ]+' | sed 's/^RIP: [0-9a-f]*://')" || true
    echo "$fault${rip:+ (at $rip)}"
}

# A new recipe (how the disk is made, or the machine's init) rebuilds the
# machine; how it boots (boot) is not part of it.
WOW64_RECIPE="$( { declare -p WOW64_SUITE WOW64_PACKAGES; declare -f build_root in_chroot first_boot
                  cat "$WOW64_GUEST_INIT"; } | sha256sum | cut -c1-16)"

case "${1:-}" in
    __build-root)
        build_root
        ;;
    setup)
        require_host
        setup
        wlog "ready: $WOW64_DISK"
        ;;
    run)
        shift
        if [ -z "${SORVANE_WOW64_QEMU:-}" ]; then
            require_host
            setup
        fi
        run "$@"
        ;;
    __panic-line)
        panic_line "$2"
        ;;
    remove)
        mkdir -p "$WOW64_DIR"
        exec 9>"$WOW64_LOCK"
        flock 9
        remove_root
        rm -f "$WOW64_STAMP" "$WOW64_DISK" "$WOW64_KERNEL" "$WOW64_INITRD"
        rm -rf "$WOW64_JOBS" "$WOW64_RETRIED"
        ;;
    *) usage ;;
esac
