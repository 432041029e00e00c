#!/bin/sh
# One debugging session as a user has it: lpc810-sim serves the image over --gdb, Debian's
# gdb-multiarch runs SCRIPT against it in batch mode, and every line of EXPECT must hold for what
# GDB printed:
#   REGEX            some line matches the extended regular expression
#   absent: REGEX    no line matches
#   same: REGEX      at least two lines match, and they are identical
#   delta: NAME N    the last two "NAME: <number>" lines differ by N
#   sim: REGEX       some line that lpc810-sim printed (serial output, its report) matches
#   sim lines: N REGEX  exactly N lines that lpc810-sim printed match
#   stderr: REGEX    some line that lpc810-sim wrote to stderr matches
#   status: N        lpc810-sim ended with exit status N
# Usage: gdb_session.sh LPC810-SIM IMAGE.elf SCRIPT.gdb EXPECT [RUN OPTIONS...]
# GDB_INIT=FILE: commands sourced before the connection (as a user's -x FILE).
# GDB_TARGET=extended-remote: connect with target extended-remote (default: remote).
# SERVE=1: against lpc810-sim serve --gdb, the board behind the page, which Ctrl-C ends once GDB
# is done.
set -eu
. "$(dirname "$0")/gdb_port.sh"
sim=$1 image=$2 script=$3 expect=$4
shift 4
work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The files exist before the server's own redirection opens them: the port loop reads at once.
: >"$work/sim.out"
: >"$work/sim.err"
if [ -n "${SERVE:-}" ]; then
    "$sim" serve "$image" --gdb 0 --port 0 "$@" >"$work/sim.out" 2>"$work/sim.err" &
else
    "$sim" run "$image" --gdb 0 --for 20s --report "$@" >"$work/sim.out" 2>"$work/sim.err" &
fi
pid=$!
port=$(gdb_port "$work/sim.err")
[ -n "$port" ] || { echo "no GDB server line:"; cat "$work/sim.err"; exit 1; }

timeout 60 gdb-multiarch -nx -batch -ex "set confirm off" -ex "set pagination off" \
    ${GDB_INIT:+-x "$GDB_INIT"} -ex "file $image" -ex "target ${GDB_TARGET:-remote} 127.0.0.1:$port" -x "$script" \
    >"$work/gdb.out" 2>&1 || true
[ -n "${SERVE:-}" ] && kill -INT "$pid"
timeout 30 sh -c "while kill -0 $pid 2>/dev/null; do sleep 0.1; done" || true
status=running
if ! kill -0 "$pid" 2>/dev/null; then
    status=0
    wait "$pid" || status=$?
    pid=
fi

failed=0
while IFS= read -r check; do
    case "$check" in
    "" | "#"*) continue ;;
    "same: "*)
        pattern=${check#same: }
        lines=$(grep -E -- "$pattern" "$work/gdb.out" || true)
        count=$(printf '%s\n' "$lines" | grep -c . || true)
        distinct=$(printf '%s\n' "$lines" | sort -u | grep -c . || true)
        if [ "$count" -lt 2 ] || [ "$distinct" -ne 1 ]; then
            echo "not the same twice: $pattern"
            failed=1
        fi
        ;;
    "absent: "*)
        if grep -E -q -- "${check#absent: }" "$work/gdb.out"; then
            echo "a line matches: ${check#absent: }"
            failed=1
        fi
        ;;
    "delta: "*)
        set -- ${check#delta: }
        got=$(sed -n "s/^$1: \([0-9][0-9]*\)$/\1/p" "$work/gdb.out" | tail -2 |
            awk 'NR == 1 { a = $1 } NR == 2 { print $1 - a }')
        if [ "$got" != "$2" ]; then
            echo "$1 went up by ${got:-nothing}, not $2"
            failed=1
        fi
        ;;
    "status: "*)
        if [ "$status" != "${check#status: }" ]; then
            echo "lpc810-sim exit status $status, not ${check#status: }"
            failed=1
        fi
        ;;
    "sim lines: "*)
        rest=${check#sim lines: }
        count=$(grep -E -c -- "${rest#* }" "$work/sim.out" || true)
        if [ "$count" != "${rest%% *}" ]; then
            echo "lpc810-sim printed $count lines that match ${rest#* }, not ${rest%% *}"
            failed=1
        fi
        ;;
    "sim: "*)
        if ! grep -E -q -- "${check#sim: }" "$work/sim.out"; then
            echo "lpc810-sim printed no line that matches: ${check#sim: }"
            failed=1
        fi
        ;;
    "stderr: "*)
        if ! grep -E -q -- "${check#stderr: }" "$work/sim.err"; then
            echo "lpc810-sim wrote no line to stderr that matches: ${check#stderr: }"
            failed=1
        fi
        ;;
    *)
        if ! grep -E -q -- "$check" "$work/gdb.out"; then
            echo "no line matches: $check"
            failed=1
        fi
        ;;
    esac
done <"$expect"

if [ "$failed" -ne 0 ]; then
    echo "---- gdb ----"
    cat "$work/gdb.out"
    echo "---- lpc810-sim ----"
    cat "$work/sim.out" "$work/sim.err"
    exit 1
fi
