#!/usr/bin/env bash
# The page's command functions are held to the command table: the file in
# the tree passes the check, a copy in which one command takes another key
# (a table line changed without writing the file again) stops the build
# with the command that mends it, and --write gives back the file in the tree.
#
#   page_commands_js_test.sh <page_commands_js> <web/src/core/commands.generated.js>
set -euo pipefail
gen="$1"
held="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$gen" --check "$held" || fail "the file in the tree does not pass the check"

sed 's/getDocument = (id) => invokeCommand("get_document", { id })/getDocument = (documentId) => invokeCommand("get_document", { documentId })/' \
  "$held" > "$tmp/stale.js"
cmp -s "$held" "$tmp/stale.js" && fail "the copy did not change; the test's edit no longer matches the file"
set +e
"$gen" --check "$tmp/stale.js" 2> "$tmp/err"
status=$?
set -e
[ "$status" -eq 1 ] || fail "a stale file was checked with status $status, not 1"
grep -q "page_commands_js --write web/src/core/commands.generated.js" "$tmp/err" || fail "no mending command in: $(cat "$tmp/err")"

"$gen" --write "$tmp/written.js"
cmp -s "$held" "$tmp/written.js" || fail "--write does not give the file in the tree"
[ ! -e "$tmp/written.js.partial" ] || fail "--write left its partial file"
echo ok
