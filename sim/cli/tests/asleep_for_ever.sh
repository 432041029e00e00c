#!/bin/sh
# A core that sleeps with nothing left to wake it ends the run with status 2 and the time it fell
# asleep, whatever the run's length, the serial line, the debugger, the translator or
# fast-forward. Where something from outside could still wake it, the run goes on.
# Usage: asleep_for_ever.sh LPC810-SIM FIRMWARE-DIR SCRATCH-DIR
set -eu
. "$(dirname "$0")/../../gdb/tests/gdb_port.sh"
sim=$1 images=$2 work=$3/asleep-for-ever
rm -rf "$work"
mkdir -p "$work"
failed=0
fail() {
    echo "FAIL: $*"
    sed 's/^/    /' "$work/err"
    failed=1
}

# An open pipe on stdin: the stdio line may still receive.
mkfifo "$work/fifo"
exec 3<>"$work/fifo"

# run NAME ARGS...: the command's status in $status, its stderr in $work/err. A name beginning
# "gdb" serves GDB: gdb-multiarch continues the chip in batch mode and then leaves.
run() {
    name=$1
    shift
    case $name in
    gdb*)
        : >"$work/err" # emptied before the server starts, for the wait below to read
        timeout 10 "$sim" run "$@" --gdb 0 >"$work/out" 2>"$work/err" </dev/null &
        pid=$!
        port=$(gdb_port "$work/err")
        timeout 60 gdb-multiarch -nx -batch -ex "set confirm off" -ex "file $1" \
            -ex "target remote 127.0.0.1:$port" -ex continue >"$work/gdb" 2>&1 || true
        status=0
        wait "$pid" || status=$?
        ;;
    stdin-open*)
        status=0
        timeout 10 "$sim" run "$@" >"$work/out" 2>"$work/err" <&3 || status=$?
        ;;
    *)
        status=0
        timeout 10 "$sim" run "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
        ;;
    esac
}

# Ways of running, NAME|ARGS, and those with a serial line whose other end may still send.
ways="for 100ms|--for 100ms
for 101ms|--for 101ms
for 5s|--for 5s
no translator|--no-jit
no fast-forward|--no-fast-forward
neither|--no-jit --no-fast-forward
gdb|
gdb for 100ms|--for 100ms"
lines="pty|--serial pty
tcp|--serial tcp:0
tcp, interpreted, stepped|--serial tcp:0 --no-jit --no-fast-forward
stdin-open|--for 5s
second line|--serial1 pty
gdb tcp|--serial tcp:0"

# same WAYS IMAGE REFERENCE-ARGS...: each way of running stops as the reference does, with the
# same line. The reference's line is left in $line, its stdout in $work/reference.out.
same() {
    table=$1 image=$2
    shift 2
    run reference "$image" "$@"
    cp "$work/out" "$work/reference.out"
    line=$(grep 'firmware stopped: asleep for ever at' "$work/err" || true)
    [ "$status" = 2 ] && [ -n "$line" ] || fail "reference: status $status"
    while IFS='|' read -r name args; do
        # shellcheck disable=SC2086
        run "$name" "$image" "$@" $args
        got=$(grep 'firmware stopped' "$work/err" || true)
        [ "$status" = 2 ] && [ "$got" = "$line" ] ||
            fail "$name ($args): status $status, '$got' instead of '$line'"
        case $name in
        gdb*) grep -q '^firmware stopped: asleep for ever$' "$work/gdb" ||
            fail "$name ($args): GDB was not told: $(cat "$work/gdb")" ;;
        esac
    done <<EOF
$table
EOF
}

# goes_on WAY IMAGE ARGS...: the run lasts its --for and ends well.
goes_on() {
    run "$@"
    [ "$status" = 0 ] && ! grep -q 'firmware stopped' "$work/err" ||
        fail "$1: status $status, expected the run to go on to its end"
}

# Asleep for ever from its first sleep: the core was active until then and for no time after.
nothing=$images/test-print-then-sleep.elf
same "$ways
$lines" "$nothing" --report
at=$(echo "$line" | sed -n 's/.*asleep for ever at \([0-9.]*\) s$/\1/p')
report=$work/reference.out
grep -q "^active_seconds: $at$" "$report" && grep -q "^simulated_seconds: $at$" "$report" ||
    fail "asleep at $at, but the report says $(grep -E '^(active|simulated)_' "$report")"
same "$ways" "$nothing" --drive PIO0_1=0@1s # a pin nothing listens to

# The receive interrupt wakes it for each character: once the last sent one is echoed, nothing
# could wake it but a serial line's other end.
echoing=$images/test-sleep-until-received.elf
same "$ways" "$echoing" --send 'x'@50ms
case $line in
*"at 0.050"*" s") ;;
*) fail "not asleep for ever just after the echo at 50 ms: $line" ;;
esac
goes_on pty "$echoing" --serial pty --for 300ms
goes_on tcp "$echoing" --serial tcp:0 --for 300ms
goes_on stdin-open "$echoing" --for 300ms
goes_on "gdb tcp" "$echoing" --serial tcp:0 --for 300ms
goes_on "RESET pin to come" "$nothing" --drive PIO0_5=0@1s --for 500ms

# The comparator's edge interrupt: a voltage series still to come on its input keeps the first
# sleep going (0 V from 10 to 50 ms, so that no crossing is in sight yet); once the comparator
# is powered down, the rest of the series cannot wake the core. PIO0_1 starts high: low at
# reset it would start the boot ROM's ISP loader.
printf '0,3.3\n0.01,0\n0.05,0\n0.15,3.3\n0.2,0\n0.3,3.3\n1,0\n' > "$work/triangle.csv"
comparing=$images/test-acmp-wake.elf
same "$ways" "$comparing" --drive "PIO0_1=$work/triangle.csv"
case $line in
*"at 0.098"*" s") ;; # the rise crosses 15/31 of 3.3 V at 98.4 ms
*) fail "not asleep for ever just after the comparator's edge: $line" ;;
esac

exec 3>&-
exit $failed
