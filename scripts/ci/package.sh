#!/usr/bin/env bash
# The package job: builds the program for the demo site (Release) as a Debian package,
# checks the package the way Debian checks packages (lintian, appstreamcli,
# desktop-file-validate, its contents and control fields), installs it with apt-get,
# runs the installed /usr/bin/kesmora under Xvfb + icewm against the demo site (window
# mapped, tiles and console on screen), then purges it and checks that none of its files
# remain. The lintian report and screenshots go to artifacts/package/.
#
#   KESMORA_PACKAGE_BUILD   build folder (default build-package)
#   KESMORA_PACKAGE_PORT    the demo site's port compiled into the program (default
#                           47802); the installed run happens in a private network
#                           namespace where that port is free
#
# Run as root (it installs and purges a package). Every wait is bounded.
source "$(dirname "$0")/common.sh"
self="$root/scripts/ci/package.sh"
port=${KESMORA_PACKAGE_PORT:-47802}
artifacts="$root/artifacts/package"
site="http://127.0.0.1:$port"

# shellcheck source=tests/support/e2e_lib.sh
source "$root/tests/support/e2e_lib.sh"

# --- the installed program against the demo site (a child run of this script) ------

console_fraction() { # console_fraction SHOT X Y W H COLOUR: share of the area in COLOUR
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -alpha off \
    -fill black +opaque "$6" -fill white -opaque "$6" -format '%[fx:mean]' info:
}

console_shown() { # the login page's header bar and background fill the web view
  local shot=$1 x=$2 y=$3 w=$4 h=$5 header background
  header=$(console_fraction "$shot" "$x" "$y" "$w" "$h" '#1565C0')
  background=$(console_fraction "$shot" "$x" "$y" "$w" "$h" '#F3F6FA')
  echo "console: header colour $header, page background $background"
  awk -v a="$header" -v b="$background" 'BEGIN { exit !(a > 0.03 && b > 0.3) }'
}

until_passes() { # until_passes SECONDS CMD...: retries CMD once a second within the bound
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 1
  done
}

run_installed() {
  set +e # each check counts on its own, as in the end-to-end tests
  e2e_private_network "$port" "$self" --run-installed || exit $?
  e2e_begin || exit 1
  e2e_start_demo_site "$port" --log "$work/requests.log" || exit 1
  # The profile and caches of this run stay in the work folder.
  export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache"
  mkdir -p "$HOME"
  local started=$SECONDS
  e2e_start_program /usr/bin/kesmora
  e2e_wait_for_window "$artifacts/installed-no-window.png"
  pass "the installed program's window is mapped (within $((SECONDS - started)) s)"

  local cx cy cw ch shot="$artifacts/installed-window.png"
  # tiles and console run through until_passes, which shellcheck does not follow.
  # shellcheck disable=SC2317
  tiles() {
    read -r cx cy cw ch < <(geometry "$window")
    desktop_screenshot "$shot" &&
      python3 "$root/tests/app/e2e_tiles.py" "$shot" "$site" "$cx" "$cy" "$cw" >"$work/tiles.out" 2>&1
  }
  if until_passes 60 tiles; then
    pass "every tile shows its picture"
  else
    fail "tiles: $(cat "$work/tiles.out")"
  fi
  # Below the menu bar and the tile strip (100 pixels) lies the web view.
  # shellcheck disable=SC2317
  console() {
    desktop_screenshot "$shot" && console_shown "$shot" "$cx" $((cy + 140)) "$cw" $((ch - 140))
  }
  if until_passes 60 grep -q '^GET /service/login/index' "$work/requests.log" &&
    until_passes 60 console; then
    pass "the console's login page is shown"
  else
    fail "the console's login page is not on screen"
  fi
  e2e_finish "installed program"
}

if [ "${1:-}" = "--run-installed" ]; then
  run_installed
  exit 0
fi

# --- build, check, install, run, purge ---------------------------------------------

passed=0
pass() { echo "ok: $*"; passed=$((passed + 1)); }
build=${KESMORA_PACKAGE_BUILD:-$root/build-package}
icon_sizes=(16 22 24 32 48 64 128 256 512)
pkg_work=$(mktemp -d)
installed=""
finish() { # never leaves the package installed, whatever stopped the job
  if [ -n "$installed" ]; then
    apt-get purge -y -q -o DPkg::Lock::Timeout=300 kesmora >/dev/null 2>&1 || true
  fi
  rm -rf "$pkg_work"
}
trap finish EXIT
mkdir -p "$artifacts"
export DEBIAN_FRONTEND=noninteractive

echo "== package: building the demo configuration for $site (Release)"
# Debian's hardening flags, as dpkg-buildflags gives them with hardening=+all.
hardening="-D_FORTIFY_SOURCE=2 -fstack-protector-strong -fcf-protection"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESMORA_WERROR=ON "${ccache_flags[@]}" \
  -DCMAKE_C_FLAGS="$hardening" -DCMAKE_CXX_FLAGS="$hardening" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" \
  -DKESMORA_TESTS=OFF -DKESMORA_BENCH=OFF \
  -DServiceHost="$site" -DAdHost="$site" \
  -DExitPage1="$site/sites/1" -DExitPage2="$site/sites/2" >/dev/null
