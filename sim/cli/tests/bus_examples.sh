#!/bin/sh
# The bus examples on the boards of their folders: what each prints, the transactions of
# --trace-bus, the same bytes as Debian's sigrok-cli decodes them from the waveform, the same run
# interpreted and without fast-forward, the EEPROM's count kept across runs and a sensor that
# does not answer.
# Usage: bus_examples.sh SIMULATOR FIRMWARE-DIR EXAMPLES-DIR SCRATCH-DIR
set -eu
sim=$1 images=$2 examples=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
fail() { echo "$*" >&2; exit 1; }
# Runs example $1 for $2 on its board (or the board file $3), its output in $work/$1.out.
run() {
    "$sim" run "$images/$1.elf" --board "${3:-$examples/$1/board.yaml}" --for "$2" \
        --trace-bus "$work/$1.bus" --vcd "$work/$1.vcd" ${4:-} > "$work/$1.out" 2>&1 || [ $? -eq 2 ]
}
expect() {
    [ "$(cat "$work/$1.out")" = "$2" ] || fail "$1 printed: $(cat "$work/$1.out")"
}
# sigrok-cli reads a waveform sample by sample (1 ns here): compress skips the idle stretches.
# The transactions of a trace, as sigrok's decoders name them.
i2cWords() {
    awk '{ dir = $4 == "W" ? "write" : "read"
           printf "%s,Address %s: %s,", dir == "write" ? "Write" : "Read", dir, substr($3, 3)
           if ($5 == "nack") { printf "NACK,"; next }
           printf "ACK,"
           for (i = 5; i <= NF; i++)
               printf "Data %s: %s,%s,", dir, substr($i, 1, 2), substr($i, 3) == "+" ? "ACK" : "NACK" }' \
        "$1" | tr a-f A-F
}
spiMosi() { awk '{ for (i = 5; i <= NF && $i != "miso"; i++) printf "%s,", $i }' "$1" | tr a-f A-F; }

# The sensor once a second, its temperature rising from 21.5 C by 2.5 C over 3 s.
run i2c-temperature 2.1s
expect i2c-temperature "21.5 C
22.5 C
23.0 C"
decoded=$(sigrok-cli -i "$work/i2c-temperature.vcd" -I vcd:downsample=1:compress=20000 \
    -P i2c:scl=PIO0_1:sda=PIO0_0 -A i2c=address-write:address-read:data-write:data-read:ack:nack |
    sed 's/^i2c-1: //' | tr '\n' ',' | tr a-f A-F)
[ "$decoded" = "$(i2cWords "$work/i2c-temperature.bus")" ] ||
    fail "sigrok decoded: $decoded; the trace: $(cat "$work/i2c-temperature.bus")"
grep -q '^1\.000[0-9]* i2c 0x48 R 16+ 80-$' "$work/i2c-temperature.bus" ||
    fail "no 22.5 C read at 1 s: $(cat "$work/i2c-temperature.bus")"
for way in --no-fast-forward --no-jit; do
    cp "$work/i2c-temperature.vcd" "$work/first.vcd"
    run i2c-temperature 2.1s "" $way
    cmp -s "$work/first.vcd" "$work/i2c-temperature.vcd" || fail "the waveform differs with $way"
done

# A sensor that does not acknowledge: the example says so each second.
sed 's/^    address: 0x48$/    address: 0x48\n    fault: nack/' "$examples/i2c-temperature/board.yaml" \
    > "$work/nack.yaml"
run i2c-temperature 1.1s "$work/nack.yaml"
expect i2c-temperature "no temperature: sensor at 0x48: no answer
no temperature: sensor at 0x48: no answer"
grep -q ' i2c 0x48 W nack$' "$work/i2c-temperature.bus" || fail "no NACK in the trace"

# The boot count goes on from run to run in the EEPROM's file beside the board file.
cp "$examples/eeprom-counter/board.yaml" "$work/eeprom.yaml"
for n in 1 2 3; do
    run eeprom-counter 50ms "$work/eeprom.yaml"
    head -1 "$work/eeprom-counter.out" | grep -qx "boot $n" ||
        fail "run $n printed: $(cat "$work/eeprom-counter.out")"
done
[ "$(od -An -tx1 -N4 "$work/eeprom.bin" | tr -d ' ')" = 03000000 ] || fail "the file holds no 3"
# Acknowledge polling: the EEPROM refuses its address during the write cycle, then takes it.
grep -q ' i2c 0x50 W nack$' "$work/eeprom-counter.bus" || fail "no NACK while writing"

# The chaser: one byte per step on MOSI, latched by SSEL's rise.
run spi-leds 350ms
[ "$(spiMosi "$work/spi-leds.bus")" = "01,02,04,08," ] ||
    fail "the chaser sent: $(cat "$work/spi-leds.bus")"
decoded=$(sigrok-cli -i "$work/spi-leds.vcd" -I vcd:compress=20000 \
    -P spi:clk=PIO0_3:mosi=PIO0_2:cs=PIO0_1 -A spi=mosi-data | sed 's/^spi-1: //' | tr '\n' ',' |
    tr a-f A-F)
[ "$decoded" = "01,02,04,08," ] || fail "sigrok decoded: $decoded"

# The flash: its JEDEC ID, a sector erased, a page programmed and read back.
run spi-flash 200ms
expect spi-flash "JEDEC ID EF 40 16
sector 0 erased: 256 of 256 bytes read FF
page 0 programmed
read back 00 01 02 03 04 05 06 07: 256 of 256 bytes as written"
head -1 "$work/spi-flash.bus" | grep -q ' spi PIO0_1 mosi 9f 00 00 00 miso ff ef 40 16$' ||
    fail "the JEDEC ID read: $(head -1 "$work/spi-flash.bus")"
decoded=$(sigrok-cli -i "$work/spi-flash.vcd" -I vcd:compress=20000 \
    -P spi:clk=PIO0_3:mosi=PIO0_2:miso=PIO0_0:cs=PIO0_1 -A spi=miso-data | sed 's/^spi-1: //' |
    head -4 | tr '\n' ',' | tr a-f A-F)
[ "$decoded" = "FF,EF,40,16," ] || fail "sigrok decoded the ID as: $decoded"
