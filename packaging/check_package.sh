#!/bin/sh
# Builds the Debian package from a build tree and checks it: exactly the
# program (the core and its window program), its desktop entry, icons (the
# program's and the tray's), manual page, copyright and changelog, the
# control fields, and no error from lintian.
# Usage: check_package.sh BUILD-DIR OUT-DIR VERSION
set -eu
build=$1 out=$2 version=$3
rm -rf "$out"
mkdir -p "$out"
# cpack brings the build up to date first (a no-op after the build step).
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log" >&2
  exit 1
}
deb=$out/kelvora-desktop_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "FAIL no package $deb; made: $(ls "$out")" >&2; exit 1; }

status=0
fail() { echo "FAIL $*" >&2; status=1; }

# Regular files and links, by path (folders are implied).
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort >"$out/files"
sort >"$out/expected" <<LIST
./usr/bin/kelvora
./usr/libexec/kelvora/kelvora-window
./usr/share/applications/app.kelvora.desktop.desktop
./usr/share/icons/hicolor/128x128/apps/app.kelvora.desktop.png
./usr/share/icons/hicolor/128x128@2/apps/app.kelvora.desktop.png
./usr/share/icons/hicolor/32x32/apps/app.kelvora.desktop.png
./usr/share/icons/hicolor/scalable/apps/app.kelvora.desktop.svg
./usr/share/icons/hicolor/scalable/status/app.kelvora.desktop-tray.svg
$(for size in 16 22 24 32 48 64 128 256; do
  echo "./usr/share/icons/hicolor/${size}x${size}/status/app.kelvora.desktop-tray.png"
done)
./usr/share/doc/kelvora-desktop/changelog.gz
./usr/share/doc/kelvora-desktop/copyright
./usr/share/man/man1/kelvora.1.gz
LIST
diff -u "$out/expected" "$out/files" >&2 || fail "file list"
for program in ./usr/bin/kelvora ./usr/libexec/kelvora/kelvora-window; do
  dpkg-deb -c "$deb" | awk -v p="$program" '$6 == p {print $1}' | grep -qx -- '-rwxr-xr-x' ||
    fail "$program is not executable by all"
done

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kelvora-desktop ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Description | head -n 1)" = "Kelvora for your computer: focus tracking during sessions started on the phone" ] ||
  fail "Description: $(field Description | head -n 1)"
[ "$(field Description | tail -n +2 | wc -w)" -ge 40 ] || fail "no extended description"
# Library dependencies come from dpkg-shlibdeps, next to the Mesa drivers
# (Debian 13 names some libraries with a t64 suffix).
for dependency in libgtk-3-0 libwebkit2gtk-4.1-0 libglib2.0-0 libgl1-mesa-dri; do
  field Depends | tr ',' '\n' | grep -Eq "^ *$dependency(t64)?\b" || fail "Depends lacks $dependency: $(field Depends)"
done
# The tray speaks D-Bus itself: no tray library.
for library in libayatana-appindicator3-1 libappindicator3-1 libdbusmenu-glib4 libdbusmenu-gtk3-4; do
  if field Depends | tr ',' '\n' | grep -q "^ *$library\b"; then
    fail "Depends holds $library: $(field Depends)"
  fi
done

