#!/usr/bin/env bash
# Draws the program icon at one size with ImageMagick and the Noto CJK fonts:
#   draw_icon.sh SIZE OUT.png
# The drawing is made on a 128-pixel grid and scaled, so every size is drawn rather than
# resampled; at 128 it gives resources/kesmora.png byte for byte. The output is
# repeatable: no time stamps or other ancillary chunks.
set -euo pipefail
size=$1
out=$2
font=Noto-Sans-CJK-SC-Bold

# s N...: the coordinates N of the 128-pixel grid at this size
s() { awk -v size="$size" 'BEGIN { for (i = 2; i < ARGC; i++) printf "%s%g", (i > 2 ? "," : ""), ARGV[i] * size / 128 }' _ "$@"; }

convert -size "${size}x${size}" xc:none \
  -fill '#1565C0' -draw "roundrectangle $(s 4 4) $(s 123 123) $(s 26 26)" \
  -fill '#FFFFFF' -draw "roundrectangle $(s 22 26) $(s 106 86) $(s 18 18)" \
  -draw "polygon $(s 40 84) $(s 34 106) $(s 60 84)" \
  -font "$font" -fill '#1565C0' -gravity center -pointsize "$(s 52)" -annotate "+0-$(s 8)" 'K' \
  -strip -define png:exclude-chunks=date,time,bKGD -define png:bit-depth=8 \
  -define png:color-type=6 "PNG32:$out"
