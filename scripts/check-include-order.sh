#!/usr/bin/env bash
# scripts/check-include-order.sh [root]: fails (exit 1) on every #include
# that runs up the layers of the sources, and prints each one as
# "file:line: from -> to (included file)".
#
# The layers, lowest first; a folder may include its own files and any
# lower layer, never a higher one or another folder of its own layer:
#   platform; engine; render, crashreport; model and battle (the rules, one
#   layer: the world's computer players fight battles); scenes; screens; app.
# Within scenes/: its root files; personage/; terrain/ (the land, its camera,
#   light and passes); map/ and arena/.
# Within screens/: the interface records at its root; kit/; map/; party/
#   and battle/ (which share only what lies below them); front/.
# A screen's state header (a name ending in "State.h" under a screen group)
# is its group's own: only files of that group folder and tests include it;
# other groups call the screen's functions.
# tools/, tests/ and bench/ may include anything.
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

files=$(find platform engine render crashreport model battle scenes screens app \
             \( -name "*.cpp" -o -name "*.h" \) 2>/dev/null | LC_ALL=C sort || true)
state_users=$(find tests \( -name "*.cpp" -o -name "*.h" \) 2>/dev/null | LC_ALL=C sort || true)

awk '
BEGIN {
    split("platform:0 engine:1 render:2 crashreport:2 model:3 battle:3 scenes:4 screens:5 app:6", t, " ")
    for (i in t) { split(t[i], kv, ":"); top[kv[1]] = kv[2] }
    rules["model"] = 1; rules["battle"] = 1
    split("scenes:0 scenes/personage:1 scenes/terrain:2 scenes/map:3 scenes/arena:3 " \
          "screens:0 screens/kit:1 screens/map:2 screens/party:3 screens/battle:3 screens/front:4", s, " ")
    for (i in s) { split(s[i], kv, ":"); sub_level[kv[1]] = kv[2] }
}
# The layer of a path: its first folder, and for scenes/ and screens/ the
# folder below it (files at their root are that layer root).
function head(path,   p) { split(path, p, "/"); return p[1] }
function group(path,   p, n) {
    n = split(path, p, "/")
    if (p[1] != "scenes" && p[1] != "screens") return p[1]
    return n == 2 ? p[1] : p[1] "/" p[2]
}
function arrow(why) {
    printf "%s:%d: %s -> %s (%s)%s\n", FILENAME, FNR, from, to, inc, why
    pairs[from " -> " to]++
    total++
}
FNR == 1 { from = group(FILENAME); is_test = FILENAME ~ /^tests\// }
/^[ \t]*#[ \t]*include[ \t]*"/ {
    inc = $0
    sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
    if (inc ~ /^screens\/[a-z]+\/.*State\.h$/ && group(inc) != from && !is_test) {
        to = group(inc); arrow(" a screen state header outside its group"); next
    }
    if (is_test) next
    to = group(inc)
    if (!(head(inc) in top) || to == from) next
    if (head(inc) != head(FILENAME)) {
        if (top[head(inc)] > top[head(FILENAME)] ||
            (top[head(inc)] == top[head(FILENAME)] && !(head(inc) in rules && head(FILENAME) in rules)))
            arrow("")
        next
    }
    if (!(to in sub_level) || !(from in sub_level)) next
    if (sub_level[to] > sub_level[from] || (sub_level[to] == sub_level[from] && sub_level[to] > 0)) arrow("")
}
END {
    for (p in pairs) printf "%5d  %s\n", pairs[p], p | "sort -k2"
    close("sort -k2")
    if (total > 0) printf "%d include(s) against the layers\n", total
    exit total > 0 ? 1 : 0
}' $files $state_users
