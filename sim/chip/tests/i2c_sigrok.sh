#!/bin/sh
# The I2C block's bus as Debian's sigrok-cli decodes it from the waveform: the chip's master
# writing to and reading from the chip's own slave, then addressing nobody. The waveform is the
# same interpreted and without fast-forward.
# Usage: i2c_sigrok.sh SIMULATOR FIRMWARE-DIR SCRATCH-DIR
set -eu
sim=$1 images=$2 work=$3
mkdir -p "$work"
fail() { echo "$*" >&2; exit 1; }

"$sim" run "$images/test-i2c-self.elf" --for 1ms --vcd "$work/i2c.vcd" > /dev/null 2>&1 || [ $? -eq 2 ]
sigrok-cli -i "$work/i2c.vcd" -I vcd:downsample=1 -P i2c:scl=PIO0_3:sda=PIO0_2 \
    -A i2c=address-write:address-read:data-write:data-read:ack:nack:start:repeat-start:stop |
    sed 's/^i2c-1: //' | tr '\n' ',' > "$work/decoded.txt"
expected='Start,Write,Address write: 30,ACK,Data write: 48,ACK,Data write: 69,ACK,Start repeat,'
expected="${expected}Read,Address read: 30,ACK,Data read: 61,ACK,Data read: 62,ACK,Data read: 63,"
expected="${expected}NACK,Stop,Start,Write,Address write: 31,NACK,Stop,"
[ "$(cat "$work/decoded.txt")" = "$expected" ] || fail "sigrok decoded: $(cat "$work/decoded.txt")"

for way in --no-fast-forward --no-jit; do
    "$sim" run "$images/test-i2c-self.elf" --for 1ms $way --vcd "$work/other.vcd" > /dev/null 2>&1 ||
        [ $? -eq 2 ]
    cmp -s "$work/i2c.vcd" "$work/other.vcd" || fail "the waveform differs with $way"
done
