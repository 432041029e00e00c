#!/bin/sh
# Saving and loading boards through the command: the demo saved at 30 s and loaded gives the
# output and the report of a straight 60 s run, in every way the simulator runs and across
# them, and a board with parts likewise; the times of a loaded run count from the save; every file that cannot be used gives one
# line naming it and the reason, with exit status 1; a save that fails or never comes says so.
# Usage: save_load.sh SIMULATOR FIRMWARE-DIR EXAMPLES-DIR SCRATCH-DIR
set -eu
sim=$1 images=$2 examples=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
fail() { echo "$*" >&2; exit 1; }
demo=$images/section-table.elf
# The report without its host time.
figures() { grep -v '^wall_seconds:' "$1"; }

# IMAGE run straight for twice HALF microseconds, and saved at HALF with the options SAVING then
# loaded for HALF more with LOADING, the options after them for all: the same output, the same
# report.
halves() {
    image=$1 half=$2 saving=$3 loading=$4
    shift 4
    "$sim" run "$image" --for $((2 * half))us --report "$@" > "$work/straight.out" \
        2> "$work/straight.err" || fail "straight: $(cat "$work/straight.err")"
    # shellcheck disable=SC2086
    "$sim" run "$image" --for ${half}us --save-at ${half}us "$work/halves.snap" $saving "$@" \
        > "$work/first.out" 2> "$work/first.err" || fail "saving $saving: $(cat "$work/first.err")"
    [ ! -s "$work/first.err" ] || fail "saving $saving said: $(cat "$work/first.err")"
    # shellcheck disable=SC2086
    "$sim" run "$image" --load "$work/halves.snap" --for ${half}us --report $loading "$@" \
        > "$work/second.out" 2> "$work/second.err" ||
        fail "loading $loading: $(cat "$work/second.err")"
    figures "$work/straight.out" > "$work/straight.figures"
    cat "$work/first.out" "$work/second.out" > "$work/both.out"
    figures "$work/both.out" > "$work/both.figures"
    cmp -s "$work/both.figures" "$work/straight.figures" || fail "$image saved $saving, loaded" \
        "$loading: $(diff "$work/straight.figures" "$work/both.figures")"
}
for saving in "" --no-jit --no-fast-forward "--no-jit --no-fast-forward"; do
    for loading in "" "--no-jit --no-fast-forward"; do
        halves "$demo" 30000000 "$saving" "$loading"
    done
done
# With a board file's parts, saved between the sensor's pointer write and its read.
halves "$images/i2c-temperature.elf" 1000300 "" --no-jit \
    --board "$examples/i2c-temperature/board.yaml"

# A loaded run's times count from the save: a line sent 10 ms after the board saved at 20 ms
# comes back at 30 ms and the time it takes on the line.
echo=$images/echo.elf
"$sim" run "$echo" --for 20ms --save-at 20ms "$work/echo.snap" > /dev/null
"$sim" run "$echo" --load "$work/echo.snap" --send 'abc\n'@10ms --expect 'abc\n' --report \
    > "$work/echo.out" 2>&1 || fail "echo: $(cat "$work/echo.out")"
awk '/^simulated_seconds:/ { exit !($2 > 0.0305 && $2 < 0.031) }' "$work/echo.out" ||
    fail "echo: $(grep simulated_seconds "$work/echo.out")"
# A line on its way at the save goes on arriving after the load.
"$sim" run "$echo" --for 20ms --send 'on its way\n'@19ms --save-at 20ms "$work/echo.snap" \
    > "$work/first.out"
[ ! -s "$work/first.out" ] || fail "echoed before the save: $(cat "$work/first.out")"
"$sim" run "$echo" --load "$work/echo.snap" --for 10ms > "$work/second.out"
[ "$(cat "$work/second.out")" = "on its way" ] || fail "after the load: $(cat "$work/second.out")"

# Files that cannot be used: one line each, exit status 1.
"$sim" run "$demo" --for 30s --save-at 30s "$work/half.snap" > /dev/null
cp "$work/half.snap" "$work/version.snap"
printf '\002' | dd of="$work/version.snap" bs=1 seek=8 conv=notrunc 2> /dev/null
head -c 2000 "$work/half.snap" > "$work/truncated.snap"
cp "$work/half.snap" "$work/damaged.snap"
printf 'x' | dd of="$work/damaged.snap" bs=1 seek=1000 conv=notrunc 2> /dev/null
printf 'parts: []\n' > "$work/board.yaml"
while IFS='|' read -r file options reason; do
    # shellcheck disable=SC2086
    if "$sim" run "$demo" --for 1s --load "$work/$file" $options > "$work/out" 2> "$work/err"; then
        fail "$file $options loaded"
    else
        status=$?
    fi
    [ "$status" -eq 1 ] || fail "$file $options: exit status $status"
    [ "$(cat "$work/err")" = "lpc810-sim: --load $work/$file: $reason" ] ||
        fail "$file $options: $(cat "$work/err")"
    [ ! -s "$work/out" ] || fail "$file $options printed: $(cat "$work/out")"
done << EOF
missing.snap||No such file or directory
board.yaml||not a snapshot file
version.snap||format version 2, this lpc810-sim reads version 1
truncated.snap||truncated: 2000 bytes of the $(wc -c < "$work/half.snap") its header promises
damaged.snap||damaged: its check does not match its contents
echo.snap||saved from another image
half.snap|--board $work/board.yaml|saved from a board without a board file, this one has one
half.snap|--serial1 tcp:0|saved from a board with USART0's terminal only, this one has terminals on USART0 and USART1 (--serial1)
EOF

