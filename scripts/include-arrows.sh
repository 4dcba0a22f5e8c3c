#!/usr/bin/env bash
# scripts/include-arrows.sh: lists the #include lines of screens/ and
# scenes/ that run back up the folder layers.
#   screens/: the interface headers at its root, then kit/, then the three
#   screen groups party/, map/ and battle/ (which include nothing of each
#   other), then front/ at the top.
#   scenes/: the shared setup at its root, then personage/ and terrain/, then
#   map/ and arena/, which use them.
# Prints "file:line: from -> to (include)" per arrow and the count per pair
# of folders; exits 1 when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."

awk '
function group(path,   p) {
    n = split(path, p, "/")
    if (p[1] == "screens") return n == 2 ? "screens" : "screens/" p[2]
    if (p[1] == "scenes")  return n == 2 ? "scenes"  : "scenes/" p[2]
    return ""
}
function level(g) {
    if (g == "screens" || g == "scenes") return 0
    if (g == "screens/kit" || g == "scenes/personage" || g == "scenes/terrain") return 1
    if (g == "screens/front") return 3
    return 2
}
FNR == 1 { from = group(FILENAME) }
/^[ \t]*#[ \t]*include[ \t]*"/ {
    inc = $0
    sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
    to = group(inc)
    if (to == "" || to == from || substr(to, 1, 6) != substr(from, 1, 6)) next
    if (level(to) > level(from) || (level(to) == level(from) && level(to) > 0)) {
        printf "%s:%d: %s -> %s (%s)\n", FILENAME, FNR, from, to, inc
        pairs[from " -> " to]++
        total++
    }
}
END {
    for (p in pairs) printf "%5d  %s\n", pairs[p], p | "sort -k2"
    close("sort -k2")
    exit total > 0 ? 1 : 0
}' $(find screens scenes -name '*.cpp' -o -name '*.h' | LC_ALL=C sort)
