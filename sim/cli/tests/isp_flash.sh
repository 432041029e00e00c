#!/bin/sh
# The ISP loader with Debian's lpc21isp on the simulator's pseudo-terminal: it writes an image,
# verifies it and starts it, the image's output comes back on the line, the --flash file holds
# the image with the checksum lpc21isp wrote; then `make flash PORT=` does the same with the
# demo image. The chip enters ISP with PIO0_1 held low from power-on.
# Usage: isp_flash.sh SIMULATOR FIRMWARE-DIR SOURCE-DIR BUILD-DIR SCRATCH-DIR
set -eu
. "$(dirname "$0")/serial_where.sh"
sim=$1 images=$2 source=$3 build=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
fail() { echo "$*" >&2; exit 1; }
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; true' EXIT

# Starts the simulator in ISP on a fresh flash file $1 (from image $2); sets $pid and $pty.
isp() {
    rm -f "$1"
    "$sim" run "$2" --flash "$1" --drive PIO0_1=0@0s --serial pty --for 60s \
        2> "$work/sim.err" > /dev/null &
    pid=$!
    pty=$(serial_where "$work/sim.err")
    [ -n "$pty" ] || fail "no serial line announced: $(cat "$work/sim.err")"
}
stop() { kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""; }
# Flash file $1 holds binary $2 from byte 32 on, and words 0-7 sum to zero.
holds() {
    size=$(wc -c < "$2")
    cmp -s "$2" "$1" -i 32 -n $((size - 32)) || fail "the flash file does not hold $2"
    python3 - "$1" <<'PY' || fail "no valid checksum in the flash file"
import struct, sys
words = struct.unpack("<8I", open(sys.argv[1], "rb").read(32))
sys.exit(sum(words) & 0xFFFFFFFF)
PY
}

isp "$work/flash" "$images/echo.elf"
timeout 60 lpc21isp -verify -bin "$images/blink.bin" "$pty" 115200 12000 > "$work/lpc21isp.out" 2>&1 ||
    fail "lpc21isp failed: $(cat "$work/lpc21isp.out")"
grep -q "Read part ID: LPC810M021FN8" "$work/lpc21isp.out" || fail "part ID: $(cat "$work/lpc21isp.out")"
grep -q "Download Finished and Verified correct" "$work/lpc21isp.out" ||
    fail "not verified: $(cat "$work/lpc21isp.out")"
# blink counts on the line once it runs.
got=$(timeout 5 socat -u "$pty,raw,echo=0" - 2>/dev/null | head -c 4 | tr '\n' ' ') || true
echo "$got" | grep -qE '^[0-9]+ [0-9]' || fail "the image does not run: '$got'"
stop
holds "$work/flash" "$images/blink.bin"

isp "$work/flash2" "$images/echo.elf"
make -s -C "$source" flash PORT="$pty" BUILD="$build" > "$work/make.out" 2>&1 ||
    fail "make flash failed: $(cat "$work/make.out")"
grep -q "Download Finished" "$work/make.out" || fail "make flash: $(cat "$work/make.out")"
# The command as it ran, the hex made from the ELF.
grep -q "^lpc21isp -hex [^ ]*/flash.hex $pty 115200 12000$" "$work/make.out" ||
    fail "make flash showed: $(head -3 "$work/make.out")"
stop
arm-none-eabi-objcopy -O binary "$images/section-table.elf" "$work/demo.bin"
holds "$work/flash2" "$work/demo.bin"

# An ELF named by IMAGE is enough: no .hex beside it.
cp "$images/blink.elf" "$work/alone.elf"
isp "$work/flash3" "$images/echo.elf"
make -s -C "$source" flash PORT="$pty" BUILD="$build" IMAGE="$work/alone.elf" > "$work/make3.out" 2>&1 ||
    fail "make flash IMAGE=alone.elf failed: $(cat "$work/make3.out")"
stop
holds "$work/flash3" "$images/blink.bin"

# A port that is not there: one line that says so, not lpc21isp's.
if make -s -C "$source" flash PORT="$work/no-such-port" BUILD="$build" > "$work/noport.out" 2>&1; then
    fail "make flash without a port succeeded"
fi
grep -q "^make flash: no serial port $work/no-such-port" "$work/noport.out" ||
    fail "no port: $(cat "$work/noport.out")"
echo ok
