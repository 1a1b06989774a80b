# The unpacker and the install disk on DOS.
add_dosbox_test(dosbox_explode_floppy test_explode.py CASES FromTheFloppy TIMEOUT 400)
add_dosbox_test(dosbox_explode_failures test_explode.py CASES Failures TIMEOUT 300)
