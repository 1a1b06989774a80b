// INSTALL's list for the host tests of a set of three disks: two installers
// on the first, one that goes on from the first to the second, one on the
// third.
#include "install/disk_installers.h"

const disk_installer DISK_INSTALLERS[MAX_DISK_INSTALLERS] = {
    {1, "WAVINST"}, {1, "HLPINST"}, {2, "WAVINST"}, {2, "MORE"}, {3, "LAST"}};
const uint8_t SET_DISKS = 3;
const char SET_MARK[] = "1F2E3D4C";
