#!/bin/sh
# Semihosting as a user runs it: the console on stdout and stderr, the clocks, the features file,
# the command line, and the firmware's exit status as the run's, the same every way the core
# runs; through GDB, which stops at a breakpoint with it on and sees the process exit with the
# status.
# Usage: semihosting.sh LPC810-SIM FIRMWARE-DIR SCRATCH-DIR
set -u
. "$(dirname "$0")/../../gdb/tests/gdb_port.sh"
sim=$1 image=$2/test-semihosting.elf work=$3/semihosting
rm -rf "$work" && mkdir -p "$work"
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

expected_out="Hello from semihosting
a buffer to stdout
clock 1 cs, elapsed 15004 us
features 3, time 0
command line: app 7"
# Command line|exit status, and the ways of running. A status is cut to 8 bits, but one that is
# not 0 never becomes 0.
for c in "app 7|7" "app 0|0" "app plain|0" "app fail|1" "app 263|7" "app 256|1"; do
    line=${c%|*} want=${c#*|}
    for way in "" --no-jit --no-fast-forward "--no-jit --no-fast-forward"; do
        # shellcheck disable=SC2086
        timeout 10 "$sim" run "$image" --semihosting --semihosting-cmdline "$line" $way \
            --for 1s >"$work/out" 2>"$work/err"
        status=$?
        [ "$status" = "$want" ] || fail "'$line' $way: exit $status, expected $want"
        printf '%s\n' "$expected_out" | sed "s/app 7/$line/" | diff -u - "$work/out" ||
            fail "'$line' $way: stdout"
        [ "$(cat "$work/err")" = "a line to stderr" ] || fail "'$line' $way: stderr"
    done
done

# Without the option BKPT faults, as on a board without a debugger.
timeout 10 "$sim" run "$image" --for 1s >"$work/out" 2>"$work/err"
status=$?
[ $status = 2 ] && grep -q "firmware stopped: loop in HardFault_Handler" "$work/err" ||
    fail "without --semihosting: exit $status"

# GDB: a breakpoint on the way, then the exit.
: >"$work/err"
timeout 20 "$sim" run "$image" --semihosting --semihosting-cmdline "app 5" --gdb 0 \
    >"$work/out" 2>"$work/err" </dev/null &
pid=$!
port=$(gdb_port "$work/err")
timeout 60 gdb-multiarch -nx -batch -ex "set confirm off" -ex "file $image" \
    -ex "target remote 127.0.0.1:$port" -ex "break endsWith" -ex continue \
    -ex "print (char *)s" -ex "delete" -ex continue >"$work/gdb" 2>&1
status=0
wait "$pid" || status=$?
grep -q 'Breakpoint 1, .*endsWith' "$work/gdb" || fail "GDB did not stop at the breakpoint"
grep -q '= .*"app 5"' "$work/gdb" || fail "GDB did not read the command line"
grep -q 'exited with code 05' "$work/gdb" || fail "GDB did not see the exit"
[ $status = 5 ] || fail "under GDB: exit $status, expected 5"
grep -q "^command line: app 5$" "$work/out" || fail "under GDB: stdout"
[ $failed = 0 ] || { cat "$work/gdb"; }
exit $failed
