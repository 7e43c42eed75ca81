#!/usr/bin/env bash
# Produces the tool's pictures from their sources in resources/images-src:
#   every *.svg there            -> <images-dir>/<name>.png (at the size the SVG states)
#   every icons/*.svg            -> <icons-dir>/<name>.png (20 x 20 list icons)
#   the loading animation        -> <images-dir>/loader.gif (drawn by make_loader_gif)
#   the application icon         -> <icons-dir>/app/imv-pxe-tool-<size>.png (16 to 256)
# Usage: build-images.sh <images-dir> <icons-dir> <make_loader_gif program>
# The build runs it; run it by hand after editing a picture to see the result.
set -euo pipefail
if (($# != 3)); then
  echo "usage: $0 <images-dir> <icons-dir> <make_loader_gif program>" >&2
  exit 2
fi
images_dir=$1
icons_dir=$2
gif_tool=$3
resources_dir="$(cd "$(dirname "$0")/.." && pwd)/resources"
source_dir="$resources_dir/images-src"

mkdir -p "$images_dir" "$icons_dir" "$icons_dir/app"
for svg in "$source_dir"/*.svg; do
  rsvg-convert --format=png --output="$images_dir/$(basename "${svg%.svg}").png" "$svg"
done
for svg in "$source_dir"/icons/*.svg; do
  rsvg-convert --format=png --width=20 --height=20 --output="$icons_dir/$(basename "${svg%.svg}").png" "$svg"
done
for size in 16 24 32 48 64 128 256; do
  rsvg-convert --format=png --width=$size --height=$size --output="$icons_dir/app/imv-pxe-tool-$size.png" \
    "$resources_dir/app/imv-pxe-tool.svg"
done
"$gif_tool" "$images_dir/loader.gif" 30
