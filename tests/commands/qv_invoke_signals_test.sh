#!/bin/bash
# qv-invoke at the session's end: SIGTERM, SIGINT and SIGHUP, sent while it
# waits for its next line, end it with status 0 and its books closed (the
# main database file copied alone holds every table and the last write);
# its first start makes the data folder private with no note of a folder
# "open to others".
#
#   qv_invoke_signals_test.sh QV_INVOKE
set -euo pipefail

invoke=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL ($sig): $*" >&2
  exit 1
}

for sig in TERM INT HUP; do
  # One start seeds its database first, which makes the folder before the
  # host does.
  seed=()
  [[ $sig == HUP ]] && seed=(--setting seeded=1)
  data="$work/$sig/books"
  log="$work/$sig.log"
  mkdir -p "$work/$sig"
  # A umask that leaves folders open to others unless the tool makes them
  # otherwise.
  coproc QV { umask 022; exec "$invoke" --data "$data" --docs "$work/$sig/docs" --engine-on-first-use "${seed[@]}" 2>"$log"; }
  pid=$QV_PID
  echo "{\"cmd\":\"set_ui_setting\",\"args\":{\"key\":\"ui_language\",\"value\":\"$sig\"}}" >&"${QV[1]}"
  read -r answer <&"${QV[0]}"
  [[ $answer == '{"ok":true,"result":null}' ]] || fail "the write answered $answer"
  [[ -s "$data/quorvane.sqlite3-wal" ]] || fail "the write is not in the log while the tool runs"
  kill -s "$sig" "$pid"
  status=0
  wait "$pid" || status=$?
  [[ $status == 0 ]] || fail "ended with status $status"

  [[ $(stat -c %a "$data") == 700 ]] || fail "the data folder is $(stat -c %a "$data")"
  if grep -q "open to others" "$log"; then fail "a new folder was called open to others: $(cat "$log")"; fi
  [[ ! -s "$data/quorvane.sqlite3-wal" ]] || fail "the log was not emptied into the main file"
  cp "$data/quorvane.sqlite3" "$work/$sig/alone.sqlite3"
  tables=$(sqlite3 -batch "$work/$sig/alone.sqlite3" "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN ('documents', 'profiles', 'settings', 'doc_types', 'payments')")
  [[ $tables == 5 ]] || fail "the main file alone has $tables of the five tables"
  value=$(sqlite3 -batch "$work/$sig/alone.sqlite3" "SELECT value FROM settings WHERE key = 'ui_language'")
  [[ $value == "$sig" ]] || fail "the main file alone holds ui_language '$value'"
done
echo "ok"
