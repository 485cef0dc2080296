#!/usr/bin/env bash
# The desktop files and the install layout: the entry passes
# desktop-file-validate and passes the opened files on (%F), the MIME
# package gives ".cvpack" its type, and `cmake --install` lays out the
# program, the typesetting helper, the entry, the MIME package and the icons.
#
#   desktop_integration_test.sh <source dir> <build dir>
set -euo pipefail
src="$1"
build="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
app=com.corvellanstudio.quorvane
fail() { echo "FAIL: $*" >&2; exit 1; }

# desktop-file-validate exits 0 on warnings and hints; any of them fails here.
validate() {
  local out
  out="$(desktop-file-validate "$1" 2>&1)" || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
}

entry() {  # entry <program path> <out>
  cmake -DTEMPLATE="$src/desktop/$app.desktop.in" -DPROGRAM="$1" -DOUT="$2" \
        -P "$src/desktop/desktop_entry.cmake"
}

# The entry, for a prefix with a space in it, validates and quotes the path.
entry "/opt/Quorvane Studio/bin/quorvane" "$tmp/spaced.desktop"
validate "$tmp/spaced.desktop"
grep -qx 'Exec="/opt/Quorvane Studio/bin/quorvane" %F' "$tmp/spaced.desktop" \
  || fail "Exec does not quote the program and pass %F"
grep -qx 'MimeType=application/x-quorvane-pack;application/pdf;' "$tmp/spaced.desktop" \
  || fail "the entry does not claim packs and PDFs"
# A path that the Exec quoting could not carry is refused, not written.
for bad in '/opt/a"b/quorvane' '/opt/$HOME/quorvane' 'relative/quorvane'; do
  if entry "$bad" "$tmp/bad.desktop" 2>/dev/null; then fail "accepted the program path $bad"; fi
  [ ! -e "$tmp/bad.desktop" ] || fail "wrote an entry for $bad"
done

# The MIME package: "*.cvpack" is a Quorvane pack, a kind of zip.
mkdir -p "$tmp/mime/packages"
cp "$src/desktop/$app.xml" "$tmp/mime/packages/"
update-mime-database "$tmp/mime"
grep -q ':application/x-quorvane-pack:\*\.cvpack$' "$tmp/mime/globs2" || fail "no glob for *.cvpack"
grep -qx 'application/x-quorvane-pack application/zip' "$tmp/mime/subclasses" \
  || fail "a pack is not a kind of zip"

# The install layout.
prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/quorvane share/quorvane/engine/helper.js share/quorvane/engine/package.json \
         share/applications/$app.desktop share/mime/packages/$app.xml; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/quorvane" ] || fail "the program is not executable"
[ -d "$prefix/share/quorvane/engine/node_modules/@myriaddreamin" ] || fail "the helper's packages are not installed"
"$prefix/bin/quorvane" --version | grep -qx 'Quorvane 1.0.0' || fail "the installed program does not run"
validate "$prefix/share/applications/$app.desktop"
grep -qx "Exec=\"$prefix/bin/quorvane\" %F" "$prefix/share/applications/$app.desktop" \
  || fail "the installed entry does not name the installed program"
grep -q ':application/x-quorvane-pack:\*\.cvpack$' "$prefix/share/mime/globs2" \
  || fail "the install did not refresh the MIME database"
png_size() { od -An -tu1 -j16 -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }
for pair in 32x32:32 128x128:128 128x128@2:256 256x256:256; do
  dir="${pair%%:*}"
  size="${pair##*:}"
  icon="$prefix/share/icons/hicolor/$dir/apps/$app.png"
  [ -f "$icon" ] || fail "no icon in hicolor/$dir"
  [ "$(png_size "$icon")" = "$size" ] || fail "hicolor/$dir holds an icon of $(png_size "$icon") pixels"
done
echo "desktop integration: entry, MIME package and install layout are sound"
