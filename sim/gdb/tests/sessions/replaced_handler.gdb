# The image's own SysTick_Handler replaces the weak default, which the linker dropped: one
# location, the image's.
break SysTick_Handler
info breakpoints
