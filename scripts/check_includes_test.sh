#!/usr/bin/env bash
# The include check's own tests: small trees, each with one kind of include that the check must
# refuse, and one that it must pass.
set -euo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check_includes.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# tree NAME FILE:CONTENT...: a tree of empty headers that the includes name, and the files given.
tree() {
  local dir="$work/$1"; shift
  mkdir -p "$dir/menu/shell" "$dir/platform/files" "$dir/records" "$dir/reorg"
  touch "$dir/menu/shell/shell.h" "$dir/platform/files/indexed_file.h" "$dir/platform/files/extfh.h" "$dir/records/r.h"
  local spec
  for spec in "$@"; do mkdir -p "$(dirname "$dir/${spec%%:*}")"; printf '%b' "${spec#*:}" > "$dir/${spec%%:*}"; done
  echo "$dir"
}

# expect NAME passes|fails [TEXT] TREE: runs the check on TREE.
expect() {
  local name=$1 want=$2 text=$3 dir=$4 out rc=0
  out=$(bash "$check" "$dir" 2>&1) || rc=$?
  if [ "$want" = passes ] && [ $rc -ne 0 ]; then echo "FAIL $name: refused: $out"; failures=$((failures + 1)); fi
  if [ "$want" = fails ] && { [ $rc -eq 0 ] || ! grep -qF "$text" <<<"$out"; }; then
    echo "FAIL $name: wanted a refusal with \"$text\", got (exit $rc): $out"; failures=$((failures + 1))
  fi
  if [ "$want" = fails ] || [ $rc -eq 0 ]; then echo "ok   $name"; fi
}

expect "down the layers, the interface, the system's headers" passes "" \
  "$(tree good 'reorg/x.cc:#include "platform/files/extfh.h"\n#include <records/r.h>\n#include <vector>\n')"
expect "an angle-bracket include that runs up" fails "records (layer 1.0) may not include menu/shell" \
  "$(tree up 'records/r.cc:#include <menu/shell/shell.h>\n')"
expect "a quoted include that runs up" fails "may not include menu/shell" \
  "$(tree upq 'records/r.cc:#include "menu/shell/shell.h"\n')"
expect "another folder's internal header" fails "platform/files/indexed_file.h is internal to platform/files" \
  "$(tree internal 'reorg/x.cc:#include <platform/files/indexed_file.h>\n')"
expect "a header of a folder that offers none" fails "print/preview/prevview.h is internal to print/preview" \
  "$(tree none 'mkdemo/x.cc:#include "print/preview/prevview.h"\n' 'print/preview/prevview.h:')"
expect "an include by a macro" fails "an include by a macro" \
  "$(tree macro 'records/m.cc:#define H "records/r.h"\n#include H\n')"

exit $((failures > 0))
