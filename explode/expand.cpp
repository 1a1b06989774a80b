// expand_file: decode into a temporary file in the destination's directory,
// check it, then put it in the destination's place.
#include "explode/expand.h"

#include "cmp/decode.h"
#include "cmp/decode_stream.h"
#include "dos/files.h"
#include "dos/services.h"
#include "explode/leftovers.h"

namespace {

// The decoder's state: in the program's .bss, as its one segment holds it.
cmpdec::stream decoder;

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

bool taken(const char* path) {
  uint16_t attributes = 0;
  return dos::file_attributes(path, &attributes) == dos::FILE_OK;
}

// The new file of the first set none of whose names is taken; create_new_file
// never takes over a file that is already there.
dos::file_result create_temp(const char* destination, set_names* names, uint16_t* handle) {
  dos::file_result result = dos::FILE_PATH_NOT_FOUND;
  for (uint16_t n = 0; n < LEFTOVER_SETS; ++n) {
    if (!name_set(destination, n, names))
      return dos::FILE_PATH_NOT_FOUND;
    if (taken(names->note) || taken(names->old_file)) {
      result = dos::FILE_EXISTS;
      continue;
    }
    result = dos::create_new_file(names->new_file, handle);
    if (result != dos::FILE_EXISTS)
      return result;
  }
  return result;
}

// The note: the destination's name and CR LF, complete on the disk (closed)
// before the old destination is set aside, so that a later run knows where
// the old file belongs.
dos::file_result write_note(const char* note, const char* destination) {
  uint16_t handle = 0;
  dos::file_result result = dos::create_new_file(note, &handle);
  if (result != dos::FILE_OK)
    return result;
  const char* name = destination + directory_length(destination);
  uint16_t length = 0;
  while (name[length] != 0)
    ++length;
  result = dos::write_file(handle, name, length);
  if (result == dos::FILE_OK)
    result = dos::write_file(handle, "\r\n", 2);
  const dos::file_result closed = dos::close_file(handle);
  return result != dos::FILE_OK ? result : closed;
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

// Puts the new file in the destination's place. An old destination is
// first renamed aside, after the note that names it, and only removed once
// the new file has its name, so that at every moment the destination holds
// the old file or the new one, or, between the two renames, the old file
// waits under its set's name for this run or the next to finish.
explode_status replace_destination(const set_names& names, const char* destination) {
  uint16_t attributes = 0;
  const dos::file_result found = dos::file_attributes(destination, &attributes);
  const bool old_destination = found == dos::FILE_OK;
  if (found != dos::FILE_OK && found != dos::FILE_NOT_FOUND)
    return status_of(found, EXPLODE_NO_DIRECTORY);
  if (old_destination && (attributes & (dos::ATTRIBUTE_READ_ONLY | dos::ATTRIBUTE_DIRECTORY)))
    return EXPLODE_ACCESS_DENIED;
  dos::file_result result = old_destination ? write_note(names.note, destination) : dos::FILE_OK;
  // Ctrl-C counts until the first rename: also when it came after the last
  // write, during a close or while the note was written.
  if (result == dos::FILE_OK && dos::break_pressed())
    result = dos::FILE_INTERRUPTED;
  if (result == dos::FILE_OK && old_destination)
    result = dos::rename_file(destination, names.old_file);
  if (result != dos::FILE_OK) {
    if (old_destination)
      dos::remove_file(names.note);
    return status_of(result, EXPLODE_ACCESS_DENIED);
  }
  result = dos::rename_file(names.new_file, destination);
  if (result != dos::FILE_OK) {
    // The note goes only with the old file back in place; else it tells
    // the next run where the old file belongs.
    if (old_destination && dos::rename_file(names.old_file, destination) == dos::FILE_OK)
      dos::remove_file(names.note);
    return status_of(result, EXPLODE_ACCESS_DENIED);
  }
  if (old_destination && dos::remove_file(names.old_file) == dos::FILE_OK)
    dos::remove_file(names.note);
  return EXPLODE_OK;
}

explode_status expand_into(const char* source, const char* destination, uint32_t* length, bool* source_at_fault) {
  transfer in = {0, EXPLODE_SOURCE_UNREADABLE, 0};
  dos::file_result result = dos::open_file(source, &in.handle);
  *source_at_fault = true;
  if (result != dos::FILE_OK)
    return status_of(result, EXPLODE_SOURCE_MISSING);
  *source_at_fault = false;

  set_names names;
  transfer out = {0, EXPLODE_ACCESS_DENIED, 0};
  result = create_temp(destination, &names, &out.handle);
  if (result != dos::FILE_OK) {
    dos::close_file(in.handle);
    return status_of(result, result == dos::FILE_PATH_NOT_FOUND ? EXPLODE_NO_DIRECTORY : EXPLODE_ACCESS_DENIED);
  }

  cmp_header header = {};
  const cmp_source reader = {&in, read_source};
  const cmp_sink writer = {&out, write_temp};
  const cmp_result decoded = cmp_decode(decoder, reader, writer, &header);
  explode_status status = status_of_result(decoded, in, out);
  // A write the destination's disk refused, and Ctrl-C, are no fault of the source.
  *source_at_fault = decoded != CMP_OK && decoded != CMP_WRITE_FAILED && status != EXPLODE_INTERRUPTED;
  dos::close_file(in.handle);
  // The date and time set now are the ones the file keeps when it is closed.
  if (status == EXPLODE_OK)
    dos::set_file_time(out.handle, header.dos_time, header.dos_date);
  result = dos::close_file(out.handle);
  if (status == EXPLODE_OK)
    status = status_of(result, EXPLODE_DISK_FULL);
  if (status == EXPLODE_OK)
    status = replace_destination(names, destination);
  if (status != EXPLODE_OK) {
    dos::remove_file(names.new_file);
    return status;
  }
  *length = out.written;
  return EXPLODE_OK;
}

}  // namespace

explode_status expand_file(const char* source, const char* destination, uint32_t* length, bool* source_at_fault) {
  *length = 0;
  *source_at_fault = true;
  uint16_t window = 0;
  if (dos::allocate_block(CMP_WINDOW_PARAGRAPHS, &window) != 0)
    return EXPLODE_NO_MEMORY;
  cmp_place_window(window);
  const explode_status status = expand_into(source, destination, length, source_at_fault);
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
