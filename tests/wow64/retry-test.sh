#!/usr/bin/env bash
# tools/windows/wow64.sh run against a stand-in guest (fake-qemu.sh): a boot
# that dies before the program starts is tried again, with its console kept
# and one line naming the kernel's fault; a death after the program started
# and the program's own non-zero exit are reported as they are and never
# tried again. Job folders go after a success and stay, named, after a
# failure.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
wow64="$here/../../tools/windows/wow64.sh"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# name | boots the guest plays | exit code | boots | retry lines |
#   in the messages | what it printed | job folders left
cases=(
    "the program's success|exit:0|0|1|0||what the program printed|0"
    "an early death is tried again|early exit:0|0|2|1|boot 1 of 3 died before the program started: [    0.523001] traps: PANIC: double fault, error_code: 0x0 (at __kmalloc_cache_node_noprof+0x11a/0x3f0); trying again|what the program printed|0"
    "two early deaths, then the program|early early exit:0|0|3|2|boot 2 of 3 died before the program started|what the program printed|0"
    "early deaths in every boot fail the run|early early early exit:0|1|3|2|the machine stopped before the program started, in all 3 boots||1"
    "a death after the start is a machine fault, with the console's tail|fault exit:0|1|1|0|machine fault: the machine stopped after the program had started, without its exit code (QEMU status 0; [    9.100001] Oops: int3|half of what the program printed|1"
    "the program's non-zero exit is its own|exit:3 exit:0|3|1|0||what the program printed|0"
)

failed=0
i=0
for row in "${cases[@]}"; do
    IFS='|' read -r name boots want_rc want_boots want_retries want_text want_out want_left <<<"$row"
    i=$(( i + 1 ))
    dir="$tmp/$i"
    mkdir -p "$dir"
    rc=0
    SORVANE_WOW64_DIR="$dir/machine" SORVANE_WOW64_QEMU="$here/fake-qemu.sh" \
        SORVANE_FAKE_BOOTS="$boots" SORVANE_FAKE_COUNT="$dir/count" \
        "$wow64" run --timeout 60 "$wow64" >"$dir/out" 2>"$dir/err" || rc=$?
    left=$(find "$dir/machine/jobs" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
    kept=$(find "$dir/machine/retried" -name '*console.txt' 2>/dev/null | wc -l)
    problems=()
    [ "$rc" = "$want_rc" ] || problems+=("exit code $rc, not $want_rc")
    [ "$(cat "$dir/count")" = "$want_boots" ] || problems+=("$(cat "$dir/count") boots, not $want_boots")
    [ "$(grep -c 'trying again' "$dir/err")" = "$want_retries" ] || problems+=("$(grep -c 'trying again' "$dir/err") retry lines, not $want_retries")
    [ "$kept" = "$want_retries" ] || problems+=("$kept consoles kept, not $want_retries")
    [ -z "$want_text" ] || grep -qF -- "$want_text" "$dir/err" || problems+=("no \"$want_text\"")
    [ "$left" = "$want_left" ] || problems+=("$left job folders left, not $want_left")
    if [ "$want_left" != 0 ]; then
        grep -qF "$dir/machine/jobs/job." "$dir/err" || problems+=("the error names no job folder")
    fi
    [ "$(cat "$dir/out")" = "$want_out" ] || problems+=("printed \"$(cat "$dir/out")\", not \"$want_out\"")
    [ "$want_rc" = 0 ] || [ "$want_rc" = 3 ] || grep -q 'Kernel panic - not syncing' "$dir/err" || problems+=("no console tail")
    if [ ${#problems[@]} -eq 0 ]; then
        echo "ok: $name"
    else
        failed=$(( failed + 1 ))
        echo "FAILED: $name: $(IFS=';'; echo "${problems[*]}")"
        sed 's/^/    /' "$dir/err"
    fi
done
echo "wow64 retries: $(( ${#cases[@]} - failed )) passed, $failed failed"
[ "$failed" -eq 0 ]
