#!/usr/bin/env bash
# The asset table generator refuses, naming the file, a page build that the
# shell could not serve under its policy, and leaves the previous table in
# place; a sound build gives a table with the scripts' SHA-256 digests.
#
#   page_asset_gen_test.sh <page_asset_gen> <icon.png>
set -euo pipefail
gen="$1"
icon="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

good_html='<!DOCTYPE html><html><head><script type="module" crossorigin src="/assets/a.js"></script>
<!-- <script>commented()</script> --></head><body><a title="onclick=x() <style>" href="#">x</a></body></html>'

page() {  # page <name> <index.html text or "-" for none> [extra file]
  local dir="$tmp/$1"
  mkdir -p "$dir/assets"
  printf 'export const a = 1;\n' > "$dir/assets/a.js"
  printf 'body{}\n' > "$dir/assets/a.css"
  [ "$2" = "-" ] || printf '%s\n' "$2" > "$dir/index.html"
  [ $# -lt 3 ] || printf 'x' > "$dir/$3"
  echo "$dir"
}

out="$tmp/table.cc"
"$gen" --dist "$(page good "$good_html")" --icon "$icon" --out "$out" || fail "a sound build was refused"
# The digest from coreutils alone: hex to bytes through printf escapes, then base64.
hex="$(sha256sum "$tmp/good/assets/a.js" | cut -c1-64)"
digest="'sha256-$(printf "$(sed 's/../\\x&/g' <<< "$hex")" | base64 -w0)'"
grep -qF "\"$digest\"" "$out" || fail "the table lacks the script's digest $digest"
grep -qF '"/assets/a.css"' "$out" || fail "the table lacks the style sheet"
cp "$out" "$tmp/before.cc"

refused() {  # refused <expected message part> <page dir>
  local err
  if err="$("$gen" --dist "$2" --icon "$icon" --out "$out" 2>&1)"; then
    fail "accepted $2"
  fi
  case "$err" in *"$1"*) ;; *) fail "for $2 said: $err" ;; esac
  cmp -s "$out" "$tmp/before.cc" || fail "a refused build changed the table"
  [ ! -e "$out.tmp" ] || fail "a refused build left a partial table"
}
refused 'index.html holds an inline <script>' "$(page s '<html><script>alert(1)</script></html>')"
refused 'index.html holds an inline <style>' "$(page st '<html><style>p{}</style></html>')"
refused 'index.html holds a style attribute' "$(page sa '<html><p style="color:red">x</p></html>')"
refused 'index.html holds an event attribute onclick' "$(page ev '<html><div data-x="1" onclick="go()">x</div></html>')"
refused 'index.html holds an event attribute onerror' "$(page ev2 '<html><img src=x ONERROR=go()></html>')"
refused 'assets/logo.png in the page build is not HTML' "$(page png "$good_html" assets/logo.png)"
refused 'has no index.html' "$(page none -)"
"$gen" --dist "$tmp/good" --icon "$tmp/good/assets/a.js" --out "$out" 2>/dev/null && fail "accepted a script as the icon"
cmp -s "$out" "$tmp/before.cc" || fail "a refused icon changed the table"
echo "page_asset_gen: sound builds embedded, unsafe ones refused"
