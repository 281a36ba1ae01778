#!/bin/sh
# Builds the Debian package from a build tree and checks it: exactly the
# program, its desktop entry and its icons, and the control fields.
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
./usr/share/applications/app.kelvora.desktop.desktop
./usr/share/icons/hicolor/128x128/apps/app.kelvora.desktop.png
./usr/share/icons/hicolor/128x128@2/apps/app.kelvora.desktop.png
./usr/share/icons/hicolor/32x32/apps/app.kelvora.desktop.png
LIST
diff -u "$out/expected" "$out/files" >&2 || fail "file list"
dpkg-deb -c "$deb" | awk '$6 == "./usr/bin/kelvora" {print $1}' | grep -qx -- '-rwxr-xr-x' ||
  fail "the program is not executable by all"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kelvora-desktop ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Description)" = "Kelvora for your computer: focus tracking during sessions started on the phone" ] ||
  fail "Description: $(field Description)"
# Library dependencies come from dpkg-shlibdeps, next to the Mesa drivers.
for dependency in libgtk-3-0 libwebkit2gtk-4.1-0 libayatana-appindicator3-1 libgl1-mesa-dri; do
  field Depends | tr ',' '\n' | grep -q "^ *$dependency\b" || fail "Depends lacks $dependency: $(field Depends)"
done

# The icons are the project's own, each at its size.
mkdir -p "$out/tree"
dpkg-deb -x "$deb" "$out/tree"
for pair in 32x32:32x32 128x128:128x128 128x128@2:128x128@2x; do
  folder=${pair%%:*} file=${pair#*:}
  cmp -s "$out/tree/usr/share/icons/hicolor/$folder/apps/app.kelvora.desktop.png" \
    "$(dirname "$0")/../icons/$file.png" || fail "icon $folder"
done
entry=$out/tree/usr/share/applications/app.kelvora.desktop.desktop
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop entry"
fi
for line in Name=Kelvora Exec=kelvora Icon=app.kelvora.desktop Type=Application \
  "Categories=Utility;" StartupWMClass=Kelvora; do
  grep -qx -- "$line" "$entry" || fail "desktop entry lacks $line"
done
[ $status -eq 0 ] && echo "package ok: $deb"
exit $status
