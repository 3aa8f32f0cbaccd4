#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (offscreen, no display needed).
# With --asan, the same again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test

presets=(default)
if [ "${1:-}" = "--asan" ]; then
    presets+=(asan)
fi
for preset in "${presets[@]}"; do
    echo "== build ($preset)"
    ORVALIN_PRESET="$preset" scripts/build.sh
    echo "== tests ($preset)"
    QT_QPA_PLATFORM=offscreen ctest --preset "$preset" --timeout 600
done
