#!/usr/bin/env bash
# Builds the portable variant (QSerialPort's own I/O, std::chrono's clock, no POSIX fast paths) and
# runs the link and pseudo-terminal tests with it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
echo "== build (portable)"
cmake --preset portable >/dev/null
cmake --build --preset portable
echo "== tests (portable)"
QT_QPA_PLATFORM=offscreen ctest --preset portable --timeout 600
