#!/bin/sh
# The pages (README.md, docs/*.md) name only what is there: every path in
# their code (fenced blocks and inline code) that starts with a top-level
# folder of the repository names a file or folder of the tree, build/ ones
# a file or folder of the build tree; every link to a page leads to a page,
# and its #anchor to a heading of it.
#
#   docpaths_test.sh SOURCE_DIR BINARY_DIR
set -u
SOURCE_DIR=$(cd "$1" && pwd -P)
BINARY_DIR=$(cd "$2" && pwd -P)
. "$SOURCE_DIR/tests/scripts/skip.sh"
WORK=$(mktemp -d /tmp/nv-docpaths.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# What a test run leaves in the build tree, not the build: named by the
# pages, there only once those tests have run.
LEFT_BY_TESTS="build/tour/ build/tests/webrin/webrin-page.png build/tests/vantel/pictures/"

# The repository's top-level folders, as an awk alternation.
folders=$(cd "$SOURCE_DIR" && for d in .[!.]* *; do
    [ -d "$d" ] && [ "$d" != .git ] && [ "$d" != build ] && printf '%s\n' "$d"
done | sed 's/[.]/[.]/g' | paste -sd'|' -)

# page<TAB>line<TAB>kind<TAB>text: "path" for a path in code, "link" for a
# link's target.
pages_items() {
    awk -v folders="$folders" '
    function paths(text,    re, token) {
        re = "(^|[^A-Za-z0-9._/~$-])(" folders "|build)/[^] \t`\"'"'"'()<>{}*$|,;:]*"
        while (match(text, re)) {
            token = substr(text, RSTART, RLENGTH)
            text = substr(text, RSTART + RLENGTH)
            sub(/^[^A-Za-z0-9.]/, "", token)
            sub(/[.]+$/, "", token)
            print FILENAME "\t" FNR "\tpath\t" token
        }
    }
    FNR == 1 { fence = 0 }
    /^[ \t]*```/ { fence = !fence; next }
    fence { paths($0); next }
    {
        line = $0
        while (match(line, /`[^`]+`/)) {
            code = substr(line, RSTART + 1, RLENGTH - 2)
            line = substr(line, RSTART + RLENGTH)
            paths(code)
        }
        line = $0
        while (match(line, /\]\([^) ]+\)/)) {
            print FILENAME "\t" FNR "\tlink\t" substr(line, RSTART + 2, RLENGTH - 3)
            line = substr(line, RSTART + RLENGTH)
        }
    }' "$@"
}

# The anchors of a page's headings, as the rendered page makes them.
anchors() {
    awk '/^[ \t]*```/ { fence = !fence; next }
         !fence && /^#+ / { sub(/^#+ +/, ""); print }' "$1" |
        tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

cd "$SOURCE_DIR" || exit 1
pages_items README.md docs/*.md >"$WORK/items"
[ -s "$WORK/items" ] || fail "no paths or links found in the pages"

checked=0
while IFS='	' read -r page line kind text; do
    checked=$((checked + 1))
    if [ "$kind" = path ]; then
        case " $LEFT_BY_TESTS " in *" $text "*) continue ;; esac
        case "$text" in
            build/bench/*)
                # A build without the benchmarks (NIVRA_BUILD_BENCH off).
                [ -d "$BINARY_DIR/bench" ] || continue
                where="$BINARY_DIR/${text#build/}" ;;
            build/*) where="$BINARY_DIR/${text#build/}" ;;
            *) where="$SOURCE_DIR/$text" ;;
        esac
        [ -e "$where" ] || fail "$page:$line: \`$text\` names nothing: no $where"
        continue
    fi
    case "$text" in http://* | https://* | mailto:*) continue ;; esac
    target=${text%%#*}
    anchor=
    case "$text" in *'#'*) anchor=${text#*#} ;; esac
    if [ -z "$target" ]; then
        file=$page
    else
        file=$(dirname "$page")/$target
    fi
    if [ ! -e "$file" ]; then
        fail "$page:$line: the link ($text) leads to no file: no $file"
    elif [ -n "$anchor" ] && ! anchors "$file" | grep -qxF "$anchor"; then
        fail "$page:$line: the link ($text) names no heading of $file"
    fi
done <"$WORK/items"

[ "$failures" -eq 0 ] || exit 1
echo "docpaths: $checked paths and links of the pages, all there"
