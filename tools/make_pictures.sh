#!/usr/bin/env bash
# Regenerates every committed picture of the program from the drawings and the scene in
# this folder:
#
#   logo.svg         -> ui/resources/logo.jpg          149 x 101, the maker's logo
#   gauge_photo.pov  -> ui/resources/gauge_photo.jpg   217 x 270, the gauge "photograph"
#   diagram.svg      -> ui/resources/diagram.jpg       180 x 180, the three-point diagram
#   the same three at twice the size, as NAME@2x.jpg, for screens scaled above 1
#   icon-16.svg      -> ui/resources/icons/sagitor-16.png
#   icon-32.svg      -> ui/resources/icons/sagitor-32.png
#   icon.svg         -> ui/resources/icons/sagitor-{48,64,128,256}.png and sagitor.svg
#
# Usage: tools/make_pictures.sh   (from anywhere; see README.md for the packages)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
res="$repo/ui/resources"

need() {
  command -v "$1" >/dev/null 2>&1 || { echo "make_pictures: $1 not found (Debian package $2)" >&2; exit 1; }
}
need povray povray
need rsvg-convert librsvg2-bin
need convert imagemagick
need fc-list fontconfig
for font in "Nimbus Sans" "DejaVu Sans"; do
  fc-list "$font" | grep -q . || { echo "make_pictures: font '$font' not installed (see README.md)" >&2; exit 1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$res/icons"

# JPEG without metadata, full-resolution colour (sharp red and blue edges in the logo).
to_jpeg() { # source width height quality target
  convert "$1" -background white -flatten -filter Lanczos -resize "$2x$3!" \
    -strip -sampling-factor 1x1 -type TrueColor -quality "$4" "$5"
}
# PNG with an alpha channel, no timestamps.
to_png() { # source target
  convert "$1" -strip -define png:color-type=6 "$2"
}

echo "logo.jpg"
# Drawn at four times the size and scaled down: smoother than rendering small.
rsvg-convert -w 596 -h 404 "$here/logo.svg" -o "$tmp/logo.png"
to_jpeg "$tmp/logo.png" 149 101 95 "$res/logo.jpg"
to_jpeg "$tmp/logo.png" 298 202 95 "$res/logo@2x.jpg"

echo "diagram.jpg"
# Rendered at its own size, so the one-pixel circle and the labels stay crisp.
rsvg-convert -w 180 -h 180 "$here/diagram.svg" -o "$tmp/diagram.png"
to_jpeg "$tmp/diagram.png" 180 180 95 "$res/diagram.jpg"
rsvg-convert -w 360 -h 360 "$here/diagram.svg" -o "$tmp/diagram@2x.png"
to_jpeg "$tmp/diagram@2x.png" 360 360 95 "$res/diagram@2x.jpg"

echo "gauge_photo.jpg, gauge_photo@2x.jpg (POV-Ray, about a minute)"
# POV-Ray only writes inside its working directory or /tmp, so it renders in $tmp.
# Twice each final size, light antialiasing without jitter (same result every run),
# at most two threads.
cp "$here/gauge_photo.pov" "$tmp/"
render() { # width height output
  (
    cd "$tmp"
    povray +Igauge_photo.pov +O"$3" +FN +W"$1" +H"$2" \
      +A0.3 +AM2 +R2 -J -D -V +WT2 >povray.log 2>&1 ||
      { cat povray.log >&2; exit 1; }
  )
}
render 434 540 gauge_photo.png
to_jpeg "$tmp/gauge_photo.png" 217 270 92 "$res/gauge_photo.jpg"
render 868 1080 gauge_photo@2x.png
to_jpeg "$tmp/gauge_photo@2x.png" 434 540 92 "$res/gauge_photo@2x.jpg"

echo "icons"
rsvg-convert -w 16 -h 16 "$here/icon-16.svg" -o "$tmp/icon-16.png"
to_png "$tmp/icon-16.png" "$res/icons/sagitor-16.png"
rsvg-convert -w 32 -h 32 "$here/icon-32.svg" -o "$tmp/icon-32.png"
to_png "$tmp/icon-32.png" "$res/icons/sagitor-32.png"
for size in 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$here/icon.svg" -o "$tmp/icon-$size.png"
  to_png "$tmp/icon-$size.png" "$res/icons/sagitor-$size.png"
done
cp "$here/icon.svg" "$res/icons/sagitor.svg"

echo "done: pictures in ui/resources, icons in ui/resources/icons"
