#!/usr/bin/env bash
# Makes docs/publish-screenshot.png: the demo project published as a web page, shown in a real
# headless Chromium with its second line playing (highlighted, its pictures beside the text).
# Usage: scripts/make-publish-screenshot.sh [SORVELLE_CLI]   (default: the test build's)
# Needs chromium, chromium-driver and python3-selenium (scripts/packages-test.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
cli=$(realpath "${1:-build/test/tools/sorvelle-cli}")
[[ -x "$cli" ]] || { echo "no sorvelle-cli at $cli: build it first" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvelle-publish-shot.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp demo/lesson.* "$work/"
export ASAN_OPTIONS=detect_leaks=0
"$cli" align "$work/lesson.txt" >/dev/null
# Pictures 0 to 3 of the demo's archive on lines 0 to 3 (table B of the segment table), line 1
# with two of them.
/usr/bin/python3 - "$work/lesson.pos" <<'PY'
import struct, sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
n = struct.unpack_from("<i", data, 0)[0]
for line, pictures in [(0, [0]), (1, [1, 2]), (3, [3])]:
    at = 4 + 12 * n + 12 * line
    struct.pack_into("<h", data, at, len(pictures))
    for k, p in enumerate(pictures):
        struct.pack_into("<h", data, at + 2 + 2 * k, p)
open(path, "wb").write(data)
PY
"$cli" publish html "$work/lesson.txt" -o "$work/web" --translation --title "The quiet village" \
  --author "Sorvelle demo" >/dev/null
mkdir -p docs
/usr/bin/python3 tests/publish/browser_check.py --screenshot "$work/web/index.html:1:$PWD/docs/publish-screenshot.png" \
  >/dev/null
echo "docs/publish-screenshot.png"
