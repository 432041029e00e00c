#!/bin/sh
# The flash-settings example twice over one --flash file: the boot count and the setting kept
# across runs, the flash file the same every way the simulator runs, the save's time (a page
# erase of 100 ms and a write of 1 ms), and the errors of a bad flash file.
# Usage: flash_settings.sh SIMULATOR IMAGE SCRATCH-DIR
set -eu
sim=$1 image=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
fail() { echo "$*" >&2; exit 1; }
# Runs the image over flash file $1 sending digit $2 at 0.2 s, its output in $work/out.
run() {
    flash=$1 digit=$2
    shift 2
    "$sim" run "$image" --flash "$flash" --for 0.5s --send "$digit@0.2s" "$@" > "$work/out" 2>&1 ||
        fail "run failed: $(cat "$work/out")"
}
expect() { [ "$(cat "$work/out")" = "$1" ] || fail "printed: $(cat "$work/out")"; }

run "$work/flash" 7
expect "boot 1, setting 5
setting 7 saved"
[ "$(wc -c < "$work/flash")" -eq 4096 ] || fail "the flash file is not the chip's 4096 bytes"
cp "$work/flash" "$work/after-first"
run "$work/flash" 8
expect "boot 2, setting 7
setting 8 saved"
cp "$work/flash" "$work/after-second"

for way in --no-jit --no-fast-forward "--no-jit --no-fast-forward"; do
    cp "$work/after-first" "$work/again"
    # shellcheck disable=SC2086
    run "$work/again" 8 $way
    expect "boot 2, setting 7
setting 8 saved"
    cmp -s "$work/again" "$work/after-second" || fail "the flash differs with $way"
done

# The digit arrives at 0.2 s plus its 10 bits at 115200 baud; the save erases the page (100 ms)
# and writes it (1 ms) before the line goes out.
cp "$work/after-first" "$work/timed"
"$sim" run "$image" --flash "$work/timed" --for 1s --send '3@0.2s' --expect 'setting 3 saved' \
    --report > "$work/out" 2>&1 || fail "no save: $(cat "$work/out")"
awk '/^simulated_seconds:/ { exit !($2 > 0.3011 && $2 < 0.3030) }' "$work/out" ||
    fail "saved at the wrong time: $(grep simulated_seconds "$work/out")"

# A scenario's --flash as run's: the count goes on in the runs' flash file.
cp "$work/after-second" "$work/scenario-flash"
cat > "$work/kept.yaml" << EOF
image: $image
options: {flash: $work/scenario-flash, send: "6@0.2s"}
steps:
  - wait-serial: "boot 3, setting 8\n"
    timeout: 0.15s
  - wait-serial: "setting 6 saved\n"
    timeout: 0.5s
EOF
sed 's/boot 3, setting 8/boot 4, setting 6/; s/6@0.2s/2@0.2s/; s/setting 6 saved/setting 2 saved/' \
    "$work/kept.yaml" > "$work/next.yaml"
# Two scenarios over one flash file: one after the other with -j 1, the count going on; at once
# each would write it at its own times, and they are refused before either starts.
"$sim" test -j 1 --waveforms "$work" "$work/kept.yaml" "$work/next.yaml" > "$work/out" 2>&1 ||
    fail "the scenarios failed: $(cat "$work/out")"
cp "$work/scenario-flash" "$work/after-scenarios"
status=0
"$sim" test -j 2 --waveforms "$work" "$work/kept.yaml" "$work/next.yaml" > "$work/out" 2>&1 ||
    status=$?
if [ $status -ne 1 ] ||
    ! grep -q "next.yaml: --flash .*kept.yaml keeps its flash there too" "$work/out"; then
    fail "two scenarios at once over one flash file: exit $status, $(cat "$work/out")"
fi
cmp -s "$work/scenario-flash" "$work/after-scenarios" || fail "a refused scenario wrote the flash"
run "$work/scenario-flash" 1
expect "boot 5, setting 2
setting 1 saved"

head -c 100 /dev/zero > "$work/short"
# A flash file that cannot be used stops the test before the scenario starts, with run's reason.
sed "s|$work/scenario-flash|$work/short|" "$work/kept.yaml" > "$work/short.yaml"
status=0
"$sim" test --waveforms "$work" "$work/short.yaml" > "$work/out" 2>&1 || status=$?
[ $status -eq 1 ] || fail "a scenario's flash file of 100 bytes was taken: $(cat "$work/out")"
grep -q "^lpc810-sim: --flash $work/short: not a flash file (100 bytes" "$work/out" ||
    fail "no reason given: $(cat "$work/out")"
if "$sim" run "$image" --flash "$work/short" --for 0.1s > "$work/out" 2>&1; then
    fail "a flash file of 100 bytes was taken"
fi
grep -q "not a flash file (100 bytes" "$work/out" || fail "no reason given: $(cat "$work/out")"
if "$sim" run "$image" --flash "$work/no/such/dir/flash" --for 0.1s > "$work/out" 2>&1; then
    fail "a flash file that cannot be made was taken"
fi
grep -q "cannot write the flash file" "$work/out" || fail "no reason given: $(cat "$work/out")"
echo ok
