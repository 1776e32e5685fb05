#!/bin/sh
# Runs one fuzz target's replay program over fresh seeds and the kept inputs:
#
#   replay.sh SEED-TOOL NAME PROGRAM CORPUS-FOLDER
set -eu
seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
"$1" --target "$2" "$seeds"
"$3" "$seeds/$2" "$4"
