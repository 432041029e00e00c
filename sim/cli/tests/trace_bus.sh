#!/bin/sh
# An I2C master outside the chip (--drive low, or z to let the board's pull-up have the line)
# writes 00 41 to the EEPROM of a board file, then addresses 0x51, which nobody answers:
# --trace-bus logs both, the EEPROM's file holds the byte after its write cycle, and sigrok's
# decoder reads the same bytes from the waveform; the same interpreted without fast-forward,
# and under GDB.
# Usage: trace_bus.sh SIM IMAGE WORKDIR
set -eu
. "$(dirname "$0")/../../gdb/tests/gdb_port.sh"
sim=$1 image=$2 work=$3
mkdir -p "$work"
cd "$work"
rm -f eeprom.bin
cat > board.yaml <<'YAML'
pull-ups: [PIO0_2, PIO0_3]
parts:
  - type: 24c02
    name: eeprom
    pins: {sda: PIO0_2, scl: PIO0_3}
    file: eeprom.bin
YAML

# The master's edges at 100 kHz, a quarter bit (2.5 us) apart: S for a start, P for a stop,
# 0 and 1 for bits (1 and the acknowledge slot A let SDA go), @MS to move to a time.
drives=$(echo "@1 S 10100000 A 00000000 A 01000001 A P @2 S 10100010 A P" | awk '
    function at(pin, level) { t += 0.0025; printf " --drive PIO0_%d=%s@%.4fms", pin, level, t }
    { for (i = 1; i <= NF; ++i) {
        w = $i
        if (w ~ /^@/) { t = substr(w, 2) - 0.0025; continue }
        if (w == "S") { at(2, 0); at(3, 0); continue }
        if (w == "P") { at(2, 0); at(3, "z"); at(2, "z"); continue }
        if (w == "A") w = "1"
        for (j = 1; j <= length(w); ++j) {
            at(2, substr(w, j, 1) == "1" ? "z" : 0); at(3, "z"); at(3, 0)
        }
    } }')

# shellcheck disable=SC2086
"$sim" run "$image" --for 20ms --board board.yaml --trace-bus bus.txt --vcd bus.vcd $drives
printf '0.001000000 i2c 0x50 W 00+ 41+\n0.002000000 i2c 0x51 W nack\n' > expected.txt
cmp expected.txt bus.txt
[ "$(od -An -tx1 -N1 eeprom.bin | tr -d ' ')" = 41 ]

rm -f eeprom.bin
# shellcheck disable=SC2086
"$sim" run "$image" --for 20ms --board board.yaml --trace-bus bus-stepped.txt --no-jit \
    --no-fast-forward $drives
cmp expected.txt bus-stepped.txt

# Under GDB: gdb-multiarch continues the chip in batch mode until the run's end.
rm -f eeprom.bin
: > gdb-err.txt
# shellcheck disable=SC2086
timeout 30 "$sim" run "$image" --for 20ms --board board.yaml --trace-bus bus-gdb.txt --gdb 0 \
    $drives > /dev/null 2> gdb-err.txt < /dev/null &
pid=$!
port=$(gdb_port gdb-err.txt)
timeout 30 gdb-multiarch -nx -batch -ex "set confirm off" -ex "file $image" \
    -ex "target remote 127.0.0.1:$port" -ex continue > gdb.txt 2>&1 || true
wait "$pid"
cmp expected.txt bus-gdb.txt
[ "$(od -An -tx1 -N1 eeprom.bin | tr -d ' ')" = 41 ]

sigrok-cli -I vcd -i bus.vcd -P i2c:scl=PIO0_3:sda=PIO0_2 \
    -A i2c=address-write:data-write:ack:nack | sed 's/^i2c-1: //' | tr '\n' ' ' > sigrok.txt
printf 'Write Address write: 50 ACK Data write: 00 ACK Data write: 41 ACK Write Address write: 51 NACK ' \
    > sigrok-expected.txt
diff sigrok-expected.txt sigrok.txt
echo "trace-bus: the transactions, the file and sigrok agree"
