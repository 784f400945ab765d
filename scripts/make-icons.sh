#!/bin/sh
# Makes the window's icons as PNG files in <dir>/gfx: toolbar and folder pictures taken from
# Debian's free icon themes (adwaita-icon-theme, breeze-icon-theme), the rest drawn here. Most
# icons are 32 x 32 so that they read well both in the 32-pixel profile tree and scaled down
# to 16 in the project tree; the menu bar image is a strip that the style sheet tiles.
#
#   scripts/make-icons.sh <dir>
#
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert. ADWAITA_DIR and BREEZE_DIR
# point to other copies of the themes, VL_APP_ICON to another application icon drawing.
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 <output dir>" >&2
    exit 2
fi
out=$1/gfx
adwaita=${ADWAITA_DIR:-/usr/share/icons/Adwaita}
breeze=${BREEZE_DIR:-/usr/share/icons/breeze}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Drawn at four times the size and scaled down, for smooth edges.
big=128
size=32

need() {
    if [ ! -r "$1" ]; then
        echo "$0: missing $1 (is the icon theme installed?)" >&2
        exit 1
    fi
}

# save <name> <convert arguments...>: the drawing, scaled to the icon size, as gfx/<name>.png
# (without time stamps, so that the bytes are the same from run to run).
save() {
    name=$1
    shift
    convert "$@" -resize "${size}x${size}" -strip -define png:exclude-chunks=date,time \
        "PNG32:$out/$name.png"
}

theme_png() { # <name> <source png>
    need "$2"
    save "$1" -background none "$2"
}

svg() { # <svg> <png> <pixels>
    need "$1"
    rsvg-convert -w "$3" -h "$3" "$1" -o "$2"
}

# --- From the themes ---------------------------------------------------------------------
theme_png new "$adwaita/48x48/legacy/document-new.png"
theme_png open "$adwaita/48x48/legacy/document-open.png"
theme_png save "$adwaita/48x48/legacy/document-save.png"
theme_png help0 "$adwaita/48x48/legacy/help-browser.png"

# The theme's phone stands in a wide margin: cut it away so the phone fills the icon's height.
svg "$breeze/devices/64/phone.svg" "$work/phone-svg.png" $big
convert -background none "$work/phone-svg.png" -trim +repage -resize x120 -gravity center \
    -extent ${big}x${big} "PNG32:$work/phone.png"
save phone -background none "$work/phone.png"

# Target phone: the phone with a red target over its lower right corner.
convert -size ${big}x${big} xc:none \
    -fill '#ffffff' -stroke '#8b0000' -strokewidth 4 -draw 'circle 94,94 94,62' \
    -fill '#e01b24' -stroke none -draw 'circle 94,94 94,68' \
    -fill '#ffffff' -draw 'circle 94,94 94,78' \
    -fill '#e01b24' -draw 'circle 94,94 94,87' \
    "PNG32:$work/target.png"
save phoneTarget -background none "$work/phone.png" "$work/target.png" -composite

# Select phone: the phone with a magnifying glass over its lower left.
need "$adwaita/48x48/legacy/system-search.png"
convert -background none "$adwaita/48x48/legacy/system-search.png" -resize 72x72 \
    "PNG32:$work/lens.png"
save search_mobile2 -size ${big}x${big} xc:none "$work/phone.png" -geometry +18+0 -composite \
    "$work/lens.png" -geometry +0+54 -composite

# Send to phone: a green arrow pointing into the phone from the left.
convert -size ${big}x${big} xc:none -fill '#33a02c' -stroke '#1b5e20' -strokewidth 4 \
    -draw 'polygon 4,72 36,72 36,54 70,88 36,122 36,104 4,104' "PNG32:$work/arrow.png"
save send2 -size ${big}x${big} xc:none "$work/phone.png" -geometry +26+0 -composite \
    "$work/arrow.png" -geometry +0+0 -composite

# --- Drawn -------------------------------------------------------------------------------
# Build and Run: a green play sign.
save play -size ${big}x${big} xc:none -fill '#2ea043' -stroke '#145a1e' -strokewidth 6 \
    -draw 'polygon 30,14 114,64 30,114' -fill '#6fd67f' -stroke none \
    -draw 'polygon 40,32 92,64 40,64'

# The application: the desktop icon's drawing (a white V on an orange tile, the colour of the
# menu bar), rendered at the icon size.
app_icon=${VL_APP_ICON:-$(dirname "$0")/../packaging/velora.svg}
svg "$app_icon" "$out/ikon16x16.png" $size

# Source files: a page with a folded corner and a coloured label with the file's letters.
page() { # <name> <label colour> <letters> <point size>
    save "$1" -size ${big}x${big} xc:none \
        -fill white -stroke '#5e5c64' -strokewidth 5 \
        -draw 'polygon 20,6 84,6 110,32 110,122 20,122' \
        -fill '#c0bfbc' -draw 'polygon 84,6 84,32 110,32' \
        -fill "$2" -stroke none -draw 'roundrectangle 4,52 124,108 12,12' \
        -fill white -font DejaVu-Sans-Bold -pointsize "$4" -gravity center \
        -annotate +0+16 "$3"
}
page c '#1c71d8' C 64
page cpp '#9141ac' 'C++' 50
page h '#26a269' H 64
page s '#c64600' S 64

# Folders: a manila folder, closed, and open with a sheet inside and its front flap tipped.
save folder_closed -size ${big}x${big} xc:none -stroke '#7a5a10' -strokewidth 5 \
    -fill '#d9a12e' -draw 'polygon 6,18 50,18 62,32 122,32 122,114 6,114' \
    -fill '#f5c955' -draw 'roundrectangle 6,42 122,114 6,6'
save folder_open -size ${big}x${big} xc:none -stroke '#7a5a10' -strokewidth 5 \
    -fill '#d9a12e' -draw 'polygon 6,18 50,18 62,32 112,32 112,114 6,114' \
    -fill white -stroke '#77767b' -draw 'polygon 24,8 104,8 104,84 24,84' \
    -stroke '#9a9996' -strokewidth 4 -draw 'line 36,26 92,26' -draw 'line 36,42 92,42' \
    -draw 'line 36,58 80,58' \
    -stroke '#7a5a10' -strokewidth 5 -fill '#f7d374' \
    -draw 'polygon 26,56 126,56 106,118 6,118'

# Project root: a yellow round figure with an open mouth.
save pacman -size ${big}x${big} xc:none -fill '#f6d32d' -stroke '#9c7a00' -strokewidth 5 \
    -draw 'path "M 64,64 L 116,34 A 58,58 0 1,0 116,94 Z"' -fill black -stroke none \
    -draw 'circle 62,32 62,41'

# The menu bar background: light at the top, darkening to the bar's orange.
convert -size 16x24 gradient:'#ffb566-#f47500' -size 16x40 xc:'#f47500' -append \
    -strip -define png:exclude-chunks=date,time "PNG32:$out/orange.png"

for name in ikon16x16 c s cpp h folder_open folder_closed pacman phone phoneTarget new open \
    save play send2 search_mobile2 help0 orange; do
    need "$out/$name.png"
done
