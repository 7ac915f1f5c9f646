#!/usr/bin/env bash
# Draws the Windows programs' icon with ImageMagick: a blue-grey tile (the window's own
# clear colour) with a white pulse line over a green dot, at 256, 48, 32 and 16 pixels in
# one .ico. The Windows build runs it; nothing drawn is kept in the repository.
#   tools/icone.sh SAIDA.ico
set -euo pipefail
saida=${1:?usage: tools/icone.sh OUT.ico}
pasta=$(mktemp -d)
trap 'rm -rf "$pasta"' EXIT

# Drawn once at 256 pixels; the small sizes are cut down from it. The line is thick
# enough to stay a line at 16 pixels.
convert -size 256x256 xc:none \
  -fill 'rgb(114,140,153)' -stroke 'rgb(52,66,74)' -strokewidth 10 \
  -draw 'roundrectangle 10,10 245,245 44,44' \
  -fill none -stroke white -strokewidth 22 \
  -draw 'stroke-linejoin round stroke-linecap round polyline 40,132 92,132 118,64 150,190 174,132 216,132' \
  -fill 'rgb(64,200,96)' -stroke white -strokewidth 8 -draw 'circle 196,196 196,224' \
  -depth 8 "$pasta/icone-256.png"
for tamanho in 48 32 16; do
  convert "$pasta/icone-256.png" -filter Lanczos -resize ${tamanho}x${tamanho} -depth 8 "$pasta/icone-$tamanho.png"
done
# Windows wants the large image PNG-compressed and the small ones as plain bitmaps,
# which is what ImageMagick writes for each size.
convert "$pasta/icone-256.png" "$pasta/icone-48.png" "$pasta/icone-32.png" "$pasta/icone-16.png" "$saida"
