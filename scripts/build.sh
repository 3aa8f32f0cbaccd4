#!/usr/bin/env bash
# Configures and builds one preset (default: "default"); extra arguments go to the build.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${ORVALIN_PRESET:-default}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" "$@"
