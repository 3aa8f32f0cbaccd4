#!/usr/bin/env bash
# Builds the release packages: build/release/orvalin_<version>_<arch>.deb (its dependencies from
# dpkg-shlibdeps) and orvalin-<version>-Linux.tar.gz.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh package
cmake --preset release >/dev/null
cmake --build --preset release
(cd build/release && cpack -G "DEB;TGZ")
ls -l build/release/*.deb build/release/*.tar.gz
