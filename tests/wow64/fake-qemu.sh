#!/usr/bin/env bash
# Stands in for QEMU in the test of tools/windows/wow64.sh's retries: each
# boot takes the next word of SORVANE_FAKE_BOOTS and leaves in the job
# folder and the console what the real guest would.
#   early   the kernel dies while booting, before the program starts
#   fault   the kernel dies after the program started
#   exit:N  the program prints a line and exits with N
# SORVANE_FAKE_COUNT names the file that counts the boots.
set -euo pipefail
console="" job=""
while [ $# -gt 0 ]; do
    case "$1" in
        -serial) console="${2#file:}"; shift 2 ;;
        -append) job="$(sed -n 's/.*sorvane\.job=\([^ ]*\).*/\1/p' <<<"$2")"; shift 2 ;;
        *) shift ;;
    esac
done
n=$(( $(cat "$SORVANE_FAKE_COUNT" 2>/dev/null || echo 0) + 1 ))
echo "$n" > "$SORVANE_FAKE_COUNT"
read -ra boots <<<"$SORVANE_FAKE_BOOTS"
what="${boots[n - 1]:-none}"

echo "[    0.000000] Linux version 6.12.0 (stand-in)" > "$console"
# Every boot finds the job as the host wrote it, retries included.
[ -f "$job/job" ] && [ -f "$job/args" ] || { echo "no job in $job" >> "$console"; exit 0; }
case "$what" in
    early)
        printf '%s\n' "[    0.523001] traps: PANIC: double fault, error_code: 0x0" \
            "[    0.523002] RIP: 0010:__kmalloc_cache_node_noprof+0x11a/0x3f0" \
            "[    0.523003] Kernel panic - not syncing: Fatal exception in interrupt" >> "$console"
        ;;
    fault)
        : > "$job/started"
        echo "half of what the program printed" > "$job/output"
        printf '%s\n' "[    9.100001] Oops: int3: 0000 [#1] PREEMPT SMP NOPTI" \
            "[    9.100002] RIP: 0010:sched_clock_cpu+0x9/0x150" \
            "[    9.100003] Kernel panic - not syncing: Fatal exception in interrupt" >> "$console"
        ;;
    exit:*)
        : > "$job/started"
        echo "what the program printed" > "$job/output"
        echo "${what#exit:}" > "$job/status"
        ;;
    *) echo "no boot planned" >> "$console" ;;
esac
# QEMU's status after the guest powers off or panics (with -no-reboot).
exit 0
