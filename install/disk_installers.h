// The installers INSTALL runs, in order: the disk's list, made from the
// package's files.txt for each build (disk_installers.cpp.in).
#pragma once

constexpr int MAX_DISK_INSTALLERS = 64;

// Base names ("WAVINST"); the first null ends the list.
extern const char* const DISK_INSTALLERS[MAX_DISK_INSTALLERS];
