#!/bin/sh
# The files a run writes, read by real clients. The waveform: sigrok-cli decodes PIO0_4 into the
# bytes the terminal printed and RXD into what it sent, PIO0_2 changes at the times --events
# gives, GTKWave's vcd2fst converts the file, the MRT interrupt is pending once per millisecond,
# a core that sleeps for ever is shown asleep, and the file is the same without fast-forward and
# through a pipe.
# The timing picture: rsvg-convert renders it, with the first character the terminal received.
# Usage: clients.sh SIMULATOR FIRMWARE-DIR SCRATCH-DIR
set -eu
sim=$1 images=$2 work=$3
mkdir -p "$work"
fail() { echo "$*" >&2; exit 1; }

"$sim" run "$images/section-table.elf" --for 2100ms --events --event-pins PIO0_2 \
    --vcd "$work/demo.vcd" --svg "$work/demo.svg" > "$work/demo.out"

# The identifier code of a variable, by name.
code() { awk -v name="$2" '$1 == "$var" && $5 == name { print $4; exit }' "$1"; }
# "TIME LEVEL" for each change of the variable with code $2.
changes() {
    awk -v id="$2" '/^#/ { t = substr($0, 2) } $0 == "0" id || $0 == "1" id { print t, substr($0, 1, 1) }' "$1"
}

# PIO0_2 against --events (seconds to the nanosecond), the level at time 0 included.
pin2=$(code "$work/demo.vcd" PIO0_2)
changes "$work/demo.vcd" "$pin2" | sed 1d > "$work/vcd-pin2.txt"
awk '$2 == "PIO0_2" { printf "%.0f %s\n", $1 * 1e9, $3 }' "$work/demo.out" > "$work/events-pin2.txt"
[ -s "$work/events-pin2.txt" ] || fail "no PIO0_2 events"
cmp -s "$work/vcd-pin2.txt" "$work/events-pin2.txt" ||
    { diff "$work/vcd-pin2.txt" "$work/events-pin2.txt" >&2; fail "PIO0_2 differs from --events"; }
[ "$(changes "$work/demo.vcd" "$pin2" | head -1)" = "0 1" ] || fail "PIO0_2 has no level at 0"

# The bytes of a signal in a waveform file, decoded at 115200 baud, as hex.
decode() {
    sigrok-cli -i "$1" -I vcd:downsample=10:compress=100000 \
        -P uart:rx="$2":baudrate=115200 -A uart=rx-data |
        sed 's/^uart-1: //' | tr 'A-F\n' 'a-f ' | sed 's/ $//'
}
hex() { od -An -tx1 | tr -s ' \n' '  ' | sed 's/^ //;s/ $//'; }

# The bytes on PIO0_4 are the bytes the terminal printed.
grep -v ' PIO0_2 [01]$' "$work/demo.out" | hex > "$work/printed.txt"
grep -q '^48 65 6c 6c 6f' "$work/printed.txt" || fail "the terminal printed: $(cat "$work/printed.txt")"
decoded=$(decode "$work/demo.vcd" PIO0_4)
[ "$decoded" = "$(cat "$work/printed.txt")" ] ||
    fail "sigrok decoded: $decoded; printed: $(cat "$work/printed.txt")"

# What the terminal sends reaches USART0's RXD through PIO0_0, and comes back on PIO0_4.
"$sim" run "$images/echo.elf" --for 200ms --send 'abc\n@0.1s' --vcd "$work/echo.vcd" > /dev/null
for signal in PIO0_0 RXD PIO0_4; do
    decoded=$(decode "$work/echo.vcd" $signal)
    [ "$decoded" = "61 62 63 0a" ] || fail "$signal of the echo decoded: $decoded"
done

# Fast-forward skips loop iterations, not edges.
"$sim" run "$images/section-table.elf" --for 2100ms --no-fast-forward --vcd "$work/stepped.vcd" \
    > /dev/null
cmp -s "$work/demo.vcd" "$work/stepped.vcd" || fail "the waveform differs without fast-forward"

# Written through a pipe, which cannot seek back to the header: the same file, without the room
# kept for the header.
rm -f "$work/pipe"
mkfifo "$work/pipe"
cat "$work/pipe" > "$work/piped.vcd" &
"$sim" run "$images/section-table.elf" --for 2100ms --vcd "$work/pipe" > /dev/null
wait
sed '/^\$comment$/,/^ *\$end$/d' "$work/demo.vcd" | cmp -s - "$work/piped.vcd" ||
    fail "the waveform differs through a pipe"

vcd2fst "$work/demo.vcd" "$work/demo.fst" > "$work/vcd2fst.log" 2>&1 ||
    { cat "$work/vcd2fst.log" >&2; fail "vcd2fst refused the file"; }

# MRT pending once per 1 ms tick from the start of the tick to 2.1 s.
mrt=$(code "$work/demo.vcd" MRT)
ticks=$(changes "$work/demo.vcd" "$mrt" | awk '$2 == 1' | wc -l)
[ "$ticks" -ge 2095 ] && [ "$ticks" -le 2100 ] || fail "MRT pending $ticks times"

# Asleep at the end, awake before.
"$sim" run "$images/test-print-then-sleep.elf" --vcd "$work/sleep.vcd" > /dev/null 2>&1 || true
asleep=$(code "$work/sleep.vcd" asleep)
[ "$(changes "$work/sleep.vcd" "$asleep" | awk '{ print $2 }' | tr -d '\n')" = "01" ] ||
    fail "asleep: $(changes "$work/sleep.vcd" "$asleep")"

rsvg-convert "$work/demo.svg" -o "$work/demo.png" || fail "rsvg-convert refused the picture"
[ -s "$work/demo.png" ] || fail "rsvg-convert drew nothing"
grep -q "0x48 'H'" "$work/demo.svg" || fail "the picture does not show the first character"
