#!/usr/bin/env bash
# Installs what Orvalin needs (Debian 12 packages), if anything is missing. Groups on top of what
# building and running need: "test" (what the whole test suite uses), "package" (making the .deb),
# "fuzz" (the libFuzzer targets).
set -euo pipefail

packages=(cmake make g++ git qt6-base-dev qt6-serialport-dev qt6-l10n-tools clang-format-14)
for group in "$@"; do
    case "$group" in
        test) packages+=(g++-mingw-w64-x86-64-posix desktop-file-utils appstream help2man srecord) ;;
        package) packages+=(dpkg-dev file help2man desktop-file-utils appstream) ;;
        fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
        *) echo "setup.sh: unknown group '$group'" >&2; exit 2 ;;
    esac
done

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
