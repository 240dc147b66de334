#!/usr/bin/env bash
# Fails when a source file includes a header of a higher layer. The layers,
# lowest first, as the libraries in CMakeLists.txt link them:
#   0 platform/
#   1 viewer/core/
#   2 the archive reader (viewer/package/ExtractBook.*, OpzProgressDialog.*)
#   3 the model: viewer/package/ and viewer/pages/
#   4 viewer/flip/  5 viewer/markup/  6 viewer/pagetypes/  7 viewer/tools/
#   8 viewer/app/   9 the programs: viewer/main.cpp, viewer/pdfcheck.cpp
# library/ (the library manager) may include platform, core and the archive
# reader only. No program file includes tests/. Includes are written from
# the tree's root; a name without a folder is taken from the file's own folder.
set -euo pipefail
cd "$(dirname "$0")/.."

dirs=()
for d in platform viewer library; do [[ -d $d ]] && dirs+=("$d"); done

find "${dirs[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' \) -print0 |
  sort -z |
  xargs -0 grep -Hn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' /dev/null |
  awk '
  function rank(p) {
    if (p ~ /^platform\//) return 0
    if (p ~ /^viewer\/core\//) return 1
    if (p ~ /^viewer\/package\/(ExtractBook|OpzProgressDialog)\.[a-z]+$/) return 2
    if (p ~ /^viewer\/(package|pages)\//) return 3
    if (p ~ /^viewer\/flip\//) return 4
    if (p ~ /^viewer\/markup\//) return 5
    if (p ~ /^viewer\/pagetypes\//) return 6
    if (p ~ /^viewer\/tools\//) return 7
    if (p ~ /^viewer\/app\//) return 8
    if (p == "viewer/main.cpp" || p == "viewer/pdfcheck.cpp") return 9
    if (p ~ /^library\//) return 100
    if (p ~ /^tests\//) return 1000
    return -1
  }
  function name(r) {
    return r == 0 ? "platform" : r == 1 ? "core" : r == 2 ? "archive reader" : \
           r == 3 ? "model" : r == 4 ? "flip" : r == 5 ? "markup" : \
           r == 6 ? "pagetypes" : r == 7 ? "tools" : r == 8 ? "app" : \
           r == 9 ? "main" : r == 100 ? "library" : "tests"
  }
  # Removes "." and "x/.." steps from a relative path.
  function normal(p,    n, parts, out, k, i) {
    n = split(p, parts, "/"); k = 0
    for (i = 1; i <= n; i++) {
      if (parts[i] == "." || parts[i] == "") continue
      if (parts[i] == ".." && k > 0 && out[k] != "..") { k--; continue }
      out[++k] = parts[i]
    }
    p = ""
    for (i = 1; i <= k; i++) p = p (i > 1 ? "/" : "") out[i]
    return p
  }
  {
    file = $0; sub(/:.*/, "", file)
    rest = substr($0, length(file) + 2); lineno = rest; sub(/:.*/, "", lineno)
    text = substr(rest, length(lineno) + 2)
    seen[file] = 1
    if (!match(text, /["<][^">]+[">]/)) next
    inc = substr(text, RSTART + 1, RLENGTH - 2)
    quoted = substr(text, RSTART, 1) == "\""
    if (inc !~ /^(platform|viewer|library|tests)\//) {
      # A system header, or (quoted) a header beside the including file.
      if (!quoted) next
      dir = file; sub(/[^\/]*$/, "", dir)
      inc = normal(dir inc)
    }
    from = rank(file); to = rank(inc)
    if (from < 0) {
      if (!(file in outside))
        printf "%s: not in any layer; add its folder to scripts/check-layers.sh and CMakeLists.txt\n", file
      outside[file] = 1; bad++; next
    }
    if (to < 0) next
    ok = (from == 100) ? (to <= 2 || to == 100) : (to <= from)
    if (!ok) {
      printf "%s:%s: %s includes %s (%s), a higher layer\n", file, lineno, name(from), inc, name(to)
      bad++
    }
  }
  END {
    if (bad) {
      printf "check-layers: %d include(s) look up a layer; lower code calls a small interface the higher layer implements\n", bad
      exit 1
    }
    n = 0; for (f in seen) n++
    printf "check-layers: includes of %d files look only down\n", n
  }'
