#!/usr/bin/env bash
# Sets everything up and runs Orvalin against a simulated Merrowgate bridge with two DS24B33 chips,
# whose memory is kept in build/demo between runs. With no display, it runs a short demonstration
# with orvalin-cli instead and saves a picture of the main window.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/setup.sh
echo "== build"
scripts/build.sh --target orvalin merrowgate-sim orvalin-cli orvalin_staged_data >/dev/null

bin="$root/build/default"
demo="$root/build/demo"
port="$demo/merrowgate"
mkdir -p "$demo"
"$bin/sim/merrowgate-sim" --devices 2 --link "$port" --state-dir "$demo/chips" >"$demo/sim.out" 2>"$demo/sim.log" &
simulator=$!
trap 'kill "$simulator" 2>/dev/null; wait "$simulator" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    [ -e "$port" ] && break
    sleep 0.05
done
[ -e "$port" ] || { cat "$demo/sim.log" >&2; echo "the simulated bridge did not start" >&2; exit 1; }
echo "== simulated bridge on $port (log: $demo/sim.log)"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "Starting Orvalin. The port is already in the port box: Connect, Scan 1-Wire Network, right-click"
    echo "a chip and Select ROM, then Read Data Memory or Write Data Memory. Close the window to stop."
    "$bin/src/orvalin" --port "$port"
    exit 0
fi

echo "No display here, so this is the same work from the command line (orvalin-cli)."
# The demonstration keeps its backups beside the simulated chips, not in the user's data folder.
export XDG_DATA_HOME="$demo/data"
cli=("$bin/cli/orvalin-cli" --port "$port")
echo
echo "\$ orvalin-cli --port $port scan"
"${cli[@]}" scan | tee "$demo/roms.txt"
rom="$(head -n 1 "$demo/roms.txt" | cut -d ' ' -f 1-8)" # the ROM code; the chip's name follows it
echo
echo "\$ orvalin-cli --port $port program --rom \"$rom\" --serial 01FC:1001 --log build/demo/production.csv assets/sample.bin"
echo "   (a backup, the write with serial number 1001 at 01FCh, the verification: about 20 s)"
"${cli[@]}" program --rom "$rom" --serial 01FC:1001 --log "$demo/production.csv" "$root/assets/sample.bin"
echo
echo "\$ orvalin-cli --port $port diff --rom \"$rom\" assets/sample.bin"
"${cli[@]}" diff --rom "$rom" "$root/assets/sample.bin" || true
echo
echo "\$ orvalin-cli backups --rom \"$rom\""
"${cli[@]}" backups --rom "$rom"
echo
echo "\$ tail -n 1 build/demo/production.csv"
tail -n 1 "$demo/production.csv"
echo
echo "\$ orvalin-cli --port $port dump --rom \"$rom\""
"${cli[@]}" dump --rom "$rom" | sed -n 1,24p
echo "   ... (64 lines in all)"
echo
QT_QPA_PLATFORM=offscreen "$bin/src/orvalin" --port "$port" --screenshot "$demo/orvalin-window.png" 2>/dev/null
echo "A picture of the main window: $demo/orvalin-window.png"
echo "On a desktop, the same command starts the window itself; or by hand:"
echo "  build/default/sim/merrowgate-sim --devices 2 --link /tmp/merrowgate &"
echo "  build/default/src/orvalin --port /tmp/merrowgate"
