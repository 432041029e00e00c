#!/bin/sh
# GDB's load writes through the chip's flash path: with --flash FILE the loaded image lands in
# the file (checksum included), and the next run starts it from there whatever image is named.
# Usage: load_flash_file.sh LPC810-SIM SERVED.elf LOADED.elf SCRATCH-DIR
set -eu
sim=$1 served=$2 loaded=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
fail() { echo "$*" >&2; exit 1; }
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; true' EXIT

: > "$work/sim.err"
"$sim" run "$served" --gdb 0 --flash "$work/flash" --for 1s > "$work/sim.out" 2> "$work/sim.err" &
pid=$!
port=
for _ in $(seq 1 100); do
    port=$(sed -n 's/.*127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$work/sim.err")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || fail "no GDB server line: $(cat "$work/sim.err")"
timeout 60 gdb-multiarch -nx -batch -ex "set confirm off" -ex "file $loaded" \
    -ex "target remote 127.0.0.1:$port" -ex load -ex detach > "$work/gdb.out" 2>&1 ||
    fail "gdb: $(cat "$work/gdb.out")"
wait "$pid" || true
pid=

arm-none-eabi-objcopy -O binary "$loaded" "$work/loaded.bin"
size=$(wc -c < "$work/loaded.bin")
cmp -s "$work/loaded.bin" "$work/flash" -i 32 -n $((size - 32)) || fail "the file does not hold the load"
# The image named is the served one; the flash file's (the loaded one) runs.
"$sim" run "$served" --flash "$work/flash" --for 0.5s > "$work/second.out" 2>&1 || true
"$sim" run "$loaded" --for 0.5s > "$work/direct.out" 2>&1 || true
cmp -s "$work/second.out" "$work/direct.out" ||
    fail "the run from the file printed: $(cat "$work/second.out"); the loaded image alone: $(cat "$work/direct.out")"
echo ok
