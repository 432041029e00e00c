# Sourced by the tests that start `lpc810-sim run ... --serial pty|tcp:0`: where its "serial line
# on" line in FILE says the line is, once the line is there (5 s at most); nothing if it never
# comes.
serial_where() {
    for _ in $(seq 50); do
        where=$(sed -n 's/^lpc810-sim: serial line on //p' "$1")
        [ -n "$where" ] && { echo "$where"; return; }
        sleep 0.1
    done
}
