#!/bin/sh
# The threshold example on a voltage from a CSV file: the crossings it prints, the comparator's
# output in the waveform at the exact times the series crosses the ladder plus or minus half the
# hysteresis (and none for the noise inside the band), the same read by sigrok-cli, the input's
# voltage as a real-valued signal that GTKWave's vcd2fst keeps, --vdd moving the ladder, and the
# same run interpreted, without fast-forward and continued from GDB; the pad's digital level
# against the input thresholds.
# Usage: threshold_example.sh SIMULATOR FIRMWARE-DIR SCRATCH-DIR
set -eu
. "$(dirname "$0")/../../gdb/tests/gdb_port.sh"
sim=$1 images=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
fail() { echo "$*" >&2; exit 1; }

# The ladder at 15/31 of 3.3 V is 1.596774 V, the band 10 mV either side of it.
cat > "$work/input.csv" <<'CSV'
seconds,volts
0,0
0.1,0
# up at 16.5 V/s: above at 0.1 + 1.606774 / 16.5 = 0.197380254 s
0.3,3.3
# down: below at 0.3 + (3.3 - 1.586774) / 16.5 = 0.403831867 s
0.5,0
0.6,1.59
# noise across the ladder's voltage, inside the band: no crossing
0.65,1.603
0.7,1.592
0.75,1.603
# up at 0.34 V/s: above at 0.75 + 0.0037742 / 0.34 = 0.761100569 s
0.8,1.62
# down at 0.4 V/s: below at 0.8 + 0.033226 / 0.4 = 0.883064516 s
0.9,1.58
CSV
# Runs the example as $1 with the options after it.
run() {
    name=$1
    shift
    "$sim" run "$images/threshold.elf" --for 1s --drive "PIO0_0=$work/input.csv" \
        --vcd "$work/$name.vcd" "$@" > "$work/$name.out" 2> "$work/$name.err" ||
        fail "$name: $(cat "$work/$name.err")"
}
run first
# The example counts milliseconds from its first tick, 1.2 ms after reset: 0.761100 s is 760.
[ "$(cat "$work/first.out")" = "threshold at 15/31 of VDD, input below
above at 0.197 s
below at 0.403 s
above at 0.760 s
below at 0.882 s" ] || fail "printed: $(cat "$work/first.out")"
[ ! -s "$work/first.err" ] || fail "notes: $(cat "$work/first.err")"

# The identifier code of a variable, by name and type.
code() { awk -v name="$2" -v type="$3" '$1 == "$var" && $2 == type && $5 == name { print $4; exit }' "$1"; }
out=$(code "$work/first.vcd" out wire)
[ -n "$out" ] || fail "no comparator output in the waveform"
# Its changes after the start, "NS LEVEL" per line.
awk -v id="$out" '/^#/ { t = substr($0, 2) } $0 == "0" id || $0 == "1" id { print t, substr($0, 1, 1) }' \
    "$work/first.vcd" | sed 1d > "$work/out.txt"
[ "$(cat "$work/out.txt")" = "197380254 1
403831867 0
761100569 1
883064516 0" ] || fail "the comparator changed at: $(cat "$work/out.txt")"

# sigrok-cli reads the waveform (its logic signals), at 1 us a sample.
sigrok-cli -i "$work/first.vcd" -I vcd:downsample=1000 -O vcd > "$work/sigrok.vcd"
srout=$(code "$work/sigrok.vcd" out wire)
awk -v id="$srout" '/^#/ { t = substr($1, 2) }
    { for (i = 1; i <= NF; i++) if ($i == "0" id || $i == "1" id) print t, substr($i, 1, 1) }' \
    "$work/sigrok.vcd" | sed 1d > "$work/sigrok-out.txt"
[ "$(cat "$work/sigrok-out.txt")" = "197380 1
403831 0
761100 1
883064 0" ] || fail "sigrok read the comparator changing at: $(cat "$work/sigrok-out.txt")"

# The input's voltage, a point per line of the file at its time: "NS VOLTS".
volts() {
    id=$(code "$1" PIO0_0 real)
    [ -n "$id" ] || fail "no real-valued PIO0_0 in $1"
    awk -v id="$id" '/^#/ { t = substr($1, 2) } $1 ~ /^r/ && $2 == id { print t, substr($1, 2) }' "$1" |
        awk '!seen[$0]++'
}
volts "$work/first.vcd" > "$work/volts.txt"
awk -F, 'NR > 1 && !/^#/ { printf "%.0f %s\n", $1 * 1e9, $2 + 0 }' "$work/input.csv" |
    awk '!seen[$0]++' > "$work/csv.txt"
grep -v '^0 3.3$' "$work/volts.txt" | cmp -s - "$work/csv.txt" ||
    { diff "$work/volts.txt" "$work/csv.txt" >&2; fail "the voltage differs from the file"; }
vcd2fst "$work/first.vcd" "$work/first.fst" > "$work/vcd2fst.log" 2>&1 ||
    { cat "$work/vcd2fst.log" >&2; fail "vcd2fst refused the file"; }
fst2vcd "$work/first.fst" > "$work/back.vcd" 2> /dev/null
volts "$work/back.vcd" | cmp -s - "$work/volts.txt" || fail "the voltage did not survive vcd2fst"

# The pad's digital level against VIH = 2.31 V and VIL = 0.99 V: high at 0.1 + 2.31 / 16.5 s, low
# at 0.3 + 2.31 / 16.5 s, and nothing after (1.62 V at most).
run events --events --event-pins PIO0_0
[ "$(grep PIO0_0 "$work/events.out")" = "0.000000000 PIO0_0 0
0.240000000 PIO0_0 1
0.440000000 PIO0_0 0" ] || fail "PIO0_0's levels: $(grep PIO0_0 "$work/events.out")"

# At 3.0 V the ladder is 1.451613 V: above at 0.1 + 1.461613 / 16.5 = 0.188582 s.
run vdd --vdd 3.0
grep -q '^above at 0\.188 s$' "$work/vdd.out" || fail "at 3.0 V printed: $(cat "$work/vdd.out")"

# Steps of --drive's voltages; 0.5 s is the 499th millisecond tick.
"$sim" run "$images/threshold.elf" --for 1s --drive PIO0_0=0V@0s --drive PIO0_0=2V@0.5s \
    --drive PIO0_0=800mV@700ms > "$work/steps.out"
[ "$(sed 1d "$work/steps.out")" = "above at 0.499 s
below at 0.699 s" ] || fail "the steps printed: $(cat "$work/steps.out")"

for way in --no-fast-forward --no-jit; do
    run "way$way" $way
    cmp -s "$work/first.out" "$work/way$way.out" || fail "the output differs with $way"
    cmp -s "$work/first.vcd" "$work/way$way.vcd" || fail "the waveform differs with $way"
done

# Continued from gdb-multiarch to the run's end.
: > "$work/gdb.err"
timeout 20 "$sim" run "$images/threshold.elf" --for 1s --drive "PIO0_0=$work/input.csv" \
    --vcd "$work/gdb.vcd" --gdb 0 > "$work/gdb.out" 2> "$work/gdb.err" < /dev/null &
pid=$!
port=$(gdb_port "$work/gdb.err")
[ -n "$port" ] || fail "no GDB server: $(cat "$work/gdb.err")"
timeout 60 gdb-multiarch -nx -batch -ex "set confirm off" -ex "file $images/threshold.elf" \
    -ex "target remote 127.0.0.1:$port" -ex continue > "$work/gdb.log" 2>&1 || true
wait "$pid" || fail "under GDB: $(cat "$work/gdb.err")"
cmp -s "$work/first.out" "$work/gdb.out" || fail "the output differs under GDB: $(cat "$work/gdb.out")"
cmp -s "$work/first.vcd" "$work/gdb.vcd" || fail "the waveform differs under GDB"
