#!/bin/sh
# Coverage of test-coverage-paths, read by lcov's own tools: the counts its source notes beside
# each line, the same whether the run is translated, interpreted or without fast-forward; lcov
# merges two runs into doubled counts and genhtml renders the file; the scenarios of `test` in
# one file as lcov would merge theirs; a library's sources by their whole path; an image without
# debug information is refused.
# Usage: coverage.sh SIMULATOR FIRMWARE-DIR SOURCE SCRATCH-DIR
set -eu
sim=$1 images=$2 source=$3 work=$4
mkdir -p "$work"
fail() { echo "$*" >&2; exit 1; }
image=$images/test-coverage-paths.elf

run() {
    out=$1
    shift
    "$sim" run "$image" --semihosting --coverage "$work/$out" "$@" > /dev/null ||
        fail "run $* failed"
}
run default.info
run interpreted.info --no-jit
run stepped.info --no-fast-forward
for f in interpreted stepped; do
    cmp -s "$work/default.info" "$work/$f.info" ||
        { diff "$work/default.info" "$work/$f.info" >&2; fail "$f coverage differs"; }
done

# The record of the fixture's source, with the lines of the others left out.
record() { awk -v sf="SF:$2" '$0 == sf { on = 1 } on { print } on && /^end_of_record/ { exit }' "$1"; }
record "$work/default.info" "$source" > "$work/paths.info"
[ -s "$work/paths.info" ] || fail "no record for $source"

# What the source notes: "runs N" gives DA, "branch T N" the two BRDA entries, in line order.
awk '{
    if (match($0, /runs [0-9]+/)) print "DA:" NR "," substr($0, RSTART + 5, RLENGTH - 5)
    if (match($0, /branch [0-9-]+ [0-9-]+/)) {
        split(substr($0, RSTART + 7, RLENGTH - 7), c, " ")
        print "BRDA:" NR ",0,0," c[1]; print "BRDA:" NR ",0,1," c[2]
    }
}' "$source" | sort > "$work/expected.txt"
grep -E '^(DA|BRDA):' "$work/paths.info" | sort > "$work/seen.txt"
cmp -s "$work/expected.txt" "$work/seen.txt" ||
    { diff "$work/expected.txt" "$work/seen.txt" >&2; fail "line or branch counts differ"; }

# Functions by their first instruction; the totals of the record.
for want in 'FNDA:5,_ZN12_GLOBAL__N_13addEm' 'FNDA:0,_ZN12_GLOBAL__N_111neverCalledEv' \
    'FNDA:1,main' 'FNF:3' 'FNH:2' 'BRF:4' 'BRH:3' 'LF:14' 'LH:10'; do
    grep -qx "$want" "$work/paths.info" || fail "no '$want' in the record"
done
line=$(grep -n 'void neverCalled' "$source" | cut -d: -f1)
grep -qx "FN:$line,_ZN12_GLOBAL__N_111neverCalledEv" "$work/paths.info" ||
    fail "neverCalled not at line $line"

# Two runs merged: every count doubled.
lcov -q -a "$work/default.info" -a "$work/stepped.info" --rc lcov_branch_coverage=1 \
    -o "$work/merged.info" || fail "lcov does not merge the runs"
loop=$(grep -n 'i < rounds' "$source" | cut -d: -f1)
record "$work/merged.info" "$source" | grep -qx "DA:$loop,12" || fail "merged loop count is not 12"
record "$work/merged.info" "$source" | grep -qx "BRDA:$loop,0,0,10" ||
    fail "merged branch count is not 10"
record "$work/merged.info" "$source" | grep -qx 'FNDA:10,_ZN12_GLOBAL__N_13addEm' ||
    fail "merged call count is not 10"

genhtml -q --branch-coverage --demangle-cpp -o "$work/html" "$work/merged.info" \
    > "$work/genhtml.out" 2>&1 || { cat "$work/genhtml.out" >&2; fail "genhtml refuses the file"; }
# The source's page shows the merged count on the loop's line.
page=$(find "$work/html" -name "$(basename "$source").gcov.html")
[ -n "$page" ] || fail "genhtml made no page for the source"
grep -q "lineNum\">  *$loop </span>.*lineCov\">  *12 :" "$page" ||
    fail "the page does not show the loop's count"

