#!/bin/sh
# One client, two worlds: the same file written through the Linux library and
# through the DLL (under wine); each library reads the other's file, and the
# two must be the same bytes but for the creation stamp.
#   two_worlds.sh LINUX_CLIENT LINUX_LIBRARY WINDOWS_CLIENT DLL DIR
set -e
mkdir -p "$5"
rm -f "$5/linux.qsf" "$5/linux-again.qsf" "$5/windows.qsf"
"$1" "$2" "$5/linux.qsf"
"$(dirname "$0")/../cmake/wine-run.sh" "$3" "$4" "$5/windows.qsf" "$5/linux.qsf"
"$1" "$2" "$5/linux-again.qsf" "$5/windows.qsf"
