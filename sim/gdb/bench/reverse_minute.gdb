# A simulated minute of the demo under the debugger, then the reverse commands over it, each
# with the wall time it took.
python
import time


def timed(command):
    start = time.monotonic()
    gdb.execute(command, to_string=True)
    print("%-28s %.3f s" % (command, time.monotonic() - start))
end
break main
continue
delete
python timed("monitor goto 60s")
python timed("reverse-stepi")
python timed("reverse-stepi")
python timed("stepi")
break mrtDelay
python timed("reverse-continue")
delete
watch mrt_counter
python timed("reverse-continue")
delete
break main
python timed("reverse-continue")
python timed("monitor goto 59.5s")
python timed("monitor goto 30s")
monitor history
kill
