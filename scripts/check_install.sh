#!/usr/bin/env bash
# Installs the default build into a staging prefix and runs the installed programs from /: the
# CLI's version, and the window offscreen, which must find its connection diagram where it is
# installed (no missing-picture box).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
stage="$root/build/stage"
rm -rf "$stage"
echo "== install into $stage"
cmake --install build/default --prefix "$stage" >/dev/null
find "$stage" -type f | sed "s|^$stage/||" | sort
cd /
"$stage/bin/orvalin-cli" --version
picture="$root/build/stage-window.png"
QT_QPA_PLATFORM=offscreen "$stage/bin/orvalin" --screenshot "$picture" 2>"$root/build/stage-window.log"
if grep -q "Error" "$root/build/stage-window.log"; then
    cat "$root/build/stage-window.log" >&2
    echo "the installed window reported an error" >&2
    exit 1
fi
test -s "$picture"
echo "== the installed window started from / with its diagram: $picture"
