#!/bin/sh
# A run of the interrupt-driven echo with live input on its serial line (a pipe that writes at
# wall-clock moments, and socat on the TCP line), recorded with --record and replayed with
# --replay: every way the core runs, twice each, and under gdb-multiarch twice, the replay
# prints what the recorded run printed, with the same instructions and cycles; a run the
# firmware stopped replays to the same stop. Journals that are damaged or for another board are
# refused in one line with exit status 1.
# Usage: record_replay.sh SIMULATOR IMAGES-DIR SCRATCH-DIR
set -eu
. "$(dirname "$0")/../../cli/tests/serial_where.sh"
sim=$1 images=$2 work=$3
. "$(dirname "$0")/../../gdb/tests/gdb_port.sh"
image=$images/echo-irq.elf
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() {
    echo "$*" >&2
    exit 1
}
# The report without the lines a replay may differ in: host time, and why the run ended.
same() {
    grep -v '^wall_seconds:\|^exit_reason:' "$1" >"$1.cmp"
    grep -v '^wall_seconds:\|^exit_reason:' "$2" >"$2.cmp"
    diff "$1.cmp" "$2.cmp" >&2 || fail "$2 differs from $1"
}

# stdin a pipe that has not ended: simulated time keeps to wall-clock time, each line comes in
# when it is written.
(sleep 0.3; printf 'hello\n'; sleep 0.4; printf 'world\n'; sleep 0.3) |
    "$sim" run "$image" --for 1.5s --report --record live.journal >live.out
[ "$(head -2 live.out)" = "$(printf 'hello\nworld')" ] || fail "the live run echoed: $(cat live.out)"
[ "$(grep -c '^input .* serial 0 ' live.journal)" -ge 2 ] || fail "not recorded: $(cat live.journal)"

# The last way steps the core one instruction at a time, as traces and profiles do.
for way in "" "--no-jit" "--no-fast-forward" "--no-jit --no-fast-forward" "--profile replay.profile"; do
    for round in 1 2; do
        # What comes on stdin now is not the run's: it is not read.
        # shellcheck disable=SC2086
        printf 'noise\n' | "$sim" run "$image" --replay live.journal --report $way \
            >replay.out 2>replay.err || fail "replay $way #$round: status $?: $(cat replay.err)"
        same live.out replay.out
        grep -q '^exit_reason: end of the journal$' replay.out || fail "$(cat replay.out)"
        grep -q '^lpc810-sim: replaying live.journal: ' replay.err || fail "$(cat replay.err)"
    done
done

# A run the firmware ends (asleep for ever, once stdin has ended) replays to the same stop, with
# the same report and exit status; one that --expect ended, to the same cycle.
stops() {
    status=0
    "$@" >stop.out 2>stop.err || status=$?
    [ "$status" = 2 ] || fail "$*: status $status: $(cat stop.err)"
    grep -q '^exit_reason: asleep for ever$' stop.out || fail "$*: $(cat stop.out)"
}
sleeper=$images/test-sleep-until-received.elf
(sleep 0.2; printf 'z') | stops "$sim" run "$sleeper" --report --record stop.journal
mv stop.out stopped.out
for way in "" "--no-jit --no-fast-forward"; do
    # shellcheck disable=SC2086
    stops "$sim" run "$sleeper" --replay stop.journal --report $way
    same stopped.out stop.out
done
(sleep 0.2; printf 'hello\n'; sleep 0.2; printf 'world\n'; sleep 1) |
    "$sim" run "$image" --expect world --report --record expect.journal >expect.out
"$sim" run "$image" --replay expect.journal --report >expect-replay.out 2>/dev/null
grep '^instructions:\|^cycles:' expect.out >expect.cmp
grep '^instructions:\|^cycles:' expect-replay.out | diff expect.cmp - >&2 || fail "--expect's run"

# A replay recorded again is the same journal.
"$sim" run "$image" --replay live.journal --record again.journal >/dev/null 2>&1
cmp live.journal again.journal >&2 || fail "the replay's journal differs"

# socat on the TCP line, then the replay on stdout.
: >tcp.err
"$sim" run "$image" --serial tcp:0 --for 2s --report --record tcp.journal >tcp.out 2>tcp.err &
pid=$!
where=$(serial_where tcp.err)
[ -n "$where" ] || { kill "$pid"; fail "no serial line: $(cat tcp.err)"; }
got=$( (printf 'ab'; sleep 0.2; printf 'c\n'; sleep 0.5) | timeout 10 socat -t 1 - "TCP:$where")
wait "$pid"
[ "$got" = "abc" ] || fail "socat got '$got'"
"$sim" run "$image" --replay tcp.journal --report --no-jit >tcp-replay.out 2>/dev/null
[ "$(head -1 tcp-replay.out)" = "abc" ] || fail "the TCP run replayed: $(cat tcp-replay.out)"
# The live run's report came after what went to the socket; the replay's after the echo.
tail -n +2 tcp-replay.out >tcp-replay.report
same tcp.out tcp-replay.report

# Under the debugger: a breakpoint in the receive interrupt is hit at the same cycle each time,
# and the run goes on to the recorded end.
debug() {
    : >gdb.err
    "$sim" run "$image" --replay live.journal --gdb 0 --report >"gdb$1.sim" 2>gdb.err &
    pid=$!
    port=$(gdb_port gdb.err)
    [ -n "$port" ] || { kill "$pid"; fail "no GDB server: $(cat gdb.err)"; }
    timeout 60 gdb-multiarch -nx -batch -ex "set confirm off" -ex "file $image" \
        -ex "target remote 127.0.0.1:$port" -ex "break UART0_IRQHandler" -ex continue \
        -ex "monitor cycles" -ex continue -ex "monitor cycles" -ex delete -ex continue \
        >"gdb$1.out" 2>&1 || true
    wait "$pid" || fail "the debugged replay: status $?: $(cat gdb.err)"
    grep '^cycles: ' "gdb$1.out" >"gdb$1.cycles"
    [ "$(wc -l <"gdb$1.cycles")" = 2 ] || fail "no stops at the breakpoint: $(cat "gdb$1.out")"
    same live.out "gdb$1.sim"
}
debug 1
debug 2
cmp gdb1.cycles gdb2.cycles >&2 || fail "the breakpoint's cycles differ"

# Refused, one line each, exit status 1.
refused() {
    expected=$1
    shift
    status=0
    "$sim" run "$@" >/dev/null 2>refused.err </dev/null || status=$?
    [ "$status" = 1 ] || fail "$*: status $status: $(cat refused.err)"
    [ "$(wc -l <refused.err)" = 1 ] || fail "$*: not one line: $(cat refused.err)"
    grep -q -- "$expected" refused.err || fail "$*: $(cat refused.err)"
}
sed 's/hello/hellp/' live.journal >damaged.journal
head -c 200 live.journal >short.journal
sed 's/^option 115200$/option 9600/' live.journal >edited.journal
refused "damaged (its check" "$image" --replay damaged.journal
refused "cut short" "$image" --replay short.journal
refused "damaged" "$image" --replay edited.journal
refused "recorded from another image" "$images/blink.elf" --replay live.journal
refused "leave out --baud" "$image" --replay live.journal --baud 9600
refused "recorded without a terminal on USART1" "$image" --replay live.journal --serial1 pty
refused "cannot read the journal" "$image" --replay missing.journal
refused "record with --gdb" "$image" --record x.journal --gdb 0
refused "no-such-dir/x.journal" "$image" --for 1ms --record no-such-dir/x.journal
