#!/usr/bin/env bash
# Brings translations/orvalin_en.ts up to date with the window's texts (Qt's lupdate); translate
# what it marks unfinished with Qt Linguist or a text editor.
set -euo pipefail
cd "$(dirname "$0")/.."
/usr/lib/qt6/bin/lupdate -no-obsolete -locations relative -source-language ru_RU -target-language en \
    src/app src/main.cpp -ts translations/orvalin_en.ts
