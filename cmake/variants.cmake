# The five firmware images, one per start-up variant. Both builds read this list: the firmware
# build makes one image per name, the host build hands the names to every test that iterates
# over the images.
set(LPC810_VARIANTS section-table section-table-noclock bounds-word bounds-byte region-table)
