#!/usr/bin/env bash
# Structural checks of the 32-bit x86 VST2 Sorvane.dll: what a Windows VST2
# host needs to find in the file before it calls anything, and what Wine
# would forgive (a MinGW runtime DLL that happens to lie beside the host, an
# export under another name).
#
#   tools/windows/check-dll.sh [path/to/Sorvane.dll]
#
# Prints one line per check and a closing count; exits non-zero on a failure.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dll="${1:-$here/../../build-win32/Sorvane_artefacts/Release/VST/Sorvane.dll}"
objdump=i686-w64-mingw32-objdump
# Wine's own builds of the Windows system DLLs: a name Windows provides is
# among them, a MinGW runtime or a third-party library is not.
wine_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows

passed=0 failed=0
check() {
    if [ "$1" = 0 ]; then echo "ok    $2"; passed=$((passed + 1))
    else echo "FAIL  $2"; failed=$((failed + 1)); fi
}
finish() { echo "dll: $passed passed, $failed failed"; [ "$failed" -eq 0 ]; exit; }

[ -f "$dll" ]; check $? "$dll exists"
[ -f "$dll" ] || finish
command -v "$objdump" >/dev/null; check $? "$objdump is installed"
command -v "$objdump" >/dev/null || finish

headers="$("$objdump" -p "$dll" 2>&1)"

grep -q 'file format pei-i386' <<<"$headers"; check $? "a 32-bit x86 PE file (pei-i386)"
grep -qE '^Magic[[:space:]]+010b' <<<"$headers"; check $? "optional header PE32 (magic 010b), not PE32+"
characteristics="$(awk '/^Characteristics/ { getline; while ($0 ~ /^\t/) { print; getline } }' <<<"$headers")"
grep -q 'DLL' <<<"$characteristics" && grep -q '32 bit words' <<<"$characteristics"
check $? "characteristics: a DLL of 32-bit words ($(echo $characteristics | tr -s ' '))"

# The export table lists names as "[ n] name"; VST2 hosts look the entry
# points up by these exact, undecorated names.
exports="$(awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && /^\t\[/ { print $NF } on && !/^\t\[/ { on = 0 }' <<<"$headers")"
for name in VSTPluginMain main; do
    grep -qx "$name" <<<"$exports"; check $? "exports $name undecorated"
done
others="$(grep -vxE 'VSTPluginMain|main' <<<"$exports" | tr '\n' ' ')"
[ -z "$others" ]; check $? "exports nothing else (no other format's entry points)${others:+: $others}"
decorated="$(grep -E '^(_|.*@[0-9]+$)' <<<"$exports" | tr '\n' ' ')"
[ -z "$decorated" ]; check $? "no decorated export names${decorated:+: $decorated}"

imports="$(awk '/DLL Name:/ { print $3 }' <<<"$headers" | sort -uf)"
[ -n "$imports" ]; check $? "import table read: $(echo $imports | tr '\n' ' ')"
runtime="$(grep -iE 'libstdc|libgcc|winpthread|pthread|zlib|libz|libpng|libjpeg|mingw' <<<"$imports" | tr '\n' ' ')"
[ -z "$runtime" ]; check $? "no MinGW runtime or image library DLL imported${runtime:+: $runtime}"
if [ -d "$wine_dlls" ]; then
    unknown=""
    for name in $imports; do
        [ -n "$(find "$wine_dlls" -maxdepth 1 -iname "$name" -print -quit)" ] || unknown="$unknown $name"
    done
    [ -z "$unknown" ]; check $? "every imported DLL is a Windows system DLL${unknown:+; not:$unknown}"
else
    echo "      (no Wine DLL folder at $wine_dlls: system-DLL names not checked one by one)"
fi

# JUCE and the plug-in linked statically come to about 12 MB; a DLL far
# smaller lacks them, one far larger carries the program's debug information.
size=$(stat -c %s "$dll")
[ "$size" -ge 2000000 ] && [ "$size" -le 40000000 ]; check $? "size $size bytes (2 MB to 40 MB)"

finish
