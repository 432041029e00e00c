# The region table's routines, called from __main, which is the outermost frame.
break region_zero
continue
bt
finish
bt
kill
