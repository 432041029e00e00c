#!/bin/sh
# Runs every scenario of scenarios/ as a user would, every way the simulator runs, and compares
# the output and exit status with NAME.out; then all of them at once in parallel, and the JUnit
# file against its schema.
# scenarios.sh SIM IMAGES EXAMPLES WORK [--update]
set -u
sim=$1 images=$2 examples=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work/files"
fail=0
# The cases point at the build's images and the source's examples.
for f in "$here"/scenarios/*.yaml; do
    sed "s|IMAGES/|$images/|; s|EXAMPLES/|$examples/|" "$f" > "$work/files/$(basename "$f")"
done
run() { # NAME MODE...: the output with the scratch directory's path taken out, and the status
    name=$1
    shift
    "$sim" test --waveforms "$work" "$@" "$work/files/$name.yaml" > "$work/out" 2>&1
    echo "exit $?" >> "$work/out"
    sed "s|$work/files/||g; s|$work/|WORK/|g" "$work/out"
}
# Scenario $1 again interpreted, without fast-forward and both: the output of its default run.
sameEveryWay() {
    for mode in --no-jit --no-fast-forward "--no-jit --no-fast-forward"; do
        # shellcheck disable=SC2086
        run "$1" $mode > "$work/$1.other"
        if ! diff -u "$work/$1.default" "$work/$1.other"; then
            echo "FAIL: $1 differs with $mode"
            fail=1
        fi
    done
}

names=
for f in "$here"/scenarios/*.out; do
    name=$(basename "$f" .out)
    names="$names $name"
    run "$name" > "$work/$name.default"
    if [ "${5:-}" = --update ]; then
        cp "$work/$name.default" "$f"
        continue
    fi
    if ! diff -u "$f" "$work/$name.default"; then
        echo "FAIL: $name"
        fail=1
    fi
    sameEveryWay "$name"
done

# All at once on four threads: each one's lines as when it runs alone, in the order given; the
# exit status the first bad input, else a stopped firmware, else a step not met.
files=
expected=
for name in $names; do
    grep -q "^exit 1$" "$here/scenarios/$name.out" && continue
    files="$files $work/files/$name.yaml"
    grep -v "^exit " "$here/scenarios/$name.out" >> "$work/together.expected"
done
# shellcheck disable=SC2086
"$sim" test -j 4 --waveforms "$work" --junit "$work/junit.xml" $files > "$work/together" 2>&1
status=$?
sed -i "s|$work/files/||g; s|$work/|WORK/|g" "$work/together"
if ! diff -u "$work/together.expected" "$work/together"; then
    echo "FAIL: the scenarios run together"
    fail=1
fi
if [ $status -ne 2 ]; then
    echo "FAIL: together exit $status, expected 2 (a firmware stopped)"
    fail=1
fi
if ! xmllint --noout --schema "$here/junit.xsd" "$work/junit.xml"; then
    echo "FAIL: the JUnit file does not follow the schema"
    fail=1
fi
# What CI shows: the failed steps and why, the stopped firmware as an error.
for want in 'failures="15"' 'errors="1"' \
    '<failure type="not met" message="not seen in 0.45 s; USART0 received &quot;1\\n2\\n&quot; since the last match">' \
    '<error type="firmware stopped" message="firmware stopped: loop in HardFault_Handler">' \
    '<skipped message="after a failed step"/>'; do
    if ! grep -qF "$want" "$work/junit.xml"; then
        echo "FAIL: junit.xml lacks $want"
        fail=1
    fi
done
# A step's time is its own: none for text that came during an earlier step, and the interval
# after it from where the latest step ended.
for want in 'name="9 wait-serial [^>]* time="0.000000000"' \
    'name="10 expect-no-serial [^>]* time="0.500000000"'; do
    grep -qE "$want" "$work/junit.xml" || { echo "FAIL: junit.xml lacks $want"; fail=1; }
done
# A scenario that cannot run: none runs, and the JUnit file says why.
"$sim" test --junit "$work/refused.xml" "$work/files/echo.yaml" "$work/files/nosuch.yaml" \
    > /dev/null 2>&1
status=$?
[ $status = 1 ] || { echo "FAIL: a missing scenario file: exit $status, expected 1"; fail=1; }
xmllint --noout --schema "$here/junit.xsd" "$work/refused.xml" 2>/dev/null &&
    grep -qF '<error type="bad input" message="' "$work/refused.xml" &&
    grep -qF 'cannot be read"/>' "$work/refused.xml" &&
    grep -qF '<skipped message="not run: another scenario cannot run"/>' "$work/refused.xml" ||
    { echo "FAIL: refused.xml"; fail=1; }
# The board file as run takes it: one that cannot be used stops every scenario before any
# starts; its warnings are said once.
"$sim" test "$work/files/echo.yaml" "$work/files/bad-board.yaml" > "$work/bad-board" 2>&1
status=$?
if [ $status != 1 ] || grep -q "^echo: " "$work/bad-board"; then
    cat "$work/bad-board"
    echo "FAIL: a scenario ran beside one whose board file cannot be used (exit $status)"
    fail=1
fi
printf 'parts:\n  - type: 24c02\n    pins: {sda: PIO0_2, scl: PIO0_3}\n' > "$work/files/no-pull-up.yaml"
sed 's|^steps:|options: {board: no-pull-up.yaml}\nsteps:|' "$work/files/blink.yaml" \
    > "$work/files/blink-no-pull-up.yaml"
"$sim" test "$work/files/blink-no-pull-up.yaml" > "$work/no-pull-up" 2>&1
if [ "$(grep -c 'warning: PIO0_. (I2C' "$work/no-pull-up")" != 2 ] ||
    ! grep -q '^blink-no-pull-up: passed' "$work/no-pull-up"; then
    cat "$work/no-pull-up"
    echo "FAIL: the board file's two warnings, each once, and the scenario passed"
    fail=1
fi

# The waveform of a failure: the pins up to it, PIO0_3's fall among them.
if ! grep -A1 '^#500182542$' "$work/fail-held.vcd" | grep -q '^0\$$'; then
    echo "FAIL: fail-held.vcd lacks the fall of PIO0_3 at 0.500182542 s"
    fail=1
fi

# The examples' scenarios pass, the same every way.
for f in "$examples"/*/*.yaml; do
    grep -q '^image:' "$f" || continue
    name=$(basename "$f" .yaml)
    sed "s|^image: .*/|image: $images/|" "$f" > "$work/files/$name.yaml"
    run "$name" > "$work/$name.default"
    if ! grep -q "^$name: passed, " "$work/$name.default" ||
        ! tail -1 "$work/$name.default" | grep -q '^exit 0$'; then
        cat "$work/$name.default"
        echo "FAIL: the example's scenario $name"
        fail=1
    fi
    sameEveryWay "$name"
done
exit $fail
