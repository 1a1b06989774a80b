// expand_file: read the header, get the window the file needs, decode into
// a temporary file in the destination's directory, check it, then put it
// in the destination's place.
#include "explode/expand.h"

#include "cmp/decode.h"
#include "dos/files.h"
#include "dos/services.h"
#include "explode/leftovers.h"

namespace {

// The decoder's state: in the program's .bss, as its one segment holds it.
cmp_decoder decoder;

// What went wrong inside a read or write callback, for the decoder's caller.
struct transfer {
  uint16_t handle;
  explode_status failure;
  bool written;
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
  // Until DOS writes the file's directory entry it holds no first cluster,
  // and the clusters DOS has chained in the FAT are lost to a power cut
  // for good: committed once, after the first write (expand.h). A failed
  // commit (DOS before 3.3 lacks it) leaves the file as it was: the writes
  // say whether the disk takes the bytes.
  static_assert(EXPLODE_COMMITS_PER_FILE == 1, "one commit, after the first write");
  if (!t->written) {
    t->written = true;
    dos::commit_file(t->handle);
  }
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
    // A directory may have the new file's name too: MS-DOS refuses to
    // create over it as access denied, DOSBox makes a second entry of
    // the name on an image.
    if (taken(names->note) || taken(names->old_file) || taken(names->new_file)) {
      result = dos::FILE_EXISTS;
      continue;
    }
    result = dos::create_new_file(names->new_file, handle);
    if (result != dos::FILE_EXISTS)
      return result;
  }
  return result;
}

// A path whose directory DOS cannot find, when the path's drive is one DOS
// does not have: status 14, the drive for the message.
explode_status missing(const char* path, explode_status otherwise, explode_failure* failure) {
  if (path[0] == 0 || path[1] != ':' || dos::drive_exists(path[0]))
    return otherwise;
  failure->detail[0] = dos::upper(path[0]);
  failure->detail[1] = ':';
  failure->detail[2] = 0;
  return EXPLODE_NO_DRIVE;
}

// The note: the destination's name and CR LF, complete on the disk (closed)
// before the old destination is set aside, so that a later run knows where
// the old file belongs.
dos::file_result write_note(const char* note, const char* destination) {
  uint16_t handle = 0;
  dos::file_result result = dos::create_new_file(note, &handle);
  if (result != dos::FILE_OK)
    return result;
  // One write: the note's cluster then reaches the disk's FAT only with
  // its directory entry, at the close, and a power cut loses none.
  const char* name = destination + directory_length(destination);
  char text[EXPLODE_PATH_SIZE + 2];
  uint16_t length = 0;
  for (; name[length] != 0; ++length)
    text[length] = name[length];
  text[length++] = '\r';
  text[length++] = '\n';
  result = dos::write_file(handle, text, length);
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
  // The new file takes the old one's hidden and system bits (read-only
  // ones were refused above) once it has its name: set on the temporary
  // file, they would make it one that no later run removes.
  const uint16_t kept = attributes & (dos::ATTRIBUTE_HIDDEN | dos::ATTRIBUTE_SYSTEM);
  if (old_destination && kept != 0)
    dos::set_file_attributes(destination, uint16_t(kept | dos::ATTRIBUTE_ARCHIVE));
  if (old_destination && dos::remove_file(names.old_file) == dos::FILE_OK)
    dos::remove_file(names.note);
  return EXPLODE_OK;
}

// After the header, with the window placed: the temporary file, the data,
// the checks, the swap. The source is closed here, once it is read.
explode_status expand_into(transfer& in, const cmp_header& header, const char* destination, explode_failure* failure) {
  failure->source_at_fault = false;
  set_names names;
  transfer out = {0, EXPLODE_ACCESS_DENIED, false};
  dos::file_result result = create_temp(destination, &names, &out.handle);
  if (result != dos::FILE_OK) {
    dos::close_file(in.handle);
    if (result == dos::FILE_PATH_NOT_FOUND)
      return missing(destination, EXPLODE_NO_DIRECTORY, failure);
    // A new name that the directory cannot take: MS-DOS says access
    // denied, DOSBox "file not found" (the name was free).
    if (result == dos::FILE_DENIED || result == dos::FILE_NOT_FOUND)
      return EXPLODE_DIRECTORY_FULL;
    return status_of(result, EXPLODE_ACCESS_DENIED);
  }

  const cmp_sink writer = {&out, write_temp};
  const cmp_result decoded = cmp_decode_data(decoder, writer, header);
  explode_status status = status_of_result(decoded, in, out);
  // A write the destination's disk refused, and Ctrl-C, are no fault of the source.
  failure->source_at_fault = decoded != CMP_OK && decoded != CMP_WRITE_FAILED && status != EXPLODE_INTERRUPTED;
  dos::close_file(in.handle);
  // The date and time set now are the ones the file keeps when it is closed.
  if (status == EXPLODE_OK)
    dos::set_file_time(out.handle, header.dos_time, header.dos_date);
  result = dos::close_file(out.handle);
  if (status == EXPLODE_OK)
    status = status_of(result, EXPLODE_DISK_FULL);
  if (status == EXPLODE_OK)
    status = replace_destination(names, destination);
  if (status != EXPLODE_OK)
    dos::remove_file(names.new_file);
  return status;
}

}  // namespace

// The header first, then the window its method needs (none for a method
// that never copies from its output), and only then any file of the
// destination's.
explode_status expand_file(const char* source, const char* destination, explode_failure* failure) {
  failure->source_at_fault = true;
  failure->detail[0] = 0;
  transfer in = {0, EXPLODE_SOURCE_UNREADABLE, false};
  const dos::file_result opened = dos::open_file(source, &in.handle);
  if (opened == dos::FILE_PATH_NOT_FOUND)
    return missing(source, EXPLODE_SOURCE_MISSING, failure);
  if (opened != dos::FILE_OK)
    return status_of(opened, EXPLODE_SOURCE_MISSING);
  cmp_header header = {};
  const cmp_source reader = {&in, read_source};
  // The header writes nothing: a failure there is the source's, but for
  // Ctrl-C.
  explode_status status = status_of_result(cmp_decode_header(decoder, reader, &header), in, in);
  failure->source_at_fault = status != EXPLODE_INTERRUPTED;
  const uint16_t paragraphs = status == EXPLODE_OK ? cmp_window_paragraphs(header) : 0;
  uint16_t window = 0;
  if (paragraphs != 0 && dos::allocate_block(paragraphs, &window) != 0) {
    kilobytes_text(paragraphs, failure->detail);
    status = EXPLODE_NO_MEMORY;
  }
  if (status != EXPLODE_OK) {
    dos::close_file(in.handle);
    return status;
  }
  cmp_place_window(window);
  status = expand_into(in, header, destination, failure);
  if (paragraphs != 0)
    dos::release_block(window);
  return status;
}

void kilobytes_text(uint16_t paragraphs, char* detail) {
  uint8_t kb = uint8_t((paragraphs + 63) >> 6);
  char tens = '0';
  for (; kb >= 10; kb = uint8_t(kb - 10))
    ++tens;
  if (tens != '0')
    *detail++ = tens;
  detail[0] = char('0' + kb);
  detail[1] = 0;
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
      return "not enough memory (it needs %s KB more)";
    case EXPLODE_DIRECTORY_FULL:
      return "the directory is full";
    case EXPLODE_NO_DRIVE:
      return "there is no drive %s";
    case EXPLODE_PROGRAM_DAMAGED:
      break;
  }
  return "failed";
}
