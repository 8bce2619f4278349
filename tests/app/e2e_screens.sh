#!/usr/bin/env bash
# shellcheck disable=SC2015 # pass never fails: "check && pass || fail" is an if-else here
# End to end: the program on a small or high-density screen under Xvfb with icewm (its
# task bar takes the bottom of the screen). The window's outer frame, the window
# manager's decorations included, lies inside the work area; the console's page (the
# demo site's /desk/console) tells its own viewport height; a press on the strip's
# right-end tile, where the window placed it, opens that tile's site.
#
#   e2e_screens.sh <program> <port> <width>x<height> [scale] [least viewport height]
#
# The scale (QT_SCALE_FACTOR) makes a 2560x1440 screen at 2 a 1280x720 one in logical
# pixels. Screenshots go to $KESMORA_ARTIFACTS.
set -uo pipefail

program=$1
port=$2
size=$3
scale=${4:-1}
least=${5:-480}
export KESMORA_DESKTOP_SIZE=$size
[ "$scale" = 1 ] || export QT_SCALE_FACTOR=$scale
# shellcheck source=e2e_preamble.sh
source "${KESMORA_SOURCE_DIR:?}/tests/app/e2e_preamble.sh"
label="e2e-screens-$size@$scale"
e2e_start_demo_site "$port" --log "$work/requests.log" --start /desk/console || exit 1
site="http://127.0.0.1:$port"
e2e_start_program "$program"
e2e_wait_for_window "$artifacts/$label-no-window.png"

# --- the outer frame inside the work area ------------------------------------------
read -r ax ay aw ah _ < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g')
inside() {
  frame=$(frame_of "$window") && read -r fx fy fw fh < <(geometry "$frame") &&
    ((fx >= ax && fy >= ay && fx + fw <= ax + aw && fy + fh <= ay + ah))
}
wait_for 100 inside && e2e_settled "$frame"
inside && pass "outer frame $fx,$fy ${fw}x$fh inside the work area $ax,$ay ${aw}x$ah" ||
  fail "outer frame ${fx:-?},${fy:-?} ${fw:-?}x${fh:-?} outside the work area $ax,$ay ${aw}x$ah"

# --- the page's own viewport ----------------------------------------------------------
viewport=""
viewport_told() {
  step viewport
  viewport=$(grep -o 'what=viewport&result=[0-9x]*' "$work/requests.log" | tail -n 1 |
    sed 's/.*result=//')
  [ -n "$viewport" ]
}
wait_for 300 viewport_told
inner_height=${viewport%%x*}
[ -n "$inner_height" ] && [ "$inner_height" -ge "$least" ] &&
  pass "the page's viewport is $viewport (innerHeight x innerWidth), at least $least high" ||
  fail "the page's viewport is '${viewport:-not told}', want at least $least high"
desktop_screenshot "$artifacts/$label.png"

# --- tile 8 opens its site ------------------------------------------------------------
# Where the window put tile 8: the client less the view (the page's height) and the
# gap above it is the menu bar and the strip, which is scaled as the window was
# (app/window/screen_fit.h), in logical pixels times the scale on the screen.
read -r cx cy _ ch < <(geometry "$window")
read -r px py < <("$python" - "$cx" "$cy" "$fw" "$fh" "$ch" "$inner_height" "$scale" <<'PY'
import sys
cx, cy, fw, fh, ch, inner = (int(v) for v in sys.argv[1:7])
scale = float(sys.argv[7])
s = min(1.0, fw / scale / 1400, fh / scale / 982)
row_top = round(100 * s)
strip = round(200 * s)
view_top = ch / scale - inner
strip_top = view_top - 1 - strip
left, right = round(1048 * s), round(1393 * s)
x = (left + right) / 2
y = strip_top + (row_top + strip) / 2
print(round(cx + x * scale), round(cy + y * scale))
PY
)
tile_site=$("$python" -c "import json,sys,urllib.request; print(json.loads(urllib.request.urlopen('$site/api/ad_website.php?id=8').read())['site'])")
: >"$KESMORA_TEST_OPENER_LOG"
xdotool mousemove "$px" "$py" click 1
wait_for 100 grep -qxF "$tile_site" "$KESMORA_TEST_OPENER_LOG" &&
  pass "a press on tile 8 at $px,$py opens its site" ||
  fail "a press on tile 8 at $px,$py opened [$(tr '\n' ' ' <"$KESMORA_TEST_OPENER_LOG")], want $tile_site"

e2e_finish "$label"