# Scenarios: one file for all of a test command's, the counts added up as lcov adds the files
# of each; rendered by genhtml. "whole" runs to the exit's BKPT, "part" to the first call.
bkpt=$(arm-none-eabi-objdump -d "$image" | awk '/bkpt/ && /0x00ab/ { sub(":", "", $1); print "0x" $1; exit }')
[ -n "$bkpt" ] || fail "no BKPT 0xAB in the image"
printf 'image: %s\nsteps:\n  - wait-pc: %s\n' "$image" "$bkpt" > "$work/whole.yaml"
cp "$work/whole.yaml" "$work/again.yaml"
printf 'image: %s\nsteps:\n  - wait-pc: _ZN12_GLOBAL__N_13addEm\n' "$image" > "$work/part.yaml"
scenarios() {
    out=$1
    shift
    "$sim" test --coverage "$work/$out" "$@" > /dev/null || fail "test $* failed"
}
scenarios twice.info "$work/whole.yaml" "$work/again.yaml"
record "$work/twice.info" "$source" | grep -qx "DA:$loop,12" || fail "scenarios' loop count is not 12"
record "$work/twice.info" "$source" | grep -qx "BRDA:$loop,0,0,10" ||
    fail "scenarios' branch count is not 10"
record "$work/twice.info" "$source" | grep -qx 'FNDA:10,_ZN12_GLOBAL__N_13addEm' ||
    fail "scenarios' call count is not 10"
scenarios both.info "$work/whole.yaml" "$work/part.yaml"
scenarios whole.info "$work/whole.yaml"
scenarios part.info "$work/part.yaml"
lcov -q -a "$work/both.info" --rc lcov_branch_coverage=1 -o "$work/both-lcov.info" ||
    fail "lcov does not read the scenarios' file"
lcov -q -a "$work/whole.info" -a "$work/part.info" --rc lcov_branch_coverage=1 \
    -o "$work/each-lcov.info" || fail "lcov does not merge the scenarios' files"
# lcov's order of the functions is its own: the lines compared by source file, in any order.
bysource() { awk '/^SF:/ { sf = $0 } { print sf "|" $0 }' "$1" | sort; }
bysource "$work/both-lcov.info" > "$work/both.txt"
bysource "$work/each-lcov.info" > "$work/each.txt"
cmp -s "$work/both.txt" "$work/each.txt" ||
    { diff "$work/each.txt" "$work/both.txt" >&2; fail "scenarios' counts differ from lcov's"; }
genhtml -q --branch-coverage --demangle-cpp -o "$work/scenarios-html" "$work/twice.info" \
    > "$work/genhtml.out" 2>&1 || { cat "$work/genhtml.out" >&2; fail "genhtml refuses the scenarios' file"; }
page=$(find "$work/scenarios-html" -name "$(basename "$source").gcov.html")
grep -q "lineNum\">  *$loop </span>.*lineCov\">  *12 :" "$page" ||
    fail "the scenarios' page does not show the loop's count"

# An image with the toolchain's division: every source by its whole path, the library's from
# the directory its unit was built in (not this machine's), which genhtml passes over when told.
"$sim" run "$images/blink.elf" --for 300ms --coverage "$work/blink.info" > /dev/null ||
    fail "run blink.elf failed"
! grep '^SF:[^/]' "$work/blink.info" >&2 || fail "a source named relative to nothing"
grep -q '^SF:/.*/libgcc/config/arm/lib1funcs.S$' "$work/blink.info" ||
    fail "no record of libgcc's division"
genhtml -q --branch-coverage --demangle-cpp --ignore-errors source -o "$work/blink-html" \
    "$work/blink.info" > "$work/genhtml.out" 2>&1 ||
    { cat "$work/genhtml.out" >&2; fail "genhtml refuses blink's file"; }
[ -n "$(find "$work/blink-html" -name main.cpp.gcov.html)" ] || fail "no page for blink's main"

# Without debug information there is nothing to map the counts to.
arm-none-eabi-objcopy --strip-debug "$image" "$work/stripped.elf"
status=0
"$sim" run "$work/stripped.elf" --semihosting --coverage "$work/stripped.info" \
    > /dev/null 2> "$work/stripped.err" || status=$?
[ "$status" = 1 ] || fail "a stripped image gives exit $status, not 1"
grep -q -- '--coverage: .*no debug information' "$work/stripped.err" ||
    fail "no reason for the stripped image: $(cat "$work/stripped.err")"
echo ok
