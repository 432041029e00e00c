# A read watchpoint stops at the delay loop's poll of the tick counter, an access watchpoint
# at the first access of either kind; GDB names each by the kind the stop reply gives.
break mrtDelay
continue
rwatch mrt_counter
continue
bt 1
delete
awatch mrt_counter
continue
bt 1
kill
