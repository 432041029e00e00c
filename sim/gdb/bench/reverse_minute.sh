#!/bin/sh
# make bench: reverse execution over a simulated minute of the demo, every way the board runs.
# Usage: reverse_minute.sh LPC810-SIM IMAGE.elf
set -eu
. "$(dirname "$0")/../tests/gdb_port.sh"
sim=$1 image=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for way in "" --no-jit --no-fast-forward; do
    echo "== lpc810-sim run --gdb ${way:-(translated, fast-forward)}"
    : >"$work/sim.err"
    "$sim" run "$image" --gdb 0 --for 2min $way >/dev/null 2>"$work/sim.err" &
    port=$(gdb_port "$work/sim.err")
    gdb-multiarch -nx -batch -ex "set confirm off" -ex "set pagination off" -ex "file $image" \
        -ex "target remote 127.0.0.1:$port" -x "$(dirname "$0")/reverse_minute.gdb" 2>&1 |
        grep -E '^(monitor|reverse|stepi|snapshots|bytes|history_start)'
    wait
done
