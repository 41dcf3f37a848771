#!/usr/bin/env bash
# Builds everything, creates the demo installation in demo/data when it is missing and starts the
# menu shell on it in this terminal.
#
#   bash scripts/demo.sh [USER]     USER: NORA (default, level N), NIKO (N), HANNA (H), ADMIN (M),
#                                   OTTO (N, another client)
#   DEMO_DIR=folder                 the installation's folder instead of demo/data
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
case "$BUILD_DIR" in /*) build="$BUILD_DIR" ;; *) build="$root/$BUILD_DIR" ;; esac
data=${DEMO_DIR:-$root/demo/data}
if [ ! -f "$data/FT00.DAT" ]; then
  "$build/bin/mkdemo" "$data"
fi
cd "$data"
exec "$build/bin/tarmik" "${1:-NORA}"
