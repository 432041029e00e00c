# Out of the delay backwards to its call in main, over the call backwards, and into it from its
# end.
break mrtDelay
continue
continue
delete
reverse-finish
next
reverse-next
next
reverse-step
kill
