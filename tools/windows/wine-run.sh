#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, finding Qt, SDL2 and the mingw runtime
# DLLs where they were built and installed. CTest uses it for the tests of the Windows tree.
#   wine-run.sh <dependency folder> <program.exe> [arguments...]
# WINEPREFIX and DISPLAY come from the caller (check.sh sets both).
set -euo pipefail
deps="$1"
shift
winpath() { printf 'Z:%s' "${1//\//\\}"; }
cxx=x86_64-w64-mingw32-g++-posix
runtime="$(dirname "$($cxx -print-file-name=libstdc++-6.dll)")"
threads="$(dirname "$($cxx -print-file-name=libwinpthread-1.dll)")"
export WINEPATH="$(winpath "$deps/bin");$(winpath "$runtime");$(winpath "$threads")"
export WINEDEBUG="${WINEDEBUG:--all}"
# Wine keeps QT_* variables from Windows programs (a Linux session's Qt settings would mislead
# them) and passes WINEQT_* ones on without the prefix: hand on the Qt platform CTest asks for.
[ -z "${QT_QPA_PLATFORM:-}" ] || export WINEQT_QPA_PLATFORM="$QT_QPA_PLATFORM"
exec wine "$@"
