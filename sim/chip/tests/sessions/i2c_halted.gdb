# The I2C master and the chip's own slave run to the end; then again from reset, halted in the
# middle of the bus traffic, stepped there through the wait for STAT and let go: the end comes
# at the same cycle, with the same bytes.
break i2cDone
continue
monitor cycles
output result.masterGot
echo \n
monitor reset
tbreak serve
continue
stepi 20
continue
monitor cycles
output result.masterGot
echo \n
print result.states
kill
