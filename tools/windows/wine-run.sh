#!/usr/bin/env bash
# Runs a Windows program under Wine in the Windows tests' own prefix
# (build-winhost/wine, made by tools/windows/test.sh, unless WINEPREFIX names
# another), with its output as a Linux program's: the console's CR LF line
# ends become LF. CTest runs the cross-built tests through it
# (CMAKE_CROSSCOMPILING_EMULATOR); the exit code is the program's.
#
# The output goes through a file, not a pipe: the Wine services a program
# starts inherit its standard output and keep a pipe open until the Wine
# server shuts down, seconds after the program has ended.
source "$(dirname "$0")/common.sh"
export WINEPREFIX="${WINEPREFIX:-$WIN_HOST_BUILD/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
output="$(mktemp)"
trap 'rm -f "$output"' EXIT
wine "$@" >"$output" 2>&1
status=$?
tr -d '\r' <"$output"
exit "$status"
