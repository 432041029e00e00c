#!/bin/sh
# Ctrl-C, a TERM from a supervisor and a HUP from a closed terminal each end an open-ended run
# cleanly: exit status 0, the report with exit_reason "interrupted", the output up to there.
# The same while --gdb waits for a debugger.
# Usage: signals.sh LPC810-SIM IMAGE.elf SCRATCH-DIR
set -eu
sim=$1 image=$2 work=$3
mkdir -p "$work"
failed=0
# Starts the run, waits for PATTERN in FILE (its stdout or stderr), then sends the signal.
end_with() {
    signal=$1 pattern=$2 file=$3
    shift 3
    # Emptied here, not only by the child's redirections: the wait below must not find the last
    # run's output before the child has opened the files.
    : >"$work/out"
    : >"$work/err"
    "$sim" run "$image" --report "$@" >"$work/out" 2>"$work/err" </dev/null &
    pid=$!
    for _ in $(seq 100); do
        grep -q "$pattern" "$work/$file" 2>/dev/null && break
        sleep 0.05
    done
    kill -s "$signal" "$pid"
    status=0
    wait "$pid" || status=$?
    if [ "$status" -ne 0 ] || ! grep -q "^exit_reason: interrupted$" "$work/out" ||
        ! grep -q "$pattern" "$work/$file"; then
        echo "SIG$signal $*: exit status $status" >&2
        cat "$work/out" "$work/err" >&2
        failed=1
    fi
}
for signal in INT TERM HUP; do
    end_with "$signal" "^Hello, LPC810!$" out
done
end_with INT "GDB server on" err --gdb 0

# A reader that goes away: output that cannot be written, exit status 1 and why, not a death
# by SIGPIPE, also in a run with no end of its own.
{
    status=0
    "$sim" run "$image" 2>"$work/err" </dev/null || status=$?
    echo "$status" >"$work/status"
} | head -c 1 >/dev/null
if [ "$(cat "$work/status")" != 1 ] ||
    ! grep -q "^lpc810-sim: cannot write the output: Broken pipe$" "$work/err"; then
    echo "stdout closed: exit status $(cat "$work/status")" >&2
    cat "$work/err" >&2
    failed=1
fi
exit $failed
