// The file service of files.h over the raw calls: one mapping of DOS
// errors to file results.
#include "files.h"

#include "raw.h"

namespace dos {

namespace {

constexpr uint16_t NORMAL_FILE = 0;  // 5Bh CX: no attribute bits

struct error_meaning {
  uint8_t error;
  file_result result;
};

const error_meaning MEANINGS[] = {
    {raw::ERROR_FILE_NOT_FOUND, FILE_NOT_FOUND},     {raw::ERROR_PATH_NOT_FOUND, FILE_PATH_NOT_FOUND},
    {raw::ERROR_FILE_EXISTS, FILE_EXISTS},           {raw::ERROR_WRITE_PROTECT, FILE_WRITE_PROTECTED},
    {raw::ERROR_NOT_READY, FILE_NOT_READY},          {raw::ERROR_NO_MORE_FILES, FILE_NOT_FOUND},
    {raw::ERROR_INVALID_DRIVE, FILE_PATH_NOT_FOUND},
};

// The one mapping of a DOS error. After INT 24h answered "fail" the call
// gives error 83 (DOS 3.1 and later) or the code of what failed; the
// handler's note of DI says which critical error it was. Every call's
// result takes the note away, so that it never speaks for a later call.
file_result result_of(uint16_t error) {
  const bool critical = raw::critical_error_seen();
  raw::clear_critical_error();
  if (error == 0)
    return FILE_OK;
  if (critical || error == raw::ERROR_FAIL_ON_INT24)
    return raw::critical_error_code() == raw::CRITICAL_WRITE_PROTECT ? FILE_WRITE_PROTECTED : FILE_NOT_READY;
  for (const error_meaning& m : MEANINGS)
    if (m.error == error)
      return m.result;
  return FILE_DENIED;
}

}  // namespace

void catch_interrupts() { raw::install_break_handlers(); }

bool break_pressed() { return raw::break_seen(); }

file_result open_file(const char* path, uint16_t* handle) { return result_of(raw::open(path, raw::OPEN_READ, handle)); }

file_result create_new_file(const char* path, uint16_t* handle) {
  return result_of(raw::create_new(path, NORMAL_FILE, handle));
}

file_result read_file(uint16_t handle, void* buffer, uint16_t max, uint16_t* got) {
  const file_result result = result_of(raw::read(handle, buffer, max, got));
  return raw::break_seen() ? FILE_INTERRUPTED : result;
}

file_result write_file(uint16_t handle, const void* buffer, uint16_t count) {
  uint16_t done = 0;
  file_result result = result_of(raw::write(handle, buffer, count, &done));
  // DOS reports a full disk as a short write with carry clear.
  if (result == FILE_OK && done != count)
    result = FILE_DISK_FULL;
  raw::poll_break();
  return raw::break_seen() ? FILE_INTERRUPTED : result;
}

file_result set_file_time(uint16_t handle, uint16_t time, uint16_t date) {
  return result_of(raw::set_file_time(handle, time, date));
}

file_result close_file(uint16_t handle) {
  const file_result result = result_of(raw::close(handle));
  if (result != FILE_OK)
    raw::close(handle);
  return result;
}

file_result rename_file(const char* from, const char* to) { return result_of(raw::rename(from, to)); }

file_result remove_file(const char* path) { return result_of(raw::remove(path)); }

file_result file_attributes(const char* path, uint16_t* attributes) {
  return result_of(raw::get_attributes(path, attributes));
}

file_result set_file_attributes(const char* path, uint16_t attributes) {
  return result_of(raw::set_attributes(path, attributes));
}

void commit_file(uint16_t handle) { raw::commit(handle); }

bool drive_exists(char letter) {
  char directory[raw::CURRENT_DIR_SIZE];
  return result_of(raw::current_dir(uint8_t((letter & ~0x20) - 'A' + 1), directory)) != FILE_PATH_NOT_FOUND;
}

static_assert(FULL_NAME_SIZE == raw::TRUENAME_SIZE, "what 60h writes");

void full_name(const char* path, char* full) {
  full[0] = 0;
  if (result_of(raw::truename(path, full)) == FILE_OK && full[0] != 0)
    return;
  uint16_t i = 0;
  // upper() written out: through the inline, GCC 12 lays this loop out two
  // bytes longer, and EXPLODE.EXE, read from the floppy for every file,
  // packs six bytes longer.
  for (; path[i] != 0; ++i)
    full[i] = path[i] >= 'a' && path[i] <= 'z' ? char(path[i] - 'a' + 'A') : path[i];
  full[i] = 0;
}

namespace {
static_assert(sizeof(raw::find_data) == sizeof(file_search::dos_area), "the search area is DOS's transfer area");

file_result found(uint16_t error, file_search* search) {
  const file_result result = result_of(error);
  const raw::find_data* area = reinterpret_cast<const raw::find_data*>(search->dos_area);
  search->name[0] = 0;
  if (result != FILE_OK)
    return result;
  for (uint16_t i = 0; i < FOUND_NAME_SIZE; ++i)
    search->name[i] = area->name[i];
  search->name[FOUND_NAME_SIZE - 1] = 0;
  search->attributes = area->attributes;
  search->size = area->size;
  return FILE_OK;
}
}  // namespace

file_result find_first_file(const char* pattern, uint16_t attributes, file_search* search) {
  raw::find_data* area = reinterpret_cast<raw::find_data*>(search->dos_area);
  return found(raw::find_first(pattern, attributes, area), search);
}

file_result find_next_file(file_search* search) {
  return found(raw::find_next(reinterpret_cast<raw::find_data*>(search->dos_area)), search);
}

}  // namespace dos
