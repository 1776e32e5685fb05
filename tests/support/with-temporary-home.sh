#!/bin/sh
# Runs one test in a home of its own:
#
#   with-temporary-home.sh PARENT COMMAND [ARGUMENT...]
#
# A fresh folder under PARENT holds HOME and every XDG folder (data, config,
# cache, state, runtime), each private to the user; it is removed when the
# command ends. The session bus and display of whoever runs the suite are not
# passed on, so no test reaches their keyring, settings or windows: a test that
# needs a bus or an X server starts its own. Copies of a test may run at the
# same time: each gets its own folder.
set -u
parent=$1
shift
mkdir -p "$parent" || exit 1
root=$(mktemp -d "$parent/home.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
for folder in home data config cache state runtime; do
  mkdir -m 700 "$root/$folder" || exit 1
done
HOME=$root/home
XDG_DATA_HOME=$root/data
XDG_CONFIG_HOME=$root/config
XDG_CACHE_HOME=$root/cache
XDG_STATE_HOME=$root/state
XDG_RUNTIME_DIR=$root/runtime
export HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_RUNTIME_DIR
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY XAUTHORITY
"$@"