# The icons are the project's own, each at its size.
mkdir -p "$out/tree"
dpkg-deb -x "$deb" "$out/tree"
for pair in 32x32:32x32 128x128:128x128 128x128@2:128x128@2x; do
  folder=${pair%%:*} file=${pair#*:}
  cmp -s "$out/tree/usr/share/icons/hicolor/$folder/apps/app.kelvora.desktop.png" \
    "$(dirname "$0")/../icons/$file.png" || fail "icon $folder"
done
# The tray's icon, by name in the theme the core finds beside its prefix.
for size in 16 22 24 32 48 64 128 256; do
  cmp -s "$out/tree/usr/share/icons/hicolor/${size}x${size}/status/app.kelvora.desktop-tray.png" \
    "$(dirname "$0")/../icons/tray/${size}x${size}.png" || fail "tray icon ${size}x${size}"
done
cmp -s "$out/tree/usr/share/icons/hicolor/scalable/status/app.kelvora.desktop-tray.svg" \
  "$(dirname "$0")/../icons/tray.svg" || fail "scalable tray icon"
# The packaged core finds them where they install: started from the unpacked
# tree, its tray item names the icon and that tree's share/icons.
home=$out/home
mkdir -p "$home"
chmod 700 "$home"
HOME=$home XDG_RUNTIME_DIR=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data \
  XDG_STATE_HOME=$home/state XDG_CACHE_HOME=$home/cache xvfb-run -a dbus-run-session -- sh -c '
  "$1" --hidden >"$HOME/kelvora.log" 2>&1 &
  program=$!
  property() {
    gdbus call --session --dest app.kelvora.desktop --object-path /StatusNotifierItem \
      --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1" 2>/dev/null
  }
  for _ in $(seq 50); do
    theme=$(property IconThemePath) && break
    sleep 0.2
  done
  echo "$theme $(property IconName)"
  kill $program 2>/dev/null
  wait $program' sh "$out/tree/usr/bin/kelvora" >"$out/tray-icon" 2>/dev/null || true
[ "$(cat "$out/tray-icon")" = "(<'$out/tree/usr/share/icons'>,) (<'app.kelvora.desktop-tray'>,)" ] ||
  fail "the packaged core's tray icon: $(cat "$out/tray-icon") $(cat "$home/kelvora.log")"
entry=$out/tree/usr/share/applications/app.kelvora.desktop.desktop
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop entry"
fi
for line in Name=Kelvora Exec=kelvora Icon=app.kelvora.desktop Type=Application \
  "Categories=Utility;" StartupWMClass=kelvora; do
  grep -qx -- "$line" "$entry" || fail "desktop entry lacks $line"
done

# The documents: the fonts' licence as it ships with them, the changelog of
# this version, the manual page of the program.
doc=$out/tree/usr/share/doc/kelvora-desktop
fonts=$(dirname "$0")/../page/node_modules/@fontsource
for family in manrope sora; do
  licence=$fonts/$family/LICENSE
  [ -f "$licence" ] || { fail "no licence file $licence"; continue; }
  # The licence text proper, from its first dashed line, as the copyright
  # file's OFL-1.1 paragraph holds it (each line indented, blank lines as ".").
  sed -n '/^-----/,$p' "$licence" | sed -e 's/^ *$/./' -e 's/^/ /' -e '/^ \.$/d' >"$out/ofl-$family"
  sed -n '/^License: OFL-1.1$/,$p' "$doc/copyright" | tail -n +2 | sed '/^ \.$/d' >"$out/ofl-shipped"
  diff -u "$out/ofl-$family" "$out/ofl-shipped" >&2 || fail "copyright lacks the OFL text of $family"
  head -n 1 "$licence" | sed 's/^Copyright //' | while read -r holder; do
    grep -qF "$holder" "$doc/copyright" || fail "copyright lacks $holder"
  done
done
grep -q '^License: OFL-1.1$' "$doc/copyright" || fail "copyright has no OFL-1.1 licence paragraph"
zcat "$doc/changelog.gz" | head -n 1 | grep -q "^kelvora-desktop ($version) " ||
  fail "changelog does not begin with $version"
man --warnings -l "$out/tree/usr/share/man/man1/kelvora.1.gz" >/dev/null 2>"$out/man.log" || true
[ ! -s "$out/man.log" ] || fail "manual page: $(cat "$out/man.log")"
zcat "$out/tree/usr/share/man/man1/kelvora.1.gz" | grep -q 'hidden' || fail "manual page lacks --hidden"
head -c 200 "$out/tree/usr/share/icons/hicolor/scalable/apps/app.kelvora.desktop.svg" | grep -q '<svg' ||
  fail "the scalable icon is not an SVG"

# lintian: every error fails the test; warnings are shown.
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >"$out/lintian.log" 2>&1 || true
  grep -v '^running with root privileges' "$out/lintian.log" >&2 || true
  ! grep -q '^E: ' "$out/lintian.log" || fail "lintian reports errors"
else
  fail "lintian is not installed (scripts/setup --test installs it)"
fi
[ $status -eq 0 ] && echo "package ok: $deb"
exit $status
