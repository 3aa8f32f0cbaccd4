#!/usr/bin/env bash
# Checks that every C++ file is formatted as .clang-format says (clang-format 14, Debian 12).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
format=clang-format-14
command -v "$format" >/dev/null || format=clang-format
git ls-files -z '*.cpp' '*.h' | xargs -0 "$format" --dry-run --Werror
echo "== formatting: every file as .clang-format says"
