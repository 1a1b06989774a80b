// expand_file: decode into a temporary file in the destination's directory,
// check it, then put it in the destination's place.
#include "explode/expand.h"

#include "cmp/decode.h"
#include "dos/files.h"
#include "dos/services.h"

namespace {

constexpr int TEMP_NAME_TRIES = 256;
const char TEMP_STEM[] = "EXPL";
const char TEMP_EXTENSION[] = ".$$$";

// What went wrong inside a read or write callback, for the decoder's caller.
struct transfer {
  uint16_t handle;
  explode_status failure;
  uint32_t written;
};

// A file result as a status: a full, write-protected or absent disk and
// Ctrl-C say themselves; any other failure stands for the step that failed.
explode_status status_of(dos::file_result result, explode_status otherwise) {
  switch (result) {
    case dos::FILE_OK:
      return EXPLODE_OK;
    case dos::FILE_WRITE_PROTECTED:
      return EXPLODE_WRITE_PROTECTED;
    case dos::FILE_NOT_READY:
      return EXPLODE_NOT_READY;
    case dos::FILE_DISK_FULL:
      return EXPLODE_DISK_FULL;
    case dos::FILE_INTERRUPTED:
      return EXPLODE_INTERRUPTED;
    default:
      return otherwise;
  }
}

int read_source(void* ctx, uint8_t* buffer, uint16_t max, uint16_t* got) {
  transfer* t = static_cast<transfer*>(ctx);
  const dos::file_result result = dos::read_file(t->handle, buffer, max, got);
  if (result == dos::FILE_OK)
    return 0;
  t->failure = status_of(result, EXPLODE_SOURCE_UNREADABLE);
  return 1;
}

int write_temp(void* ctx, const uint8_t* buffer, uint16_t count) {
  transfer* t = static_cast<transfer*>(ctx);
  const dos::file_result result = dos::write_file(t->handle, buffer, count);
  if (result != dos::FILE_OK) {
    t->failure = status_of(result, EXPLODE_ACCESS_DENIED);
    return 1;
  }
  t->written += count;
  return 0;
}

// "C:\WINDOWS\NOW_WHAT.WAV" -> length of "C:\WINDOWS\"; "C:X" -> 2; "X" -> 0.
uint16_t directory_length(const char* path) {
  uint16_t length = 0;
  for (uint16_t i = 0; path[i] != 0; ++i)
    if (path[i] == '\\' || path[i] == ':')
      length = i + 1;
  return length;
}

// Writes the n-th name EXPLnnnn.$$$ beside the destination into name;
// false when the path would not fit.
bool temp_name(const char* destination, int n, char* name) {
  const uint16_t prefix = directory_length(destination);
  if (prefix + sizeof TEMP_STEM - 1 + 4 + sizeof TEMP_EXTENSION > EXPLODE_PATH_SIZE)
    return false;
  for (uint16_t i = 0; i < prefix; ++i)
    name[i] = destination[i];
  char* p = name + prefix;
  for (const char* s = TEMP_STEM; *s != 0; ++s)
    *p++ = *s;
  const char HEX[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4)
    *p++ = HEX[(n >> shift) & 0xF];
  for (const char* s = TEMP_EXTENSION; *s != 0; ++s)
    *p++ = *s;
  *p = 0;
  return true;
}

// A new temporary file beside the destination; create_new_file never takes
// over a file that is already there.
dos::file_result create_temp(const char* destination, char* temp, uint16_t* handle) {
  dos::file_result result = dos::FILE_PATH_NOT_FOUND;
  for (int n = 0; n < TEMP_NAME_TRIES && temp_name(destination, n, temp); ++n) {
    result = dos::create_new_file(temp, handle);
    if (result != dos::FILE_EXISTS)
      return result;
  }
  return result;
}

// A name beside the destination that no file has, for the old destination.
bool free_name(const char* destination, char* name) {
  for (int n = TEMP_NAME_TRIES; n < 2 * TEMP_NAME_TRIES && temp_name(destination, n, name); ++n) {
    uint16_t attributes = 0;
    if (dos::file_attributes(name, &attributes) == dos::FILE_NOT_FOUND)
      return true;
  }
  return false;
}

explode_status status_of_result(cmp_result result, const transfer& in, const transfer& out) {
  switch (result) {
    case CMP_OK:
      return EXPLODE_OK;
    case CMP_READ_FAILED:
      return in.failure;
    case CMP_WRITE_FAILED:
      return out.failure;
    case CMP_NOT_CMP:
    case CMP_BAD_VERSION:
    case CMP_BAD_METHOD:
      return EXPLODE_NOT_CMP;
    default:
      return EXPLODE_DAMAGED;
  }
}

// Puts temp in the destination's place. An old destination is first renamed
// aside and only removed once the new file has its name, so a failure at any
// point leaves one complete file under the destination name.
explode_status replace_destination(const char* temp, const char* destination, char* aside) {
  uint16_t attributes = 0;
  const dos::file_result found = dos::file_attributes(destination, &attributes);
  const bool old_destination = found == dos::FILE_OK;
  if (old_destination) {
    if (attributes & (dos::ATTRIBUTE_READ_ONLY | dos::ATTRIBUTE_DIRECTORY))
      return EXPLODE_ACCESS_DENIED;
    if (!free_name(destination, aside))
      return EXPLODE_ACCESS_DENIED;
    const dos::file_result result = dos::rename_file(destination, aside);
    if (result != dos::FILE_OK)
      return status_of(result, EXPLODE_ACCESS_DENIED);
  } else if (found != dos::FILE_NOT_FOUND) {
    return status_of(found, EXPLODE_NO_DIRECTORY);
  }
  const dos::file_result result = dos::rename_file(temp, destination);
  if (result != dos::FILE_OK) {
    if (old_destination)
      dos::rename_file(aside, destination);
    return status_of(result, EXPLODE_ACCESS_DENIED);
  }
  if (old_destination)
    dos::remove_file(aside);
  return EXPLODE_OK;
}

explode_status expand_into(const char* source, const char* destination, uint32_t* length) {
  transfer in = {0, EXPLODE_SOURCE_UNREADABLE, 0};
  dos::file_result result = dos::open_file(source, &in.handle);
  if (result != dos::FILE_OK)
    return status_of(result, EXPLODE_SOURCE_MISSING);

  char temp[EXPLODE_PATH_SIZE];
  transfer out = {0, EXPLODE_ACCESS_DENIED, 0};
  result = create_temp(destination, temp, &out.handle);
  if (result != dos::FILE_OK) {
    dos::close_file(in.handle);
    return status_of(result, result == dos::FILE_PATH_NOT_FOUND ? EXPLODE_NO_DIRECTORY : EXPLODE_ACCESS_DENIED);
  }

  cmp_header header = {};
  const cmp_source reader = {&in, read_source};
  const cmp_sink writer = {&out, write_temp};
  explode_status status = status_of_result(cmp_decode(reader, writer, &header), in, out);
  dos::close_file(in.handle);
  // The date and time set now are the ones the file keeps when it is closed.
  if (status == EXPLODE_OK)
    dos::set_file_time(out.handle, header.dos_time, header.dos_date);
  result = dos::close_file(out.handle);
  if (status == EXPLODE_OK)
    status = status_of(result, EXPLODE_DISK_FULL);
  if (status == EXPLODE_OK && dos::break_pressed())
    status = EXPLODE_INTERRUPTED;
  if (status == EXPLODE_OK) {
    char aside[EXPLODE_PATH_SIZE];
    status = replace_destination(temp, destination, aside);
  }
  if (status != EXPLODE_OK) {
    dos::remove_file(temp);
    return status;
  }
  *length = out.written;
  return EXPLODE_OK;
}

}  // namespace

