#!/usr/bin/env bash
# Checks that every #include of the tree's own files (tests included), quoted or in angle brackets,
# runs down the layer order, and reaches into no other folder's internals: the tables below are
# the map of the folders, and the one place where it is stated.
#
# Each folder has a layer and, within its top folder, a tier. A file may include
#   - a file of its own folder,
#   - a file of a lower layer,
#   - a file of a lower tier in the same top folder (platform/sort may include platform/files).
# Nothing else: not sideways (print and tools are both layer 3), not up. A file is in the deepest
# folder of the table that holds it; a file in no folder of the table, or an include of such a
# file, is an error too, so that a new folder finds its place here first. An include in angle
# brackets counts as the tree's own when the tree holds that path; an include by a macro is an error,
# since nobody can check where it leads.
#
# A folder of the second table names its interface: the only headers that files of other folders
# may include. The rest are its internals; a row without headers offers none (a program's folder,
# which nothing includes). A folder not in that table offers every header.
#
#   bash scripts/check_includes.sh          # prints each include that breaks the order, exit 1
#   bash scripts/check_includes.sh TREE     # the same for another tree (the check's own tests)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=${1:-.}

# folder                layer tier
read -r -d '' MAP <<'END' || true
testing                 0 0   test and benchmark support: scratch folder, stopwatch
records                 1 0   record layouts and encodings
platform/door           2 0   the one door to the file system; system error texts
platform/files          2 1   record-file handler
platform/runtime        2 1   call by name, stop, console, services
platform/windows        2 1   window class library, toolkit-free core
platform/sort           2 2   sort module (over the record-file handler)
platform/screen         2 2   screen run time DSGRUN and the screenset MPX01
platform/suite          2 2   stand-ins for the suite's programs
platform/windows/qt     2 2   Qt peers of the window class library
print/jobfile           3 0   the print job file .kzf
print/engine            3 1   the print engine's entry points and records
print/engine/fake       3 2   the scripted fake engine for the front-ends' tests
print/engine/real       3 2   the print engine stand-in
print/preview           3 3   qorctl32
print/panel             3 3   qorcntrl
print/resources         3 3   the engine's resource library images
tools/rftool            3 0   the record-file tool and its library
tools/installation      3 1   the record files of a menu installation, whole
tools                   3 2   the test that every program answers --help
bench                   3 0   benchmark of the record-file handler, the benchmarks' folder
menu/screen             4 0   screen and message routines
menu/catalogue          4 1   the menu catalogue updater PX07
menu/shell              4 2   the menu shell PX01: tarmik and gravil
reorg                   4 0   the rebuild skeleton and the four reorganisation programs
mkdemo                  5 0   the demo installation and mkdemo
END

# folder                the headers that other folders may include
read -r -d '' INTERFACE <<'END' || true
platform/door           build_folder.h fd.h io.h lock.h open.h own_folder.h place.h replace.h system_error.h why.h
platform/files          extfh.h control_block.h keydef.h file_names.h fault_hooks.h memory_settings.h test_support.h
platform/sort           extsm.h record_sorter.h work_file.h
platform/screen         dsgrun.h testing/tmux.h
platform/suite          suite.h
platform/windows        afx.h types.h wnd.h app.h controls.h dialog.h resources.h peer.h user_input.h test_app.h
platform/windows/qt     qt_peer.h qt_start.h own_x_server.h
print/engine/real       engine.h config.h dialogs.h
print/preview
print/panel
print/resources
tools/rftool            rfutil.h record_fixture.h
menu/catalogue          updater.h
menu/shell              test_support.h
reorg                   rebuilt_files.h
mkdemo
END

cd "$ROOT"
if [ "$ROOT" = . ] && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files -co --exclude-standard -- '*.cc' '*.h' '*.cpp' '*.hpp')
else
  files=$(find . -path './build*' -prune -o \( -name '*.cc' -o -name '*.h' -o -name '*.cpp' -o -name '*.hpp' \) -print |
          sed 's#^\./##')
fi
[ -n "$files" ] || exit 0

# Each include as "file:line:target:kind", kind q (quoted), a (angle brackets, the tree's own) or m
# (a macro); angle includes of what the tree does not hold (the system's, the libraries') are left out.
# shellcheck disable=SC2086
printf '%s\n' $files | xargs grep -Hn '^[[:space:]]*#[[:space:]]*include' /dev/null |
  while IFS= read -r hit; do
    file=${hit%%:*}; rest=${hit#*:}; line=${rest%%:*}; text=${rest#*:}
    directive=${text#*include}
    directive=${directive#"${directive%%[![:space:]]*}"}
    case "$directive" in
      \"*) target=${directive#\"}; target=${target%%\"*}; echo "$file:$line:$target:q" ;;
      \<*) target=${directive#<}; target=${target%%>*}; if [ -f "$target" ]; then echo "$file:$line:$target:a"; fi ;;
      *) echo "$file:$line:$directive:m" ;;
    esac
  done |
  awk -v map="$MAP" -v interface="$INTERFACE" '
    BEGIN {
      n = split(map, lines, "\n")
      for (i = 1; i <= n; i++) {
        if (split(lines[i], f, " ") < 3) continue
        layer[f[1]] = f[2]; tier[f[1]] = f[3]; folders[++count] = f[1]
      }
      n = split(interface, lines, "\n")
      for (i = 1; i <= n; i++) {
        m = split(lines[i], f, " ")
        if (m < 1) continue
        listed[f[1]] = 1
        for (j = 2; j <= m; j++) offered[f[1] "/" f[j]] = 1
      }
    }
    # The deepest folder of the map that holds `path`, "" when none does.
    function folderOf(path,   i, best) {
      best = ""
      for (i = 1; i <= count; i++)
        if (index(path, folders[i] "/") == 1 && length(folders[i]) > length(best)) best = folders[i]
      return best
    }
    function top(folder) { sub(/\/.*/, "", folder); return folder }
    {
      k = split($0, f, ":"); file = f[1]; line = f[2]; kind = f[k]
      target = f[3]; for (i = 4; i < k; i++) target = target ":" f[i]
      shown = kind == "a" ? "<" target ">" : kind == "q" ? "\"" target "\"" : target
      why = ""
      from = folderOf(file); to = folderOf(target)
      if (kind == "m") why = "an include by a macro: nobody can check where it leads"
      else if (from == "") why = file " is in no folder of the map"
      else if (to == "") why = target " is in no folder of the map"
      else if (from == to) next
      else if (!(layer[to] + 0 < layer[from] + 0) &&
               !(top(to) == top(from) && layer[to] == layer[from] && tier[to] + 0 < tier[from] + 0))
        why = from " (layer " layer[from] "." tier[from] ") may not include " to " (layer " layer[to] "." tier[to] ")"
      else if (listed[to] && !offered[target]) why = target " is internal to " to " (its interface: the second table of scripts/check_includes.sh)"
      else next
      print file ":" line ": #include " shown ": " why
      bad++
    }
    END {
      if (bad) { print bad " include(s) against the map (scripts/check_includes.sh)"; exit 1 }
    }'
