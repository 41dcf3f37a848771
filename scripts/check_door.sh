#!/usr/bin/env bash
# Checks that every open, create, replace, rename, remove and lock of a path goes through the door
# (platform/door): a source outside it that calls the system, the C or C++ library, SQLite, the
# dynamic loader or Qt for one of these by itself is reported, unless the table of exceptions below
# names the file and the kind of call, with the reason. Tests and what only tests use (files named
# *_test.cc, *_fuzzer.cc, test_support.*, test_app.*, and folders named testing/) may plant objects
# with raw calls and are not checked. Comments and string literals are not looked at.
#
#   bash scripts/check_door.sh          # prints each raw call, exit 1
set -euo pipefail
cd "$(dirname "$0")/.."

# kind      extended regular expression (on a line without its comments and string literals)
read -r -d '' CALLS <<'END' || true
open        (^|[^[:alnum:]_.>])(open|open64|openat|openat2|creat|fopen|freopen|opendir|mkstemp|mkostemp|mkstemps|mkdtemp|tmpfile|mkfifo|mkfifoat|mknod|mknodat|mkdir|mkdirat|create_directory|create_directories)[[:space:]]*\(
remove      (^|[^[:alnum:]_.>])(unlink|unlinkat|rmdir|remove|remove_all|rename|renameat|renameat2|link|linkat|symlink|symlinkat|create_symlink|create_directory_symlink|create_hard_link|truncate)[[:space:]]*\(|(filesystem|fs)::(copy|copy_file|copy_symlink|resize_file|permissions)[[:space:]]*\(
lock        (^|[^[:alnum:]_.>])(flock|lockf)[[:space:]]*\(|F_SETLKW?|F_OFD_SETLKW?
stream      (^|[^[:alnum:]_])(ifstream|ofstream|fstream|filebuf)([^[:alnum:]_]|$)
sqlite      sqlite3_open(_v2)?[[:space:]]*\(
dlopen      (^|[^[:alnum:]_])dlopen[[:space:]]*\(
qt          (^|[^[:alnum:]_])(QFile|QSaveFile|QTemporaryFile|QTemporaryDir|QLockFile|QSettings|QImageReader|QImageWriter|QPdfWriter)[[:space:]]+[[:alnum:]_]+[[:space:]]*[({][[:space:]]*[^&[:space:])}]|(QFile|QDir)::(remove|rename|copy|link|mkdir|mkpath|rmdir)|(setFileName|setOutputFileName)[[:space:]]*\(|(QIcon|QPixmap|QImage|QMovie)([[:space:]]+[[:alnum:]_]+)?[[:space:]]*[({][[:space:]]*(q|QString|QStringLiteral|QLatin1String|QString::fromStdString|QString::fromLocal8Bit|QString::fromUtf8)[[:space:]]*\(|[[:alnum:]_]\.(save|load)[[:space:]]*\([[:space:]]*(q|QString|QStringLiteral|QString::fromStdString|QString::fromLocal8Bit|out\.filePath)[[:space:]]*\(
END

# file (a shell pattern)                   kind    why the call stays outside the door
read -r -d '' EXCEPTIONS <<'END' || true
platform/runtime/call.cc                   dlopen  the dynamic loader opens programs by name along the program path (names checked; the generic entry program serves its names through links, so no link may be refused there)
platform/files/store_connection.cc         sqlite  SQLite opens a data file, its log, index and journal by name; its opens go through the handler's hook in SQLite's VFS (log_trust.h), which applies the door's policy to each
bench/bench_files.cc                       sqlite  plain SQLite, the yardstick of the benchmark, opens its database by name in the benchmark's own folder
platform/windows/qt/qt_bars.cc             qt      Qt reads the toolbar images of the resource library (installed with the program) by name
platform/windows/qt/qt_peer.cc             qt      Qt reads the icons of the resource library (installed with the program) by name
platform/windows/qt/qt_widget_factory.cc   qt      Qt reads the icons of the resource library (installed with the program) by name
END

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files -co --exclude-standard -- '*.cc' '*.h' '*.cpp' '*.hpp')
else
  files=$(find . -path './build*' -prune -o \( -name '*.cc' -o -name '*.h' -o -name '*.cpp' -o -name '*.hpp' \) -print |
          sed 's#^\./##')
fi

checked=()
for file in $files; do
  case "$file" in
    platform/door/*) continue ;;
    *_test.cc | *_fuzzer.cc | */test_support.* | test_support.* | */test_app.* | testing/* | */testing/*) continue ;;
  esac
  [ -f "$file" ] && checked+=("$file")
done

awk -v calls="$CALLS" -v exceptions="$EXCEPTIONS" '
  BEGIN {
    n = split(calls, lines, "\n")
    for (i = 1; i <= n; i++) {
      if (match(lines[i], /^[a-z]+[[:space:]]+/) == 0) continue
      kind = lines[i]; sub(/[[:space:]].*/, "", kind)
      pattern[kind] = substr(lines[i], RLENGTH + 1); kinds[++count] = kind
    }
    m = split(exceptions, ex, "\n")
    for (i = 1; i <= m; i++) {
      if (split(ex[i], f, " ") < 3) continue
      glob = f[1]; gsub(/\./, "\\.", glob); gsub(/\*/, ".*", glob)
      globs[++globCount] = "^" glob "$"; globKind[globCount] = f[2]; globText[globCount] = f[1]
    }
  }
  # Whether a match of `re` in `line` is a call of the library, not a function of our own that
  # bears the name: its definition or declaration ("bool open(", "FileStatus LockFile::open(") or
  # a call of a member or of a function of our namespaces ("Reorg::open(").
  function rawCall(line, re,   rest, before, word) {
    rest = line
    while (match(rest, re)) {
      before = substr(rest, 1, RSTART + (substr(rest, RSTART, 1) ~ /[[:alnum:]_]/ ? 0 : 1) - 1)
      rest = substr(rest, RSTART + RLENGTH)
      if (before ~ /[[:alnum:]_]::$/ && before !~ /(^|[^[:alnum:]_])(std|filesystem|fs)::$/) continue
      word = before
      sub(/[[:space:]]+$/, "", word)
      if (word != before && match(word, /[[:alnum:]_>*&]+$/)) {
        word = substr(word, RSTART)
        if (word != "return" && word != "else" && word != "do") continue
      }
      return 1
    }
    return 0
  }
  FNR == 1 {
    inComment = 0
    split("", allowed)
    for (i = 1; i <= globCount; i++)
      if (FILENAME ~ globs[i]) allowed[globKind[i]] = i
  }
  {
    line = $0
    # Block comments (closed on the line or carried on), string and character literals, line comments.
    if (inComment) { if (sub(/^.*\*\//, "", line)) inComment = 0; else next }
    gsub(/\/\*([^*]|\*+[^*\/])*\*+\//, " ", line)
    gsub(/"([^"\\]|\\.)*"/, "\"\"", line)
    gsub(/\047([^\047\\]|\\.)*\047/, "\047\047", line)
    sub(/\/\/.*/, "", line)
    if (sub(/\/\*.*/, "", line)) inComment = 1
    if (line ~ /^[[:space:]]*#[[:space:]]*include/) next
    for (i = 1; i <= count; i++) {
      k = kinds[i]
      if (line !~ pattern[k]) continue
      if ((k == "open" || k == "remove") && !rawCall(line, pattern[k])) continue
      if (k in allowed) { used[allowed[k]] = 1; continue }
      print FILENAME ":" FNR ": " k ": " $0; bad++
      break
    }
  }
  END {
    # An exception that no call needs any more is said, so that it can go (it fails nothing).
    for (i = 1; i <= globCount; i++)
      if (!(i in used)) print "note: the exception " globText[i] " (" globKind[i] ") is no longer needed"
    if (bad) {
      print bad " raw call(s) on paths outside the door (platform/door; the exceptions: scripts/check_door.sh)"
      exit 1
    }
  }' "${checked[@]}"