explode_status expand_file(const char* source, const char* destination, uint32_t* length) {
  *length = 0;
  uint16_t window = 0;
  if (dos::allocate_block(CMP_WINDOW_PARAGRAPHS, &window) != 0)
    return EXPLODE_NO_MEMORY;
  cmp_place_window(window);
  const explode_status status = expand_into(source, destination, length);
  dos::release_block(window);
  return status;
}

const char* explode_reason(explode_status status) {
  switch (status) {
    case EXPLODE_OK:
      return "expanded";
    case EXPLODE_USAGE:
      return "usage: EXPLODE source destination";
    case EXPLODE_SOURCE_MISSING:
      return "cannot open the file";
    case EXPLODE_SOURCE_UNREADABLE:
      return "cannot read the file";
    case EXPLODE_NOT_CMP:
      return "not a .CMP file this program can expand";
    case EXPLODE_DAMAGED:
      return "the compressed data is damaged";
    case EXPLODE_NO_DIRECTORY:
      return "the destination directory does not exist";
    case EXPLODE_DISK_FULL:
      return "the disk is full";
    case EXPLODE_WRITE_PROTECTED:
      return "the disk is write-protected";
    case EXPLODE_NOT_READY:
      return "the drive is not ready";
    case EXPLODE_ACCESS_DENIED:
      return "the destination cannot be written";
    case EXPLODE_INTERRUPTED:
      return "interrupted";
    case EXPLODE_NO_MEMORY:
      return "not enough memory (it needs 64 KB more)";
  }
  return "failed";
}
