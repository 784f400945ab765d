#!/bin/sh
# The icon script makes every icon the window loads, as real pictures: PNG files of the right
# size with more than a few colours, the icons that share a place (file kinds, folder states,
# phone actions, tool bar) told apart at 16 pixels, and the same bytes on a second run.
#
#   icons_test.sh <make-icons.sh>
set -u
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

sh "$script" "$work/a" || fail "make-icons.sh exited with $?"
sh "$script" "$work/b" || fail "second run exited with $?"
gfx=$work/a/gfx

names="ikon16x16 c s cpp h folder_open folder_closed pacman phone phoneTarget new open save
play send2 search_mobile2 help0 orange"
for name in $names; do
    file=$gfx/$name.png
    if [ ! -s "$file" ]; then
        fail "$name.png missing"
        continue
    fi
    format=$(identify -format '%m %wx%h' "$file" 2>/dev/null)
    expected="PNG 32x32"
    [ "$name" = orange ] && expected="PNG 16x64"
    [ "$format" = "$expected" ] || fail "$name.png is '$format', not '$expected'"
    # Opaque colours only: a blank or single-colour picture has one or two.
    colours=$(convert "$file" -background white -alpha remove -format '%k' info:)
    [ "$colours" -ge 8 ] || fail "$name.png has only $colours colours"
    cmp -s "$file" "$work/b/gfx/$name.png" || fail "$name.png differs between two runs"
done

# Root-mean-square difference of two icons scaled to 16 pixels on white, 0 (same) to 1.
difference() {
    for icon in "$1" "$2"; do
        convert "$gfx/$icon.png" -resize 16x16 -background white -alpha remove "$work/$icon-16.png"
    done
    compare -metric RMSE "$work/$1-16.png" "$work/$2-16.png" null: 2>&1 |
        sed 's/.*(\(.*\)).*/\1/'
}

for group in "c cpp h s" "folder_open folder_closed" "phone phoneTarget search_mobile2 send2" \
    "new open save play help0"; do
    for first in $group; do
        for second in $group; do
            [ "$first" \< "$second" ] || continue
            d=$(difference "$first" "$second")
            awk -v d="$d" 'BEGIN { exit !(d > 0.08) }' ||
                fail "$first and $second look alike at 16 pixels (difference $d)"
        done
    done
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "all icons made and told apart"
