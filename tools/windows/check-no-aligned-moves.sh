#!/usr/bin/env bash
# Checks that the Windows build's AVX2 block path holds no instruction that
# demands an aligned memory address. GCC does not realign the stack for
# 32-byte values on Windows, so such an instruction could fault on a spilled
# register; the assembler option -muse-unaligned-vector-move
# (engine/CMakeLists.txt) must have turned every aligned move into an
# unaligned one.
#
#   check-no-aligned-moves.sh <objdump> <objects...>
# The objects may also come as one ;-separated list (CMake's TARGET_OBJECTS);
# the one built from BlockPathAvx2.cpp is checked. Prints one result line.
set -euo pipefail
objdump="$1"
shift
IFS=';' read -ra objects <<<"$*"

avx2=""
for o in "${objects[@]}"; do
    case "$o" in *BlockPathAvx2.cpp.obj|*BlockPathAvx2.cpp.o) avx2="$o" ;; esac
done
if [ -z "$avx2" ]; then
    echo "no BlockPathAvx2 object among: ${objects[*]}" >&2
    echo "aligned-moves: 0 passed, 1 failed"
    exit 1
fi

listing="$("$objdump" -d --no-show-raw-insn "$avx2")"
# Only instructions that fault on a misaligned memory operand: the aligned
# moves (VEX or not) and the non-temporal loads and stores. A register to
# register aligned move could not fault, but none should be left either.
aligned="$(grep -E $'^\s+[0-9a-f]+:\s+v?(movap[sd]|movdqa(32|64)?|movntp[sd]|movntdqa?)\s' <<<"$listing" || true)"
# Instructions without a VEX prefix that read or write memory through an
# SSE register: the packed ones demand 16-byte alignment. Compiled with
# -mavx2, every SSE instruction is VEX-encoded (and VEX-encoded arithmetic
# takes any address), so the object should hold none at all.
legacy="$(grep -E $'^\s+[0-9a-f]+:\s+[a-uw-z][a-z0-9]*\s.*(\(.*%xmm|%xmm.*\()' <<<"$listing" || true)"
ymm="$(grep -c '%ymm' <<<"$listing" || true)"

status=0
if [ "$ymm" -eq 0 ]; then
    echo "FAIL $avx2 holds no 256-bit instruction: not the AVX2 block path" >&2
    status=1
fi
if [ -n "$aligned" ]; then
    echo "FAIL aligned vector moves in $avx2:" >&2
    head -n 20 <<<"$aligned" >&2
    status=1
fi
if [ -n "$legacy" ]; then
    echo "FAIL SSE instructions without VEX prefix on memory in $avx2:" >&2
    head -n 20 <<<"$legacy" >&2
    status=1
fi
if [ "$status" -eq 0 ]; then
    echo "ok   $(basename "$avx2"): $ymm instructions on ymm registers, no aligned or non-temporal move"
    echo "aligned-moves: 1 passed, 0 failed"
else
    echo "aligned-moves: 0 passed, 1 failed"
fi
exit "$status"
