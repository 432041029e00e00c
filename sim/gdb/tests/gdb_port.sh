# Sourced by the tests that start `lpc810-sim ... --gdb 0`: the port its "GDB server on" line in
# FILE names, once the line is there (10 s at most); nothing if it never comes.
gdb_port() {
    for _ in $(seq 1 100); do
        port=$(sed -n 's/.*GDB server on 127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$1")
        [ -n "$port" ] && { echo "$port"; return; }
        sleep 0.1
    done
}
