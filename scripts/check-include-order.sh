#!/usr/bin/env bash
# scripts/check-include-order.sh [root]: fails (exit 1) on every #include
# that runs up the layers of the sources, reaches into another group's own
# headers or takes a form other than a quoted path from the root, and prints
# each one as "file:line: from -> to (included file) why".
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
# A group's private header (a name ending in "_Private.h") is its group's
# own too: only files of that group folder and the group's own tests (the
# folder that mirrors it, tests/screens/map/ for screens/map/) include it;
# other groups and their tests use the group's public headers.
# tools/, tests/ and bench/ may otherwise include anything.
# Every include names its file from the root in quotes, in every folder
# (tools/, tests/ and bench/ too): a relative include that climbs
# ("../map/...") or a project header in angle brackets (<screens/...>) is
# refused wherever it stands.
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

files=$(find platform engine render crashreport model battle scenes screens app \
             \( -name "*.cpp" -o -name "*.h" \) 2>/dev/null | LC_ALL=C sort || true)
# The tests' own fixture trees (this check's among them) are data, not sources.
state_users=$(find tests -path tests/fixtures -prune -o \( -name "*.cpp" -o -name "*.h" \) -print \
             2>/dev/null | LC_ALL=C sort || true)
# Checked for the include forms only.
outside=$(find tools bench \( -name "*.cpp" -o -name "*.h" \) 2>/dev/null | LC_ALL=C sort || true)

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
# The file an include with ".." names: from the folder of the including file
# when it starts with "..", else from the root.
function resolve(file, inc,   p, n, i, out, k) {
    k = 0
    if (inc ~ /^\.\.\//) {
        n = split(file, p, "/"); k = n - 1
        for (i = 1; i <= k; i++) out[i] = p[i]
    }
    n = split(inc, p, "/")
    for (i = 1; i <= n; i++) {
        if (p[i] == "..") { if (k > 0) k--; continue }
        if (p[i] == "." || p[i] == "") continue
        out[++k] = p[i]
    }
    inc = ""
    for (i = 1; i <= k; i++) inc = inc (i > 1 ? "/" : "") out[i]
    return inc
}
FNR == 1 {
    is_test = FILENAME ~ /^tests\//
    is_outside = FILENAME ~ /^(tools|bench)\//
    # The group of a test is the one its folder mirrors (tests/screens/map/...:
    # screens/map); other tests belong to no group.
    from = is_test ? group(substr(FILENAME, 7)) : group(FILENAME)
}
/^[ \t]*#[ \t]*include[ \t]*</ {
    inc = $0
    sub(/^[^<]*</, "", inc); sub(/>.*$/, "", inc)
    if (head(inc) in top || head(inc) ~ /^(tools|tests|bench)$/) {
        to = group(inc); arrow(" a project header in angle brackets")
    }
    next
}
/^[ \t]*#[ \t]*include[ \t]*"/ {
    inc = $0
    sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
    if (inc ~ /^\.\.\// || inc ~ /\/\.\.\//) {
        to = group(resolve(FILENAME, inc)); arrow(" a relative include that climbs"); next
    }
    if (is_outside) next
    if (inc ~ /_Private\.h$/ && group(inc) != from) {
        to = group(inc); arrow(" a private header outside its group"); next
    }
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
    if (total > 0) printf "%d include(s) refused\n", total
    exit total > 0 ? 1 : 0
}' $files $state_users $outside