# A scenario that starts from a snapshot beside it, saved from a board with both terminals as a
# scenario's has; its steps start at the save.
"$sim" run "$echo" --for 20ms --serial1 tcp:0 --save-at 20ms "$work/both.snap" > /dev/null 2>&1
cat > "$work/echo.yaml" << EOF
image: $echo
options: {load: both.snap}
timeout: 10ms
steps:
  - send: "abc\n"
  - wait-serial: "abc\n"
EOF
"$sim" test "$work/echo.yaml" --waveforms "$work" > "$work/out" 2>&1 || fail "the scenario: $(cat "$work/out")"
grep -q '^echo: 1 send "abc\\n": passed at 0\.02000' "$work/out" ||
    fail "the scenario: $(cat "$work/out")"
sed 's/both.snap/echo.snap/' "$work/echo.yaml" > "$work/one.yaml"
if "$sim" test "$work/one.yaml" --waveforms "$work" > "$work/out" 2> "$work/err"; then
    fail "a scenario took a snapshot without USART1's terminal"
fi
[ "$(head -1 "$work/err")" = "lpc810-sim: --load $work/echo.snap: saved from a board with USART0's terminal only, this one has terminals on USART0 and USART1 (--serial1)" ] ||
    fail "the scenario: $(cat "$work/err")"

# A save that cannot be written: the run goes on to its end, then exit status 1.
if "$sim" run "$demo" --for 2s --save-at 1s "$work/no-such-dir/a.snap" --report \
    > "$work/out" 2> "$work/err"; then
    fail "an unwritable save passed"
fi
grep -q '^simulated_seconds: 2.000000000$' "$work/out" || fail "the run stopped: $(cat "$work/out")"
[ "$(cat "$work/err")" = "lpc810-sim: --save-at $work/no-such-dir/a.snap: No such file or directory" ] ||
    fail "unwritable: $(cat "$work/err")"
# A save after the run's end is not made, and says so.
"$sim" run "$demo" --for 1s --save-at 2s "$work/late.snap" > /dev/null 2> "$work/err"
[ ! -e "$work/late.snap" ] || fail "saved after the end"
case $(cat "$work/err") in
"lpc810-sim: --save-at $work/late.snap: not saved, the run ended at 1.0000"*" s") ;;
*) fail "late: $(cat "$work/err")" ;;
esac

# Through GDB: the board saved at the second tick and loaded after the third is at the second
# again (registers, memory, the cycle count), and the third tick comes as it came before.
. "$(dirname "$0")/../../gdb/tests/gdb_port.sh"
# lpc810-sim with the options given and --gdb, gdb-multiarch running $work/session.gdb against
# it, what GDB printed in $work/gdb.out; a `serve` ended with Ctrl-C once GDB is done.
debug() {
    : > "$work/sim.err"
    "$sim" "$@" --gdb 0 > "$work/sim.out" 2> "$work/sim.err" &
    pid=$!
    port=$(gdb_port "$work/sim.err")
    [ -n "$port" ] || fail "no GDB server: $(cat "$work/sim.err")"
    timeout 60 gdb-multiarch -nx -batch -ex "set confirm off" -ex "file $demo" \
        -ex "target remote 127.0.0.1:$port" -x "$work/session.gdb" > "$work/gdb.out" 2>&1 || true
    [ "$1" != serve ] || kill -INT "$pid"
    wait "$pid" || true
}
cat > "$work/session.gdb" << EOF
define look
  print mrt_counter
  print \$pc
  monitor cycles
end
break MRT_IRQHandler
continue
continue
monitor save $work/gdb.snap
look
continue
look
monitor load $work/gdb.snap
maintenance flush register-cache
look
continue
look
monitor save $work/no-such-dir/gdb.snap
kill
EOF
debug run "$demo" --for 20s
grep -q "^board saved to $work/gdb.snap at " "$work/gdb.out" || fail "no save: $(cat "$work/gdb.out")"
grep -q "^board loaded from $work/gdb.snap, saved at " "$work/gdb.out" ||
    fail "no load: $(cat "$work/gdb.out")"
grep -q "^cannot save $work/no-such-dir/gdb.snap: No such file or directory$" "$work/gdb.out" ||
    fail "a bad save: $(cat "$work/gdb.out")"
# What GDB printed at the save and after the third tick, then the same after the load.
grep -E '^\$[0-9]+ = |^cycles: ' "$work/gdb.out" | sed 's/^\$[0-9]* = //' > "$work/values"
[ "$(wc -l < "$work/values")" -eq 12 ] || fail "GDB printed: $(cat "$work/gdb.out")"
[ "$(sed -n 1,6p "$work/values")" = "$(sed -n 7,12p "$work/values")" ] ||
    fail "after the load: $(cat "$work/values")"

# The board behind the page starts from the snapshot GDB saved: its PC and tick count.
printf 'print mrt_counter\nprint $pc\ndetach\n' > "$work/session.gdb"
debug serve "$demo" --port 0 --load "$work/gdb.snap"
grep -E '^\$[0-9]+ = ' "$work/gdb.out" | sed 's/^\$[0-9]* = //' > "$work/page-values"
[ "$(cat "$work/page-values")" = "$(sed -n 1,2p "$work/values")" ] ||
    fail "the page's board: $(cat "$work/page-values") for $(sed -n 1,2p "$work/values")"
if "$sim" serve "$demo" --port 0 --load "$work/echo.snap" > "$work/out" 2> "$work/err"; then
    fail "serve took another image's snapshot"
fi
[ "$(cat "$work/err")" = "lpc810-sim: --load $work/echo.snap: saved from another image" ] ||
    fail "serve: $(cat "$work/err")"
