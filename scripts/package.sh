#!/usr/bin/env bash
# Builds the release packages: build/release/orvalin_<version>_<arch>.deb (its dependencies from
# dpkg-shlibdeps) and orvalin-<version>-Linux.tar.gz.
# The release build shows warnings but does not stop on them: at -O3, GCC 12 reports a false -Wrestrict
# inside std::string::replace; the development presets keep -Werror.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh package
cmake --preset release >/dev/null
cmake --build --preset release
(cd build/release && cpack -G "DEB;TGZ")
ls -l build/release/*.deb build/release/*.tar.gz
