#!/usr/bin/env bash
# The program starts without the libraries it loads when first used: none of
# them (nor anything that brings them in) is among the libraries the dynamic
# loader maps before main, where each would add its own dependencies to the
# time before the window opens.
#
#   start_libraries_test.sh <program>
set -euo pipefail
program="$1"
command -v readelf >/dev/null || { echo "FAIL: readelf is missing" >&2; exit 1; }
needed="$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
[ -n "$needed" ] || { echo "FAIL: $program lists no libraries at all" >&2; exit 1; }
status=0
for lib in libvips libcurl libayatana-appindicator; do
  if grep -Eq "^${lib}[0-9]*\.so" <<< "$needed"; then
    echo "FAIL: $program links $lib at start" >&2
    status=1
  fi
done
exit $status
