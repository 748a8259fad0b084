#!/bin/sh
# Runs a Windows program of the build under wine, in the build's own prefix
# (WINEPREFIX, set by `make test-windows`).
export WINEDEBUG=-all
exec wine "$@"
