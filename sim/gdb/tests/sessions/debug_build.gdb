# The echo example built with -Og (make DEBUG=1): its static function is a call of its own, to
# stop in, look at and return from.
break endsLine
continue
bt
finish
kill
