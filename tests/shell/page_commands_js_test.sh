#!/usr/bin/env bash
# The page's command functions are held to the command table: the file in
# the tree passes the check, a copy in which one command takes another key
# (a table line changed without writing the file again) stops the build
# with the command that mends it, and --write gives back the file in the tree.
# What the table declares beside the keys reaches the file: callers name the
# keys, the page's defaults and absent answers are written, and the answers'
# types come from the records' JSON declarations.
#
#   page_commands_js_test.sh <page_commands_js> <web/src/core/commands.generated.js>
set -euo pipefail
gen="$1"
held="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$gen" --check "$held" || fail "the file in the tree does not pass the check"

sed 's/getDocument = ({ id }) => invokeCommand("get_document", { id })/getDocument = ({ documentId }) => invokeCommand("get_document", { documentId })/' \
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
has() { grep -qF -- "$1" "$held" || fail "the file lacks: $1"; }
# Named keys; a key the program takes as null is null when left out, and
# when every key may be left out, so may the object.
has 'export const linkCreditNote = ({ id, originalId }) => invokeCommand("link_credit_note", { id, originalId });'
has 'export const saveDraft = ({ document, partyId, lineTexts }) => invokeCommand("save_draft", { document, partyId: partyId ?? null, lineTexts: lineTexts ?? null });'
has 'export const readBatchList = ({ path, text } = {}) => invokeCommand("read_batch_list", { path: path ?? null, text: text ?? null });'
# The page's defaults and the answers it reads as absent.
has 'whiteTransparent: whiteTransparent ?? false });'
has 'invokeCommand("list_documents", { profileId, filter: filter ?? {} });'
has 'invokeCommand("choose_docs_folder", {}).then(absentIfNull);'
# Each function names its answer's type; a record's typedef holds its
# members, an optional one as optional, a list as a list of its record.
grep -B1 -F 'export const getProfile = ' "$held" | grep -qF '/** @returns {Promise<Profile>} */' || fail "getProfile does not name its answer"
grep -B1 -F 'export const listProfiles = ' "$held" | grep -qF '/** @returns {Promise<Array<Profile>>} */' || fail "listProfiles does not name its answer"
sed -n '/@typedef {object} Profile$/,/\*\//p' "$held" > "$tmp/profile"
grep -qF ' * @property {string} display_name' "$tmp/profile" || fail "the Profile typedef lacks display_name"
grep -qF ' * @property {string} [trading_name]' "$tmp/profile" || fail "the Profile typedef does not mark trading_name optional"
grep -qF ' * @property {Address} address' "$tmp/profile" || fail "the Profile typedef does not name its address record"
has ' * @typedef {object} Address'
# The events, from their one declaration.
has '  openFile: "quorvane://open-file",'
echo ok
