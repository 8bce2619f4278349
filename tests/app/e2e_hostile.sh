#!/usr/bin/env bash
# End to end: the program (built for the demo site) against hostile advertisement
# content. One table, one driver: for each case tile 2's record or picture is replaced
# (the demo site's override folder), and the window must appear, the program must live,
# tile 2 must be blank, and tile 1 must still show its picture and open its site.
# Screenshots go to $KESMORA_ARTIFACTS.
#
#   e2e_hostile.sh <program> <port>
set -uo pipefail

program=$1
port=$2
# shellcheck source=e2e_preamble.sh
source "${KESMORA_SOURCE_DIR:?}/tests/app/e2e_preamble.sh"
override="$work/override"
mkdir -p "$override"
e2e_start_demo_site "$port" --override-dir "$override" || exit 1
site="http://127.0.0.1:$port"

record_target=$(python3 -c "import urllib.parse; print(urllib.parse.quote('/api/ad_website.php?id=2', safe=''))")
picture_target=$(python3 -c "import urllib.parse; print(urllib.parse.quote('/pics/tile2.jpg', safe=''))")

# The hostile items, written into the override folder under their target's name.
make_case() { # name -> file for the override, on standard output
  case $1 in
    deep-regexp) printf '%s' '(function(){ new RegExp("(".repeat(40000) + ")".repeat(40000)); return {}; })()' ;;
    thrown-tostring) printf '%s' '(function(){ throw {toString: function(){ for(;;){} }} })()' ;;
    stringify-sparse) printf '%s' '(function(){ var a = []; a.length = 1e8; return {picture: JSON.stringify(a)}; })()' ;;
    endless-loop) printf '%s' '(function(){ while(1){} })()' ;;
    deep-nesting) python3 -c "import sys; sys.stdout.write('[' * 100000 + ']' * 100000)" ;;
    png-bomb) python3 - <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
width = height = 30000
row = b"\0" * (1 + (width + 7) // 8)
z = zlib.compressobj(9)
data = b"".join(z.compress(row) for _ in range(height)) + z.flush()
sys.stdout.buffer.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0))
                        + chunk(b"IDAT", data) + chunk(b"IEND", b""))
PY
      ;;
    not-a-picture) printf '\xff\xd8\xff this is no JPEG at all, only its first bytes' ;;
  esac
}
cases="record:deep-regexp record:thrown-tostring record:stringify-sparse record:endless-loop
record:deep-nesting picture:png-bomb picture:not-a-picture"

colours() { # screenshot x y width height -> number of distinct colours in that area
  convert "$1" -crop "$4x$5+$2+$3" +repage -format '%k' info:
}

for entry in $cases; do
  kind=${entry%%:*}
  name=${entry#*:}
  rm -f "$override"/*
  target=$record_target
  [ "$kind" = picture ] && target=$picture_target
  make_case "$name" >"$override/$target"
  : >"$KESMORA_TEST_OPENER_LOG"
  e2e_start_program "$program"
  e2e_wait_for_window "$artifacts/e2e-hostile-$name-no-window.png"
  # Past the start-up budget and an item's deadline: everything has arrived.
  sleep 6
  if kill -0 "$program_pid" 2>/dev/null; then
    pass "$name: the program lives"
  else
    fail "$name: the program ended"
    program_pid=""
    continue
  fi
  desktop_screenshot "$artifacts/e2e-hostile-$name.png"
  read -r cx cy _ _ < <(geometry "$window")
  # A band that lies inside the first tile row whatever the menu bar's height.
  band_y=$((cy + 62))
  if [ "$(colours "$artifacts/e2e-hostile-$name.png" $((cx + 357)) "$band_y" 330 33)" = 1 ]; then
    pass "$name: tile 2 is blank"
  else
    fail "$name: tile 2 is not blank"
  fi
  if [ "$(colours "$artifacts/e2e-hostile-$name.png" $((cx + 5)) "$band_y" 330 33)" -gt 1 ]; then
    pass "$name: tile 1 shows its picture"
  else
    fail "$name: tile 1 is blank"
  fi
  # The content helpers end when the worker idles; a press starts one again.
  if wait_for 50 bash -c "! pgrep -P $program_pid -f kesmora-sandbox >/dev/null"; then
    pass "$name: no content helper runs while the worker idles"
  else
    fail "$name: content helpers still run: $(pgrep -P "$program_pid" -f kesmora-sandbox | tr '\n' ' ')"
  fi
  xdotool mousemove $((cx + 20)) $((band_y + 10)) click 1
  if wait_for 100 grep -qx "$site/sites/1" "$KESMORA_TEST_OPENER_LOG"; then
    pass "$name: tile 1 opens its site"
  else
    fail "$name: tile 1 opened nothing"
  fi
  e2e__stop "$program_pid"
  program_pid=""
done

e2e_finish "end-to-end hostile content"
