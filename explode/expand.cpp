// expand_file: decode into a temporary file in the destination's directory,
// check it, then put it in the destination's place.
#include "explode/expand.h"

#include "cmp/decode.h"
#include "dos/raw.h"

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

// A DOS error after INT 24h answered "fail", or a plain one, as a status.
explode_status status_of_error(uint16_t error, explode_status otherwise) {
  if (raw::critical_error_seen() || error == raw::ERROR_FAIL_ON_INT24)
    return raw::critical_error_code() == raw::CRITICAL_WRITE_PROTECT ? EXPLODE_WRITE_PROTECTED : EXPLODE_NOT_READY;
  if (error == raw::ERROR_WRITE_PROTECT)
    return EXPLODE_WRITE_PROTECTED;
  if (error == raw::ERROR_NOT_READY)
    return EXPLODE_NOT_READY;
  return otherwise;
}

int read_source(void* ctx, uint8_t* buffer, uint16_t max, uint16_t* got) {
  transfer* t = static_cast<transfer*>(ctx);
  const uint16_t error = raw::read(t->handle, buffer, max, got);
  if (raw::break_seen()) {
    t->failure = EXPLODE_INTERRUPTED;
    return 1;
  }
  if (error != 0) {
    t->failure = status_of_error(error, EXPLODE_SOURCE_UNREADABLE);
    return 1;
  }
  return 0;
}

int write_temp(void* ctx, const uint8_t* buffer, uint16_t count) {
  transfer* t = static_cast<transfer*>(ctx);
  uint16_t done = 0;
  const uint16_t error = raw::write(t->handle, buffer, count, &done);
  raw::poll_break();
  if (raw::break_seen()) {
    t->failure = EXPLODE_INTERRUPTED;
    return 1;
  }
  if (error != 0) {
    t->failure = status_of_error(error, EXPLODE_ACCESS_DENIED);
    return 1;
  }
  // DOS reports a full disk as a short write with carry clear.
  if (done != count) {
    t->failure = EXPLODE_DISK_FULL;
    return 1;
  }
  t->written += done;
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

// A new temporary file beside the destination; create_new never takes over
// a file that is already there.
uint16_t create_temp(const char* destination, char* temp, uint16_t* handle) {
  uint16_t error = raw::ERROR_PATH_NOT_FOUND;
  for (int n = 0; n < TEMP_NAME_TRIES && temp_name(destination, n, temp); ++n) {
    error = raw::create_new(temp, 0, handle);
    if (error != raw::ERROR_FILE_EXISTS)
      return error;
  }
  return error;
}

// A name beside the destination that no file has, for the old destination.
bool free_name(const char* destination, char* name) {
  for (int n = TEMP_NAME_TRIES; n < 2 * TEMP_NAME_TRIES && temp_name(destination, n, name); ++n) {
    uint16_t attributes = 0;
    if (raw::get_attributes(name, &attributes) == raw::ERROR_FILE_NOT_FOUND)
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
  const uint16_t found = raw::get_attributes(destination, &attributes);
  if (found == 0) {
    if (attributes & (raw::ATTRIBUTE_READ_ONLY | raw::ATTRIBUTE_DIRECTORY))
      return EXPLODE_ACCESS_DENIED;
    if (!free_name(destination, aside))
      return EXPLODE_ACCESS_DENIED;
    const uint16_t error = raw::rename(destination, aside);
    if (error != 0)
      return status_of_error(error, EXPLODE_ACCESS_DENIED);
  } else if (found != raw::ERROR_FILE_NOT_FOUND) {
    return status_of_error(found, EXPLODE_NO_DIRECTORY);
  }
  const uint16_t error = raw::rename(temp, destination);
  if (error != 0) {
    if (found == 0)
      raw::rename(aside, destination);
    return status_of_error(error, EXPLODE_ACCESS_DENIED);
  }
  if (found == 0)
    raw::remove(aside);
  return EXPLODE_OK;
}

}  // namespace

explode_status expand_file(const char* source, const char* destination, uint32_t* length) {
  *length = 0;
  raw::clear_critical_error();
  transfer in = {0, EXPLODE_SOURCE_UNREADABLE, 0};
  uint16_t error = raw::open(source, raw::OPEN_READ, &in.handle);
  if (error != 0)
    return status_of_error(error, EXPLODE_SOURCE_MISSING);

  char temp[EXPLODE_PATH_SIZE];
  transfer out = {0, EXPLODE_ACCESS_DENIED, 0};
  error = create_temp(destination, temp, &out.handle);
  if (error != 0) {
    raw::close(in.handle);
    return status_of_error(error, error == raw::ERROR_PATH_NOT_FOUND ? EXPLODE_NO_DIRECTORY : EXPLODE_ACCESS_DENIED);
  }

  cmp_header header = {};
  const cmp_source reader = {&in, read_source};
  const cmp_sink writer = {&out, write_temp};
  explode_status status = status_of_result(cmp_decode(reader, writer, &header), in, out);
  raw::close(in.handle);
  // The date and time set now are the ones the file keeps when it is closed.
  if (status == EXPLODE_OK)
    raw::set_file_time(out.handle, header.dos_time, header.dos_date);
  error = raw::close(out.handle);
  if (error != 0) {
    // Closing writes the directory entry; if that failed, try once more so
    // that the file is no longer open when it is removed.
    raw::close(out.handle);
    if (status == EXPLODE_OK)
      status = status_of_error(error, EXPLODE_DISK_FULL);
  }
  if (status == EXPLODE_OK && raw::break_seen())
    status = EXPLODE_INTERRUPTED;
  if (status == EXPLODE_OK) {
    char aside[EXPLODE_PATH_SIZE];
    status = replace_destination(temp, destination, aside);
  }
  if (status != EXPLODE_OK) {
    raw::remove(temp);
    return status;
  }
  *length = out.written;
  return EXPLODE_OK;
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
  }
  return "failed";
}
