# The installers on DOS.
add_dosbox_test(dosbox_installer test_installer.py TIMEOUT 180)
