#!/bin/sh
# SPI0's bus in the waveform, read by sigrok-cli's SPI decoder: the bytes the test image sends
# in loopback, and the same file every way the command runs (translated or interpreted,
# fast-forward on or off, continued from gdb-multiarch).
# Usage: spi_waveform.sh LPC810-SIM FIRMWARE-DIR SCRATCH-DIR
set -eu
. "$(dirname "$0")/../../gdb/tests/gdb_port.sh"
sim=$1 image=$2/test-spi-loop.elf work=$3/spi-waveform
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# run NAME ARGS...: the waveform in $work/NAME.vcd; a name "gdb" is continued from GDB.
run() {
    name=$1
    shift
    if [ "$name" = gdb ]; then
        : >"$work/err"
        timeout 20 "$sim" run "$image" --vcd "$work/$name.vcd" --gdb 0 >/dev/null 2>"$work/err" \
            </dev/null &
        pid=$!
        port=$(gdb_port "$work/err")
        [ -n "$port" ] || fail "no GDB server: $(cat "$work/err")"
        timeout 60 gdb-multiarch -nx -batch -ex "set confirm off" -ex "file $image" \
            -ex "target remote 127.0.0.1:$port" -ex continue >"$work/gdb" 2>&1 || true
        wait "$pid" || true
    else
        timeout 20 "$sim" run "$image" --vcd "$work/$name.vcd" "$@" >/dev/null 2>"$work/err" \
            </dev/null || true
    fi
    grep -q 'asleep for ever' "$work/err" || fail "$name: $(cat "$work/err")"
}

# The bytes on MOSI while SSEL is low, as hex.
decode() {
    sigrok-cli -i "$1" -I vcd -P spi:clk=PIO0_2:mosi=PIO0_3:cs=PIO0_1:cpol=0:cpha=0 \
        -A spi=mosi-data | sed 's/^spi-1: //' | tr '\n' ' ' | sed 's/ $//'
}

run reference
expected=$(awk 'BEGIN { for (i = 0; i < 16; i++) printf "%02X ", (i * 37 + 11) % 256;
                        print "C0 C1 C2 5A" }')
decoded=$(decode "$work/reference.vcd")
[ "$decoded" = "$expected" ] || fail "decoded: $decoded; sent: $expected"

run interpreted --no-jit
run stepped --no-fast-forward
run neither --no-jit --no-fast-forward
run gdb
for way in interpreted stepped neither gdb; do
    cmp -s "$work/reference.vcd" "$work/$way.vcd" || fail "the waveform differs: $way"
done
echo "SPI waveform: $decoded, the same every way"
