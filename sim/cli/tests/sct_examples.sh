#!/bin/sh
# The SCT examples: the dimmer's high times stepping up and down at 1 kHz, the servo's 50 Hz
# pulse following the values typed in (its waveform read back by Debian's sigrok-cli), the
# widths of driven pulses as captured; each the same interpreted and without fast-forward.
# GTKWave's vcd2fst and fst2vcd carry the servo's edges through unchanged.
# Usage: sct_examples.sh SIMULATOR FIRMWARE-DIR SCRATCH-DIR
set -eu
sim=$1 images=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
fail() { echo "$*" >&2; exit 1; }
# Runs example $1 with the rest of the arguments, every way: its output in $work/$1.out, its
# waveform in $work/$1.vcd.
run() {
    name=$1
    shift
    "$sim" run "$images/$name.elf" --vcd "$work/$name.vcd" "$@" > "$work/$name.out" 2>&1
    for way in --no-fast-forward --no-jit; do
        "$sim" run "$images/$name.elf" --vcd "$work/$name$way.vcd" "$@" $way \
            > "$work/$name$way.out" 2>&1
        cmp -s "$work/$name.vcd" "$work/$name$way.vcd" || fail "$name: the waveform differs with $way"
        cmp -s "$work/$name.out" "$work/$name$way.out" || fail "$name: the output differs with $way"
    done
}
# The high times in microseconds of PIO0_2 in an --events listing, a run of equal ones once.
highs() {
    awk '$2 == "PIO0_2" && $3 == 1 { rise = $1 }
         $2 == "PIO0_2" && $3 == 0 && rise != "" { printf "%d\n", ($1 - rise) * 1e6 + 0.5 }' "$1" |
        uniq | tr '\n' ' '
}
# The periods in microseconds between the rising edges of PIO0_2, each value once.
periods() {
    awk '$2 == "PIO0_2" && $3 == 1 { if (rise != "") printf "%d\n", ($1 - rise) * 1e6 + 0.5
                                     rise = $1 }' "$1" | sort -u | tr '\n' ' '
}

# The dimmer: from 10 us to 990 us in steps of 10 us, full on (11 periods high, the last 990),
# down again to 10 us, off (no pulse: the 10 us before and after are one run), and up again; a
# step every 10 periods of 1 ms.
run pwm-dimmer --for 2.1s --events --event-pins PIO0_2
up=$(seq 10 10 990 | tr '\n' ' ')
down=$(seq 990 -10 10 | tr '\n' ' ')
want="${up}10990 ${down}$(seq 20 10 90 | tr '\n' ' ')"
[ "$(highs "$work/pwm-dimmer.out")" = "$want" ] ||
    fail "the dimmer's high times: $(highs "$work/pwm-dimmer.out")"

# The servo: 1500 us from the start, 1200 us once typed (a line ending in CR LF), a value out
# of range and a line that is no number refused.
run servo --for 300ms --send '1200\r\n'@0.1s --send '2500\n'@0.15s --send 'x1\n'@0.2s --events \
    --event-pins PIO0_2
[ "$(grep -v PIO0_2 "$work/servo.out")" = "pulse 1200 us
2500 us is outside 1000 to 2000 us
not a number of microseconds" ] || fail "servo printed: $(cat "$work/servo.out")"
[ "$(highs "$work/servo.out")" = "1500 1200 " ] || fail "the servo's pulses: $(highs "$work/servo.out")"
[ "$(periods "$work/servo.out")" = "20000 " ] || fail "the servo's periods: $(periods "$work/servo.out")"
# sigrok-cli at 1 us a sample: 7.5 % and 6 % of 20 ms.
decode() {
    sigrok-cli -i "$work/servo.vcd" -I vcd:downsample=1000 -P pwm:data=PIO0_2 -A pwm=$1 |
        sed 's/^pwm-1: //' | uniq | tr '\n' ','
}
[ "$(decode duty-cycle)" = "7.500000%,6.000000%," ] || fail "sigrok decoded: $(decode duty-cycle)"
[ "$(decode period)" = "20.0 ms," ] || fail "sigrok decoded periods: $(decode period)"

# GTKWave's vcd2fst takes the waveform in, and its fst2vcd gives the same edges back.
edges() {
    awk '$1 == "$var" && $5 == "PIO0_2" { id = $4 }
         /^#/ { t = substr($0, 2) }
         id != "" && length($0) == 1 + length(id) && substr($0, 2) == id { print t, substr($0, 1, 1) }' "$1"
}
vcd2fst "$work/servo.vcd" "$work/servo.fst" > /dev/null
fst2vcd "$work/servo.fst" > "$work/servo-back.vcd"
[ "$(edges "$work/servo-back.vcd")" = "$(edges "$work/servo.vcd")" ] ||
    fail "the edges through GTKWave's FST differ"
[ "$(edges "$work/servo.vcd" | wc -l)" -gt 20 ] || fail "too few edges: $(edges "$work/servo.vcd")"

# The captures: a pulse of 1.5 ms, one of 30 cycles at 24 MHz, one ended by letting the pin go
# to its pull-down.
run pulse-capture --for 30ms --drive PIO0_1=1@10ms --drive PIO0_1=0@11.5ms \
    --drive PIO0_1=1@20ms --drive PIO0_1=0@20.00125ms --drive PIO0_1=1@25ms --drive PIO0_1=z@25.5ms
[ "$(cat "$work/pulse-capture.out")" = "pulse 36000 cycles, 1500 us
pulse 30 cycles, 1 us
pulse 12000 cycles, 500 us" ] || fail "pulse-capture printed: $(cat "$work/pulse-capture.out")"
