#!/usr/bin/env bash
# Boots the 32-bit Windows machine (tools/windows/wow64.sh) N times with a
# trivial 32-bit program while the host is loaded on every core, and counts
# what went wrong: the guest kernel's faults by kind (from the consoles),
# the boots wow64.sh tried again, and the runs that failed. Not part of CI:
# it measures how often a loaded boot dies.
#
#   tools/windows/wow64-boot-stress.sh N
#
#   SORVANE_STRESS_PARALLEL  machines booting at once (default 6)
#   SORVANE_STRESS_BUSY      busy loops beside them (default: the cores the
#                            machines leave, nproc - PARALLEL, at least 0)
#   SORVANE_STRESS_WOW64     the wow64.sh to run (default: the one beside
#                            this script); its work tree holds the program
#
# Writes build-wow64-stress/<date>/ in the tested work tree: each run's
# output, the consoles of the boots that died (copied out of the job
# folders) and summary.txt, the table printed at the end. Exits non-zero
# when a run failed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[ $# -eq 1 ] && [ "$1" -gt 0 ] 2>/dev/null || { sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
runs="$1"
wow64="$(realpath "${SORVANE_STRESS_WOW64:-$here/wow64.sh}")"
root="$(cd "$(dirname "$wow64")/../.." && pwd)"
parallel="${SORVANE_STRESS_PARALLEL:-6}"
busy="${SORVANE_STRESS_BUSY:-$(( $(nproc) > parallel ? $(nproc) - parallel : 0 ))}"

build="$root/build-wow64-stress"
out="$build/$(date -u +%Y%m%d-%H%M%S)"
mkdir -p "$out"

# The trivial program: it prints one line and exits with 0.
program="$build/hello.exe"
if [ ! -f "$program" ]; then
    command -v i686-w64-mingw32-gcc >/dev/null \
        || { echo "i686-w64-mingw32-gcc is missing (apt-get install gcc-mingw-w64-i686-posix)" >&2; exit 1; }
    printf '#include <stdio.h>\nint main(void) { puts("hello from 32-bit Windows"); return 0; }\n' > "$build/hello.c"
    i686-w64-mingw32-gcc -O2 -s -o "$program" "$build/hello.c"
fi

"$wow64" setup >/dev/null

loops=()
stop_loops() { local pid; for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap stop_loops EXIT
for (( i = 0; i < busy; i++ )); do
    ( while :; do :; done ) &
    loops+=($!)
done

one_run() {
    local n="$1" t0=$SECONDS rc=0
    "$wow64" run --timeout 300 "$program" > "$out/run.$n.out" 2> "$out/run.$n.err" || rc=$?
    echo "$rc $(( SECONDS - t0 ))" > "$out/run.$n.rc"
}

echo "[stress] $runs boots of $wow64, $parallel at once, $busy busy loops; results in $out"
start=$SECONDS
for (( n = 1; n <= runs; n++ )); do
    while [ "$(jobs -rp | wc -l)" -ge $(( parallel + busy )) ]; do wait -n || true; done
    one_run "$n" &
done
while [ "$(jobs -rp | wc -l)" -gt "$busy" ]; do wait -n || true; done
stop_loops
wall=$(( SECONDS - start ))

# A console's fault in a few words: what the kernel reported and in which
# function ("PANIC: double fault in __kmalloc_cache_node_noprof").
kind_of() {
    local line fault at
    line="$("$here/wow64.sh" __panic-line "$1")"
    case "$line" in
        *" (at "*) fault="${line% (at *}" at="${line##* (at }"; at="${at%%+*}"; at="${at%)}" ;;
        *) fault="$line" at="" ;;
    esac
    fault="$(sed -E 's/^\[ *[0-9.]+\] //; s/^traps: //; s/, .*//; s/: [0-9a-f]{4} \[#.*//; s/^(no kernel fault in the console).*/\1/' <<<"$fault")"
    echo "$fault${at:+ in $at}"
}

ok=0 failed=0 retried_runs=0 retries=0
: > "$out/kinds"
for (( n = 1; n <= runs; n++ )); do
    read -r rc secs < "$out/run.$n.rc"
    echo "$secs" >> "$out/seconds"
    # Every console a run names: those of the boots it tried again and that
    # of its failure.
    k=0
    while read -r console; do
        [ -f "$console" ] || continue
        k=$(( k + 1 ))
        cp "$console" "$out/run.$n.console.$k.txt"
        echo "$(kind_of "$console")" >> "$out/kinds"
    done < <(grep -oE '/[^ ;()]*console[^ ;()]*\.txt' "$out/run.$n.err" | awk '!seen[$0]++')
    r="$(grep -c 'trying again' "$out/run.$n.err" || true)"
    retries=$(( retries + r ))
    [ "$r" -eq 0 ] || retried_runs=$(( retried_runs + 1 ))
    if [ "$rc" -eq 0 ] && grep -q 'hello from 32-bit Windows' "$out/run.$n.out"; then
        ok=$(( ok + 1 ))
    else
        failed=$(( failed + 1 ))
        echo "run $n failed (exit $rc): $(tail -n 1 "$out/run.$n.err")" >> "$out/failures"
    fi
done

{
    echo "| runs | $runs |"
    echo "| --- | --- |"
    echo "| boots | $(( runs + retries )) |"
    echo "| at once, busy loops | $parallel, $busy on $(nproc) cores |"
    echo "| runs that passed | $ok |"
    echo "| runs that failed | $failed |"
    echo "| boots tried again (runs with a retry) | $retries ($retried_runs) |"
    echo "| seconds per run: median, max | $(sort -n "$out/seconds" | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] ", " a[NR] }') |"
    echo "| wall time | $wall s |"
    echo
    echo "| kernel fault | boots |"
    echo "| --- | --- |"
    if [ -s "$out/kinds" ]; then
        sort "$out/kinds" | uniq -c | sort -rn | awk '{ n = $1; $1 = ""; sub(/^ /, ""); print "| " $0 " | " n " |" }'
    else
        echo "| none | 0 |"
    fi
    [ ! -f "$out/failures" ] || { echo; cat "$out/failures"; }
} | tee "$out/summary.txt"
[ "$failed" -eq 0 ]
