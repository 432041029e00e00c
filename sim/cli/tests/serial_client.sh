#!/bin/sh
# The echo example with a real client on the simulator's pseudo-terminal or TCP socket: socat
# sends a line and must get it back.
# Usage: serial_client.sh SIMULATOR ECHO.elf pty|tcp SCRATCH-DIR
set -eu
sim=$1 image=$2 mode=$3 work=$4
case $mode in
    pty) serial=pty ;;
    tcp) serial=tcp:0 ;;
    *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
err=$work/serial-$mode.err
: > "$err"
"$sim" run "$image" --serial "$serial" --for 4s 2> "$err" &
pid=$!
where=""
for _ in $(seq 50); do
    where=$(sed -n 's/^lpc810-sim: serial line on //p' "$err")
    [ -n "$where" ] && break
    sleep 0.1
done
[ -n "$where" ] || { kill "$pid"; echo "no serial line announced:" >&2; cat "$err" >&2; exit 1; }
case $mode in
    pty) address="$where,raw,echo=0" ;;
    tcp) address="TCP:$where" ;;
esac
# socat keeps the line open a second after its input ends, for the echo to come back.
got=$( (printf 'abc\n'; sleep 1) | timeout 10 socat -t 1 - "$address")
wait "$pid"
if [ "$got" != "abc" ]; then
    echo "sent abc, got '$got'; the simulator said:" >&2
    cat "$err" >&2
    exit 1
fi
