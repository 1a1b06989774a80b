// The project's reference PCs, in one place: the install-time model
// (bench/install_time.py, which reads them from `cmppack facts`) and the
// packer's choice of coding (cmp/encode.h) both weigh a file's bytes and
// its decoding by them. Each has a 1.44 MB floppy that DOS reads at
// FLOPPY_BYTES_PER_S: half to two-thirds of the drive's 46,080 bytes a
// second (18 sectors a turn at 300 turns a minute), since DOS loses turns
// between its sector reads and to the FAT.
#pragma once
#include <stdint.h>

constexpr uint32_t FLOPPY_BYTES_PER_S = 27000;

struct reference_pc {
  const char* name;
  uint32_t instructions_per_s;
  uint32_t disk_bytes_per_s;  // writing a file to the hard disk, 1 KB = 1,000 bytes
  uint16_t directory_ms;      // creating, closing and renaming a file
};

constexpr reference_pc REFERENCE_PCS[] = {
    {"386DX-16", 2900000, 150000, 200},
    {"486DX-25", 6400000, 500000, 80},
};
constexpr int REFERENCE_PC_COUNT = sizeof REFERENCE_PCS / sizeof REFERENCE_PCS[0];
