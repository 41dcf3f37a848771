#!/usr/bin/env bash
# Builds everything, creates the demo installation when it is missing and starts the menu shell on
# it in this terminal.
#
#   bash scripts/demo.sh [USER]     USER: NORA (default, level N), NIKO (N), HANNA (H), ADMIN (M),
#                                   OTTO (N, another client)
#   DEMO_DIR=folder                 the installation's folder instead of demo/data (demo/gravil);
#                                   a relative one is taken from the current folder
#   DEMO_TYPE=GRAVIL                an installation of type GRAVIL, started with the older shell
#                                   gravil instead of tarmik
set -euo pipefail
caller=$(pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
type=${DEMO_TYPE:-TARMIK}
case "$type" in
  TARMIK) folder=demo/data shell=tarmik ;;
  GRAVIL) folder=demo/gravil shell=gravil ;;
  *) echo "DEMO_TYPE: TARMIK oder GRAVIL" >&2; exit 2 ;;
esac
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
case "$BUILD_DIR" in /*) build="$BUILD_DIR" ;; *) build="$root/$BUILD_DIR" ;; esac
case "${DEMO_DIR:-}" in
  "") data=$root/$folder ;;
  /*) data=$DEMO_DIR ;;
  *) data=$caller/$DEMO_DIR ;;
esac
if [ ! -f "$data/FT00.DAT" ]; then
  "$build/bin/mkdemo" "$data" "$type"
fi
cd "$data"
exec "$build/bin/$shell" "${1:-NORA}"
