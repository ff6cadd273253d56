#!/usr/bin/env bash
# Builds kovra16 when needed and runs it on the example in examples/: WIN.INI edited by
# LOGIN.CMD with a backup, in a scratch copy under build/example/. Shows the log and the change.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build >/dev/null
work=build/example
rm -rf "$work" && mkdir -p "$work" && cp examples/WIN.INI examples/LOGIN.CMD "$work"/
cd "$work"
TEMP=. ../shell/kovra16 WIN.INI LOGIN.CMD /b /v6
echo "---- changes made to WIN.INI (the backup is WIN.bak):"
diff -u WIN.bak WIN.INI || true
