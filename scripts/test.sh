#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (offscreen, no display needed).
# With --asan, the same again under AddressSanitizer and UndefinedBehaviorSanitizer; with
# --asan-only, only that (CI runs the plain command first).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test

case "${1:-}" in
    "") presets=(default) ;;
    --asan) presets=(default asan) ;;
    --asan-only) presets=(asan) ;;
    *) echo "test.sh: unknown option '$1' (--asan, --asan-only)" >&2; exit 2 ;;
esac
for preset in "${presets[@]}"; do
    echo "== build ($preset)"
    ORVALIN_PRESET="$preset" scripts/build.sh
    echo "== tests ($preset)"
    QT_QPA_PLATFORM=offscreen ctest --preset "$preset" --timeout 600
done
