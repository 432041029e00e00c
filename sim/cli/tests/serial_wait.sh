#!/bin/sh
# --serial tcp:PORT,wait with socat: the run starts once a client is connected, so a client that
# comes late still gets the greeting; a second client meanwhile is told the line is taken.
# Usage: serial_wait.sh SIMULATOR DEMO.elf SCRATCH-DIR
set -eu
. "$(dirname "$0")/serial_where.sh"
sim=$1 image=$2 work=$3
mkdir -p "$work"
err=$work/wait.err
: > "$err"
"$sim" run "$image" --serial tcp:0,wait --for 1100ms 2> "$err" &
pid=$!
where=$(serial_where "$err")
[ -n "$where" ] || { kill "$pid"; echo "no serial line announced:" >&2; cat "$err" >&2; exit 1; }
# Later than the run would take without waiting.
sleep 1.5
timeout 10 socat -u "TCP:$where" - > "$work/first" &
first=$!
sleep 0.3
second=$(timeout 5 socat -u "TCP:$where" - || true)
wait "$first" || true
status=0
wait "$pid" || status=$?
failed=0
if ! grep -q "^Hello, LPC810!" "$work/first"; then
    echo "the first client got '$(cat "$work/first")'" >&2
    failed=1
fi
taken=$(printf 'lpc810-sim: the serial line %s is taken by another client\r' "$where")
if [ "$second" != "$taken" ]; then
    echo "the second client got '$second'" >&2
    failed=1
fi
if [ "$status" -ne 0 ] || ! grep -q "^lpc810-sim: the run starts once a client is on the serial line$" "$err"; then
    echo "exit status $status; the simulator said:" >&2
    cat "$err" >&2
    failed=1
fi
exit $failed
