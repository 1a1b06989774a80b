// The installers INSTALL runs, in order, each with the disk of a set it is
// on: the list made from the package's files.txt for each build
// (disk_installers.cpp.in). A package on one disk has disk 1 throughout.
#pragma once
#include <stdint.h>

constexpr int MAX_DISK_INSTALLERS = 64;

struct disk_installer {
  uint8_t disk;      // 1 for the first disk of a set
  const char* name;  // base name ("WAVINST"); null ends the list
};

extern const disk_installer DISK_INSTALLERS[MAX_DISK_INSTALLERS];

// The disks of the set, and the mark every disk of it carries in SET_MARK_FILE
// besides its number: "SET 1F2E3D4C DISK 2 OF 3" and CR LF on the second of three.
extern const uint8_t SET_DISKS;
extern const char SET_MARK[];
constexpr char SET_MARK_FILE[] = "DISK.ID";