cmake --build "$build" --target kesmora_installables -j "$jobs"
rm -f "$build"/kesmora_*.deb
(cd "$build" && cpack -G DEB >"$pkg_work/cpack.out" 2>&1) || { cat "$pkg_work/cpack.out"; exit 1; }
debs=("$build"/kesmora_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "FAIL: cpack made no package"; exit 1; }
echo "== package: $(basename "$deb")"

echo "== package: lintian, appstreamcli, desktop-file-validate"
if lintian --fail-on error --no-tag-display-limit "$deb" >"$artifacts/lintian.txt" 2>&1; then
  pass "lintian reports no error"
else
  fail "lintian reports errors"
fi
cat "$artifacts/lintian.txt"
tree="$pkg_work/tree"
dpkg-deb -x "$deb" "$tree"
if appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.xml; then
  pass "appstreamcli validates the metainfo"
else
  fail "appstreamcli rejects the metainfo"
fi
if desktop-file-validate "$tree"/usr/share/applications/*.desktop; then
  pass "desktop-file-validate accepts the desktop entry"
else
  fail "desktop-file-validate rejects the desktop entry"
fi

echo "== package: contents and control fields"
expected=(usr/bin/kesmora usr/share/applications/org.kesmora.Kesmora.desktop
  usr/share/metainfo/org.kesmora.Kesmora.metainfo.xml usr/share/man/man1/kesmora.1.gz
  usr/share/doc/kesmora/copyright usr/share/doc/kesmora/changelog.Debian.gz)
if [ -n "$(find "$build" -name kesmora-sandbox -type f -perm -u+x -print -quit)" ]; then
  expected+=(usr/libexec/kesmora/kesmora-sandbox)
fi
before=$failures
for path in "${expected[@]}"; do
  [ -f "$tree/$path" ] || fail "the package lacks /$path"
done
for size in "${icon_sizes[@]}"; do
  icon="$tree/usr/share/icons/hicolor/${size}x${size}/apps/org.kesmora.Kesmora.png"
  got=$(identify -format '%wx%h' "$icon" 2>/dev/null || echo missing)
  [ "$got" = "${size}x${size}" ] || fail "icon ${size}x${size}: $got"
done
[ "$failures" -eq "$before" ] && pass "the package holds the program, its desktop files and ${#icon_sizes[@]} icon sizes"
field() { dpkg-deb -f "$deb" "$1"; }
description=$(field Description)
depends=$(field Depends)
description_ok=1
for host in "ServiceHost  $site" "AdHost       $site"; do
  grep -qF "$host" <<<"$description" || description_ok=""
done
if [ -n "$description_ok" ]; then
  pass "the description names the configuration"
else
  fail "the description does not name the configuration: $description"
fi
if grep -q 'libqt6webenginewidgets6' <<<"$depends" && grep -q 'libcurl4' <<<"$depends"; then
  pass "Depends comes from the shared libraries"
else
  fail "Depends: $depends"
fi

echo "== package: install"
apt_install() { apt-get install -y -q -o DPkg::Lock::Timeout=300 "$deb"; }
installed=1
# The recommended packages come from the archive; a stale package list is refreshed once.
apt_install || { apt-get update -q && apt_install; }
if [ "$(dpkg-query -W -f='${Status}' kesmora)" = "install ok installed" ] &&
  ! ldd /usr/bin/kesmora | grep 'not found'; then
  pass "installed, every shared library found"
else
  fail "the installed program misses libraries"
fi

echo "== package: the installed program under Xvfb + icewm against $site"
if bash "$self" --run-installed; then
  pass "the installed program runs with its tiles and console"
else
  fail "the installed program did not run as it should"
fi

echo "== package: purge"
dpkg-query -L kesmora >"$pkg_work/files"
apt-get purge -y -q -o DPkg::Lock::Timeout=300 kesmora
installed=""
# A directory stays when another package owns it or others' files are in it.
left=()
dirs=()
while read -r path; do
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    dirs+=("$path")
  elif [ -e "$path" ] || [ -L "$path" ]; then
    left+=("$path")
  fi
done <"$pkg_work/files"
owned=$(dpkg-query -S "${dirs[@]}" 2>/dev/null | sed 's/^.*: //' || true)
for path in "${dirs[@]}"; do
  grep -qxF "$path" <<<"$owned" && continue
  [ -n "$(ls -A "$path")" ] && [[ "$path" != *kesmora* ]] && continue
  left+=("$path")
done
mapfile -t -O "${#left[@]}" left < <(compgen -G '/var/lib/dpkg/info/kesmora.*' || true)
status=$(dpkg-query -W -f='${Status}' kesmora 2>/dev/null || true)
if [ "${#left[@]}" -eq 0 ] && [[ -z "$status" || "$status" == *not-installed ]]; then
  pass "purge leaves none of the package's $(wc -l <"$pkg_work/files") paths behind"
else
  fail "left after purge: ${left[*]} (status: ${status:-none})"
fi

echo "package: $(basename "$deb"), Installed-Size $(field Installed-Size) KiB, file $(($(stat -c %s "$deb") / 1024)) KiB"
echo "package: $passed passed, $failures failed"
[ "$failures" -eq 0 ]
