# winprobe in DOSBox through the RUNENV helper, and the install disk's
# INSTALL.BAT on both of its branches.
include(${CMAKE_CURRENT_LIST_DIR}/DosboxTest.cmake)

add_dosbox_test(dosbox_probe test_probe.py TIMEOUT 150)
add_dosbox_test(dosbox_probe_install_bat test_install_bat.py TIMEOUT 150)
