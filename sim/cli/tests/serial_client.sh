#!/bin/sh
# The echo example with a real client on the simulator's pseudo-terminal or TCP socket: socat
# sends a line and must get it back.
# Usage: serial_client.sh SIMULATOR ECHO.elf pty|tcp SCRATCH-DIR
set -eu
. "$(dirname "$0")/serial_where.sh"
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
where=$(serial_where "$err")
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
