// The file service: each DOS error and critical error as its result, the
// short write as a full disk, Ctrl-C after a transfer, and the second try
// of a failed close.
#include <gtest/gtest.h>

#include <string>

#include "dos/files.h"
#include "sim_dos.h"

namespace {

const char FILE_NAME[] = "C:\\DATA.BIN";

void fresh_machine() {
  sim::reset();
  sim::dos().files["C:\\DATA.BIN"].data = {1, 2, 3};
}

struct error_case {
  const char* name;
  uint16_t error;
  bool critical;          // INT 24h noted a critical error during the call
  uint8_t critical_code;  // its DI
  dos::file_result result;
};

const error_case ERROR_CASES[] = {
    {"file_not_found", 2, false, 0, dos::FILE_NOT_FOUND},
    {"path_not_found", 3, false, 0, dos::FILE_PATH_NOT_FOUND},
    {"too_many_open_files", 4, false, 0, dos::FILE_DENIED},
    {"access_denied", 5, false, 0, dos::FILE_DENIED},
    {"write_protected", 19, false, 0, dos::FILE_WRITE_PROTECTED},
    {"not_ready", 21, false, 0, dos::FILE_NOT_READY},
    {"general_failure", 31, false, 0, dos::FILE_DENIED},
    {"file_exists", 80, false, 0, dos::FILE_EXISTS},
    {"fail_on_int24_write_protected", 83, false, 0, dos::FILE_WRITE_PROTECTED},
    {"fail_on_int24_not_ready", 83, false, 2, dos::FILE_NOT_READY},
    // DOS 3.0 gives the code of what failed, not 83: the note decides.
    {"noted_write_protected", 5, true, 0, dos::FILE_WRITE_PROTECTED},
    {"noted_not_ready", 2, true, 2, dos::FILE_NOT_READY},
};

// One call of each kind that can fail, made to fail with the row's error.
TEST(FileService, EachErrorHasItsResult) {
  for (const error_case& c : ERROR_CASES) {
    SCOPED_TRACE(c.name);
    fresh_machine();
    sim::dos().fault_error = c.error;
    sim::dos().fail_at_call = 1;
    sim::dos().critical_code = c.critical_code;
    sim::dos().critical_error = c.critical;
    uint16_t handle = 0;
    EXPECT_EQ(dos::open_file(FILE_NAME, &handle), c.result);
  }
}

// A critical error belongs to the call it happened in: the next failure
// is taken for what its own error says.
TEST(FileService, CriticalErrorSpeaksOnlyForItsCall) {
  fresh_machine();
  dos::catch_interrupts();
  sim::dos().write_protected.insert('C');
  uint16_t handle = 0;
  EXPECT_EQ(dos::create_new_file("C:\\NEW.BIN", &handle), dos::FILE_WRITE_PROTECTED);
  EXPECT_EQ(dos::open_file("C:\\NONE.BIN", &handle), dos::FILE_NOT_FOUND);
}

TEST(FileService, ShortWriteIsAFullDisk) {
  fresh_machine();
  sim::dos().free_space['C'] = 2;
  uint16_t handle = 0;
  ASSERT_EQ(dos::create_new_file("C:\\NEW.BIN", &handle), dos::FILE_OK);
  const uint8_t bytes[3] = {7, 8, 9};
  EXPECT_EQ(dos::write_file(handle, bytes, 2), dos::FILE_OK);
  EXPECT_EQ(dos::write_file(handle, bytes, 1), dos::FILE_DISK_FULL);
  EXPECT_EQ(dos::close_file(handle), dos::FILE_OK);
}

// Ctrl-C stops file work at the next transfer, even one that went well,
// and every write lets DOS look for it.
TEST(FileService, CtrlCAfterATransfer) {
  fresh_machine();
  dos::catch_interrupts();
  uint16_t in = 0, out = 0;
  ASSERT_EQ(dos::open_file(FILE_NAME, &in), dos::FILE_OK);
  ASSERT_EQ(dos::create_new_file("C:\\NEW.BIN", &out), dos::FILE_OK);
  uint8_t buffer[3] = {};
  uint16_t got = 0;
  EXPECT_EQ(dos::read_file(in, buffer, sizeof buffer, &got), dos::FILE_OK);
  EXPECT_EQ(dos::write_file(out, buffer, got), dos::FILE_OK);
  EXPECT_EQ(sim::dos().break_polls, 1);
  EXPECT_FALSE(dos::break_pressed());
  sim::dos().break_pressed = true;
  EXPECT_EQ(dos::read_file(in, buffer, sizeof buffer, &got), dos::FILE_INTERRUPTED);
  EXPECT_EQ(dos::write_file(out, buffer, 1), dos::FILE_INTERRUPTED);
  EXPECT_EQ(sim::dos().break_polls, 2);
  EXPECT_TRUE(dos::break_pressed());
}

// A close that failed is tried again, so the handle is given back and the
// file can be removed; the result still says it failed.
TEST(FileService, FailedCloseGivesTheHandleBack) {
  fresh_machine();
  uint16_t handle = 0;
  ASSERT_EQ(dos::open_file(FILE_NAME, &handle), dos::FILE_OK);
  sim::dos().fail_at_call = sim::dos().calls + 1;
  EXPECT_EQ(dos::close_file(handle), dos::FILE_DENIED);
  EXPECT_EQ(dos::remove_file(FILE_NAME), dos::FILE_OK);
  EXPECT_EQ(sim::dos().files.count(FILE_NAME), 0u);
}

TEST(FileService, RenameAttributesAndTime) {
  fresh_machine();
  uint16_t attributes = 0;
  EXPECT_EQ(dos::file_attributes("C:\\", &attributes), dos::FILE_OK);
  EXPECT_EQ(attributes, dos::ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(dos::file_attributes("C:\\NOWHERE\\X", &attributes), dos::FILE_PATH_NOT_FOUND);
  EXPECT_EQ(dos::rename_file(FILE_NAME, "C:\\MOVED.BIN"), dos::FILE_OK);
  EXPECT_EQ(dos::rename_file(FILE_NAME, "C:\\MOVED.BIN"), dos::FILE_NOT_FOUND);
  uint16_t handle = 0;
  ASSERT_EQ(dos::open_file("C:\\MOVED.BIN", &handle), dos::FILE_OK);
  EXPECT_EQ(dos::set_file_time(handle, 0x1234, 0x5678), dos::FILE_OK);
  EXPECT_EQ(dos::close_file(handle), dos::FILE_OK);
  EXPECT_EQ(sim::dos().files["C:\\MOVED.BIN"].time, 0x1234);
  EXPECT_EQ(sim::dos().files["C:\\MOVED.BIN"].date, 0x5678);
}

}  // namespace
