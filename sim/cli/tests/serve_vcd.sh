#!/bin/sh
# serve --vcd: the waveform of the board the page shows, from the start until Ctrl-C. The blink
# example runs a second of real time; GTKWave's vcd2fst takes the file, in which PIO0_3 (the
# LED) changes every 100 ms of simulated time and PIO0_1 falls where --drive pulls it low.
# Usage: serve_vcd.sh SIMULATOR IMAGE.elf SCRATCH-DIR
set -eu
sim=$1 image=$2 work=$3
mkdir -p "$work"
fail() { echo "$*" >&2; exit 1; }
rm -f "$work/board.vcd" "$work/board.fst"
: >"$work/serve.err"
"$sim" serve "$image" --port 0 --vcd "$work/board.vcd" --drive PIO0_1=0@0.25s 2>"$work/serve.err" &
pid=$!
for _ in $(seq 1 100); do
    grep -q 'the board is on' "$work/serve.err" && break
    sleep 0.1
done
grep -q 'the board is on' "$work/serve.err" || { kill "$pid"; fail "no page: $(cat "$work/serve.err")"; }
sleep 1
kill -INT "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "serve ended with status $status: $(cat "$work/serve.err")"

vcd2fst "$work/board.vcd" "$work/board.fst" >/dev/null || fail "vcd2fst refused the file"
# "TIME LEVEL" for each change of the variable named $1, times in nanoseconds.
changes() {
    id=$(awk -v name="$1" '$1 == "$var" && $5 == name { print $4; exit }' "$work/board.vcd")
    [ -n "$id" ] || fail "no variable $1"
    awk -v id="$id" '/^#/ { t = substr($0, 2) } $0 == "0" id || $0 == "1" id { print t, substr($0, 1, 1) }' \
        "$work/board.vcd"
}
# The LED's edges once it is an output, 100 ms apart to within the printing between them.
changes PIO0_3 | awk 'NR > 3 { gap = $1 - last; if (gap < 99e6 || gap > 101e6) bad = bad " " gap }
    NR > 2 { last = $1; n++ }
    END { if (n < 5 || bad != "") { print "PIO0_3: " n " changes, gaps" bad; exit 1 } }' ||
    fail "the LED does not blink in the waveform"
changes PIO0_1 | grep -qx '250000000 0' || fail "PIO0_1: $(changes PIO0_1 | tr '\n' ' ')"
