// The simulated DOS behind dos/raw.h for the host tests.
#include "sim_dos.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "dos/files.h"
#include "dos/raw.h"
#include "dos/runtime.h"

namespace {
// DOS error codes of the simulated calls besides those raw.h names.
constexpr uint16_t ERROR_INVALID_FUNCTION = 1;
constexpr uint16_t ERROR_INVALID_HANDLE = 6;
constexpr uint16_t ERROR_INVALID_BLOCK = 9;
constexpr uint16_t ERROR_NOT_SAME_DEVICE = 17;
constexpr uint16_t ERROR_SEEK = 25;

// 4400h DX: the console (device, standard input and output, not at end of
// input) and a file on drive C: (drive number 2, not a device).
constexpr uint16_t INFO_CONSOLE = 0x80D3;
constexpr uint16_t INFO_FILE_ON_C = 0x0002;

constexpr uint16_t NO_HANDLE = 0xFFFF;  // what the handle reads after a failed open or create
constexpr uint16_t DOS_2_0 = 0x0002;    // 30h AX: AL major, AH minor
constexpr uint8_t CTRL_Z = 0x1A;        // end of a text file
constexpr uint8_t GARBAGE = 0xCC;       // what memory holds that nothing wrote
}  // namespace

namespace sim {

namespace {
machine the_machine;

constexpr uint16_t FIRST_FILE_HANDLE = 5;
struct open_file {
  std::string path;
  uint32_t position = 0;
  bool writable = false;
};
std::map<uint16_t, open_file> handles;

// The directory entry of each file open for writing as DOS last wrote it:
// what the file falls back to when the power goes before it is closed.
std::map<std::string, file> entries_on_disk;
// Bytes of each such file whose clusters the disk's FAT holds.
std::map<std::string, size_t> fat_on_disk;

uint32_t clusters(size_t bytes) {
  const uint32_t size = the_machine.cluster_bytes;
  return uint32_t((bytes + size - 1) / size);
}

// The searches of find_first, by the number kept in the caller's area.
struct search {
  std::vector<std::pair<std::string, file>> found;  // name and entry of each match
  size_t next = 0;
};
std::vector<search> searches;

bool fails(call c) {
  machine& m = the_machine;
  ++m.calls;
  if (m.calls == m.cut_at_call)
    throw power_cut{};
  m.made.push_back(c);
  if (m.calls == m.break_at_call)
    m.break_pressed = true;
  if (m.calls == m.break_typed_at_call)
    m.break_typed = true;
  const bool fail = m.calls == m.fail_at_call || m.fail_at_calls.count(m.calls) != 0 || m.failing.count(c) != 0;
  if (fail)
    m.failed.push_back(c);
  return fail;
}

std::string upper(std::string s) {
  for (char& c : s)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool valid_name(const std::string& s) {
  for (char c : s)
    if (std::strchr("<>|\"+=;,[]*?", c) != nullptr || static_cast<unsigned char>(c) < 32)
      return false;
  return true;
}

std::string parent_of(const std::string& path) {
  const size_t slash = path.rfind('\\');
  if (slash == std::string::npos || slash <= 2)
    return path.substr(0, 3);
  return path.substr(0, slash);
}

bool is_dir(const std::string& path) { return the_machine.directories.count(path) != 0; }

// Entries, files and directories, directly in a directory.
size_t names_in(const std::string& dir) {
  size_t n = 0;
  for (const auto& f : the_machine.files)
    n += parent_of(f.first) == dir;
  for (const std::string& d : the_machine.directories)
    n += d.size() > 3 && parent_of(d) == dir;
  return n;
}
}  // namespace

machine& dos() { return the_machine; }

const char* name_of(call c) {
#define SIM_CALL_NAME(name) #name,
  static const char* const NAMES[] = {SIM_RAW_CALLS(SIM_CALL_NAME)};
#undef SIM_CALL_NAME
  return NAMES[int(c)];
}

void reset() {
  the_machine = machine{};
  the_machine.current_dir['A'] = "\\";
  the_machine.current_dir['C'] = "\\";
  the_machine.environment = environment_block({"PATH=Z:\\", "COMSPEC=Z:\\COMMAND.COM"});
  handles.clear();
  entries_on_disk.clear();
  fat_on_disk.clear();
  searches.clear();
}

void reboot() {
  const machine before = the_machine;
  reset();
  machine& m = the_machine;
  m.directories = before.directories;
  m.files = before.files;
  m.free_space = before.free_space;
  m.root_entries = before.root_entries;
  m.write_protected = before.write_protected;
  m.cluster_bytes = before.cluster_bytes;
  m.lost_clusters = before.lost_clusters;
  m.empty_dir_is_current = before.empty_dir_is_current;
  m.version = before.version;
  m.environment = before.environment;
}

void power_off() {
  for (const auto& entry : entries_on_disk) {
    auto f = the_machine.files.find(entry.first);
    if (f == the_machine.files.end())
      continue;
    const uint32_t in_fat = clusters(fat_on_disk[entry.first]);
    const uint32_t held = clusters(entry.second.data.size());
    f->second = entry.second;
    // An entry without a first cluster leads to none of them.
    if (held == 0)
      the_machine.lost_clusters += in_fat;
    else if (in_fat > held)
      f->second.chain_beyond = in_fat - held;
  }
  entries_on_disk.clear();
  fat_on_disk.clear();
  handles.clear();
}

long stray_clusters() {
  long stray = the_machine.lost_clusters;
  for (const auto& f : the_machine.files)
    stray += f.second.chain_beyond;
  return stray;
}

std::vector<uint8_t> environment_block(const std::vector<std::string>& strings, const char* path) {
  std::vector<uint8_t> block;
  for (const std::string& s : strings) {
    block.insert(block.end(), s.begin(), s.end());
    block.push_back(0);
  }
  block.push_back(0);
  if (path != nullptr) {
    block.push_back(1);
    block.push_back(0);
    block.insert(block.end(), path, path + std::strlen(path));
    block.push_back(0);
  }
  return block;
}

std::vector<std::string> strings_of(const std::vector<uint8_t>& block) {
  std::vector<std::string> strings;
  size_t i = 0;
  while (i < block.size() && block[i] != 0) {
    std::string s;
    while (i < block.size() && block[i] != 0)
      s += char(block[i++]);
    strings.push_back(s);
    ++i;
  }
  return strings;
}

std::string resolve(const std::string& name_in) {
  machine& m = the_machine;
  std::string name = upper(name_in);
  char drive = m.current_drive;
  if (name.size() >= 2 && name[1] == ':') {
    drive = name[0];
    name = name.substr(2);
  }
  std::string path;
  if (!name.empty() && name[0] == '\\') {
    path = name;
  } else {
    path = m.current_dir.count(drive) ? m.current_dir[drive] : "\\";
    if (path.back() != '\\')
      path += '\\';
    path += name;
  }
  // Fold ".", ".." and doubled or trailing backslashes as DOS does.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos)
      end = path.size();
    std::string part = path.substr(start, end - start);
    // A name is blank-padded to 8.3 in the directory: trailing blanks do not count.
    while (!part.empty() && part.back() == ' ')
      part.pop_back();
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string full = std::string(1, drive) + ":";
  for (const std::string& p : parts)
    full += "\\" + p;
  if (parts.empty())
    full += "\\";
  return full;
}

int run_program() {
  dos::reset_output();
  dos::reset_input();
  try {
    dos::start_program();
    dos::run_program();
  } catch (const exited& e) {
    return e.status;
  } catch (const power_cut&) {
    power_off();
    return CUT;
  }
  throw std::logic_error("the program returned without ending through DOS");
}

}  // namespace sim

using sim::call;
using sim::fails;

namespace raw {

namespace {
std::string first_match(const std::string& full, bool directories_only);
}  // namespace

uint16_t get_version() {
  if (fails(call::get_version))
    return DOS_2_0;  // the only way this call "fails"
  return sim::dos().version;
}

uint16_t change_dir(const char* path) {
  sim::machine& m = sim::dos();
  if (fails(call::change_dir))
    return m.fault_error;
  const std::string text = path;
  if (text.empty() && m.empty_dir_is_current)
    return 0;
  const bool wildcard = m.wildcards_match && text.find_first_of("*?") != std::string::npos;
  if (text.empty() || text[0] == ' ' || (!m.lax_directory_names && !wildcard && !sim::valid_name(text)))
    return text.empty() || text[0] == ' ' ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  const std::string full = first_match(sim::resolve(text), true);
  if (!sim::is_dir(full))
    return ERROR_PATH_NOT_FOUND;
  m.current_dir[full[0]] = full.substr(2);
  return 0;
}

uint8_t current_drive() {
  fails(call::current_drive);  // 19h cannot fail
  return uint8_t(sim::dos().current_drive - 'A');
}

uint16_t current_dir(uint8_t drive, char* buffer) {
  sim::machine& m = sim::dos();
  if (fails(call::current_dir))
    return m.fault_error;
  const char letter = drive == 0 ? m.current_drive : char('A' + drive - 1);
  if (drive > 26 || !sim::is_dir(std::string(1, letter) + ":\\"))
    return ERROR_INVALID_DRIVE;
  // Without drive and leading backslash. A name longer than a DOS keeps
  // (one that a lax 3Bh took) fills all 80 bytes without its end.
  const std::string dir = m.current_dir.count(letter) ? m.current_dir[letter].substr(1) : "";
  const size_t n = std::min<size_t>(dir.size(), CURRENT_DIR_SIZE);
  std::memcpy(buffer, dir.data(), n);
  if (n < CURRENT_DIR_SIZE)
    buffer[n] = 0;
  return 0;
}

namespace {
// A read of handle 0 at the end of a redirected file on a DOS that raises a
// critical error there: the program's own handler fails the call; without
// one DOS asks at the console.
bool input_end_raises(sim::machine& m) {
  if (!m.input_end_is_critical || m.input_is_device || m.input_position < m.input.size())
    return false;
  if (m.critical_catches == 0 && !m.handlers_installed)
    throw sim::prompt_left_waiting{"Out of input reading drive C / Abort, Fail?"};
  m.critical_error = true;
  m.critical_code = 2;
  return true;
}
}  // namespace

uint16_t read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
  sim::machine& m = sim::dos();
  *done = 0;
  if (fails(call::read))
    return m.fault_error;
  if (handle == STDIN && input_end_raises(m))
    return ERROR_FAIL_ON_INT24;
  if (handle == STDIN) {
    size_t n = std::min<size_t>(count, m.input.size() - m.input_position);
    if (m.max_read != 0)
      n = std::min(n, m.max_read);
    if (m.input_is_device) {
      // The console hands over one typed line at a time.
      const size_t lf = m.input.find('\n', m.input_position);
      if (lf != std::string::npos)
        n = std::min(n, lf + 1 - m.input_position);
    }
    std::memcpy(buffer, m.input.data() + m.input_position, n);
    m.input_position += n;
    *done = uint16_t(n);
    return 0;
  }
  auto h = sim::handles.find(handle);
  if (h == sim::handles.end())
    return ERROR_INVALID_HANDLE;
  const sim::file& f = m.files[h->second.path];
  size_t n = h->second.position < f.data.size() ? std::min<size_t>(count, f.data.size() - h->second.position) : 0;
  if (m.max_read != 0)
    n = std::min(n, m.max_read);
  if (n != 0)  // an empty file's bytes may be no memory at all
    std::memcpy(buffer, f.data.data() + h->second.position, n);
  h->second.position += uint32_t(n);
  *done = uint16_t(n);
  return 0;
}

uint16_t write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) {
  sim::machine& m = sim::dos();
  *done = 0;
  if (fails(call::write))
    return m.fault_error;
  const char* bytes = static_cast<const char*>(buffer);
  if (handle == STDOUT) {
    size_t n = count;
    if (m.output_room >= 0) {
      n = std::min<size_t>(n, size_t(m.output_room));
      m.output_room -= long(n);
    }
    m.output.append(bytes, n);
    m.output_writes.push_back(count);
    *done = uint16_t(n);
    return 0;
  }
  if (handle == STDERR) {
    m.error_output.append(bytes, count);
    *done = count;
    return 0;
  }
  auto h = sim::handles.find(handle);
  if (h == sim::handles.end() || !h->second.writable)
    return h == sim::handles.end() ? 6 : ERROR_ACCESS_DENIED;
  sim::file& f = m.files[h->second.path];
  size_t n = count;
  const char drive = h->second.path[0];
  if (m.free_space.count(drive)) {
    n = std::min<size_t>(n, size_t(std::max(0L, m.free_space[drive])));
    m.free_space[drive] -= long(n);
  }
  // This write needs DOS's buffers: the clusters of the writes before it
  // are in the disk's FAT by now.
  size_t& in_fat = sim::fat_on_disk[h->second.path];
  in_fat = std::max(in_fat, f.data.size());
  // CX = 0 truncates the file at the pointer.
  if (count == 0)
    f.data.resize(h->second.position);
  if (f.data.size() < h->second.position + n)
    f.data.resize(h->second.position + n);
  std::memcpy(f.data.data() + h->second.position, bytes, n);
  h->second.position += uint32_t(n);
  *done = uint16_t(n);
  return 0;
}

uint16_t seek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t* position) {
  sim::machine& m = sim::dos();
  *position = 0;
  if (fails(call::seek))
    return m.fault_error;
  if (handle == STDIN) {
    if (m.input_is_device || m.input_seek_fails)
      return ERROR_INVALID_FUNCTION;
    const long base = origin == 0 ? 0 : origin == 1 ? long(m.input_position) : long(m.input.size());
    const long target = base + offset;
    if (target < 0)
      return ERROR_SEEK;
    m.input_position = size_t(target);
    *position = uint32_t(target);
    return 0;
  }
  auto h = sim::handles.find(handle);
  if (h == sim::handles.end())
    return ERROR_INVALID_HANDLE;
  const long size = long(m.files[h->second.path].data.size());
  const long base = origin == 0 ? 0 : origin == 1 ? long(h->second.position) : size;
  h->second.position = uint32_t(base + offset);
  *position = h->second.position;
  return 0;
}

uint16_t device_info(uint16_t handle, uint16_t* info) {
  sim::machine& m = sim::dos();
  *info = 0;
  if (fails(call::device_info))
    return m.fault_error;
  if (handle == STDIN)
    *info = m.input_is_device ? INFO_CONSOLE : INFO_FILE_ON_C;
  else if (handle == STDOUT)
    *info = m.output_is_device ? INFO_CONSOLE : INFO_FILE_ON_C;
  else if (handle == STDERR)
    *info = INFO_CONSOLE;
  else if (sim::handles.count(handle) == 0)
    return ERROR_INVALID_HANDLE;
  return 0;
}

uint8_t read_char() {
  sim::machine& m = sim::dos();
  fails(call::read_char);
  if (m.on_key)
    m.on_key(m);
  if (input_end_raises(m))
    return GARBAGE;
  if (m.input_position < m.input.size())
    return uint8_t(m.input[m.input_position++]);
  // At end of a redirected file DOS hands back garbage: the last byte again.
  return m.input.empty() ? CTRL_Z : uint8_t(m.input.back());
}

char switch_char() {
  fails(call::switch_char);
  return sim::dos().switch_character;
}

uint16_t allocate(uint16_t paragraphs, uint16_t* segment) {
  sim::machine& m = sim::dos();
  *segment = 0;
  if (fails(call::allocate) || paragraphs > m.free_paragraphs)
    return ERROR_NO_MEMORY;
  m.free_paragraphs -= paragraphs;
  *segment = m.next_segment;
  m.blocks[m.next_segment] = std::vector<uint8_t>(size_t(paragraphs) * 16, GARBAGE);
  m.next_segment = uint16_t(m.next_segment + paragraphs + 1);
  return 0;
}

uint16_t release(uint16_t segment) {
  sim::machine& m = sim::dos();
  if (fails(call::release))
    return m.fault_error;
  auto b = m.blocks.find(segment);
  if (b == m.blocks.end())
    return ERROR_INVALID_BLOCK;
  m.free_paragraphs += long(b->second.size() / 16);
  m.blocks.erase(b);
  return 0;
}

uint16_t resize(uint16_t segment, uint16_t paragraphs) {
  sim::machine& m = sim::dos();
  if (fails(call::resize) || m.memory_short)
    return ERROR_NO_MEMORY;
  if (segment != sim::OWN_SEGMENT || paragraphs != dos::PROGRAM_PARAGRAPHS)
    throw std::logic_error("unexpected resize");
  return 0;
}

void far_read(uint16_t segment, uint16_t offset, void* buffer, uint16_t count) {
  sim::machine& m = sim::dos();
  uint8_t* out = static_cast<uint8_t*>(buffer);
  for (uint16_t i = 0; i < count; ++i) {
    const uint32_t at = uint32_t(offset) + i;
    uint8_t byte = GARBAGE;  // memory behind a block
    if (segment == sim::OWN_SEGMENT && at == dos::PSP_ENVIRONMENT)
      byte = uint8_t(m.environment.empty() ? 0 : sim::ENV_SEGMENT & 0xFF);
    else if (segment == sim::OWN_SEGMENT && at == dos::PSP_ENVIRONMENT + 1)
      byte = uint8_t(m.environment.empty() ? 0 : sim::ENV_SEGMENT >> 8);
    else if (segment == sim::OWN_SEGMENT && at == dos::PSP_TAIL)
      byte = uint8_t(m.command_tail.size());
    else if (segment == sim::OWN_SEGMENT && at > dos::PSP_TAIL && at <= dos::PSP_TAIL + m.command_tail.size())
      byte = uint8_t(m.command_tail[at - dos::PSP_TAIL - 1]);
    else if (segment == sim::OWN_SEGMENT && at == dos::PSP_TAIL + 1 + m.command_tail.size())
      byte = '\r';
    else if (segment == sim::ENV_SEGMENT && at < m.environment.size())
      byte = m.environment[at];
    else if (m.blocks.count(segment) && at < m.blocks[segment].size())
      byte = m.blocks[segment][at];
    out[i] = byte;
  }
}

void far_write(uint16_t segment, uint16_t offset, const void* buffer, uint16_t count) {
  sim::machine& m = sim::dos();
  auto b = m.blocks.find(segment);
  if (b == m.blocks.end() || size_t(offset) + count > b->second.size())
    throw std::logic_error("far write outside an allocated block");
  std::memcpy(b->second.data() + offset, buffer, count);
}

uint16_t own_segment() { return sim::OWN_SEGMENT; }

uint16_t exec(const char* program, uint16_t environment, const uint8_t* tail) {
  sim::machine& m = sim::dos();
  sim::exec_record record;
  record.program = program;
  record.tail.assign(reinterpret_cast<const char*>(tail), size_t(tail[0]) + 2);
  if (m.critical_catches != 0)
    throw std::logic_error("a child started with the program's critical-error handler in place");
  auto b = m.blocks.find(environment);
  if (environment == 0)  // DOS copies the program's own
    record.environment = m.environment;
  else if (b == m.blocks.end())
    throw std::logic_error("exec with an environment that is no allocated block");
  else
    record.environment = b->second;
  m.execs.push_back(record);
  if (fails(call::exec))
    return m.fault_error;
  if (m.exec_error != 0)
    return m.exec_error;
  if (m.exec_refuses && m.exec_refuses(record.program) != 0)
    return m.exec_refuses(record.program);
  if (m.child)
    m.child(m, record);
  return 0;
}

uint16_t child_status() {
  fails(call::child_status);
  return sim::dos().child_ended;
}

uint16_t input_status(uint16_t handle, bool* ready) {
  sim::machine& m = sim::dos();
  *ready = false;
  if (fails(call::input_status))
    return m.fault_error;
  if (handle != STDIN)
    return sim::handles.count(handle) ? 0 : ERROR_INVALID_HANDLE;
  // The console: a key may come. A file: bytes until its end.
  *ready = m.input_is_device || m.input_position < m.input.size();
  return 0;
}

uint16_t largest_block(uint16_t* paragraphs) {
  sim::machine& m = sim::dos();
  *paragraphs = 0;
  if (fails(call::largest_block))
    return m.fault_error;
  *paragraphs = uint16_t(std::min(m.free_paragraphs, 0xFFFFL));
  return 0;
}

void select_drive(uint8_t drive) {
  sim::machine& m = sim::dos();
  fails(call::select_drive);
  const char letter = char('A' + drive);
  // DOS takes any drive up to LASTDRIVE; one without a disk stays unselected here.
  for (const std::string& d : m.directories)
    if (d[0] == letter) {
      m.current_drive = letter;
      return;
    }
}

void catch_critical_errors() { ++sim::dos().critical_catches; }
void release_critical_errors() {
  sim::machine& m = sim::dos();
  if (m.critical_catches == 0)
    throw std::logic_error("release_critical_errors without catch_critical_errors");
  --m.critical_catches;
  ++m.critical_releases;
}

uint16_t mux_1600() {
  fails(call::mux_1600);
  ++sim::dos().mux_calls;
  return sim::dos().mux_answer;
}

void terminate(uint8_t status) { throw sim::exited{status}; }

// Files, by full upper-case path.
namespace {
uint16_t new_handle(const std::string& path, bool writable, uint16_t* handle) {
  uint16_t h = sim::FIRST_FILE_HANDLE;
  while (sim::handles.count(h))
    ++h;
  sim::handles[h] = sim::open_file{path, 0, writable};
  if (writable && !sim::entries_on_disk.count(path)) {
    sim::entries_on_disk[path] = sim::dos().files[path];
    sim::fat_on_disk[path] = sim::dos().files[path].data.size();
  }
  *handle = h;
  return 0;
}

bool open_for_writing(const std::string& path) {
  for (const auto& h : sim::handles)
    if (h.second.path == path && h.second.writable)
      return true;
  return false;
}
}  // namespace

uint16_t open(const char* path, uint8_t mode, uint16_t* handle) {
  sim::machine& m = sim::dos();
  *handle = NO_HANDLE;
  if (fails(call::open))
    return m.fault_error;
  const std::string full = sim::resolve(path);
  if (m.not_ready.count(full[0])) {
    // Drive not ready: the program's handler fails the call, else DOS asks.
    if (m.critical_catches == 0 && !m.handlers_installed)
      throw sim::prompt_left_waiting{std::string("Not ready reading drive ") + full[0] + " / Abort, Retry, Fail?"};
    m.critical_error = true;
    m.critical_code = 2;
    return ERROR_FAIL_ON_INT24;
  }
  auto f = m.files.find(full);
  if (f == m.files.end())
    return sim::is_dir(sim::parent_of(full)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  const bool writable = (mode & 3) != 0;
  if (writable && (f->second.attributes & dos::ATTRIBUTE_READ_ONLY))
    return ERROR_ACCESS_DENIED;
  return new_handle(full, writable, handle);
}

static uint16_t create_file(const char* path, uint16_t attributes, uint16_t* handle, bool must_be_new) {
  sim::machine& m = sim::dos();
  *handle = NO_HANDLE;
  const std::string full = sim::resolve(path);
  if (!sim::valid_name(path) || !sim::is_dir(sim::parent_of(full)))
    return ERROR_PATH_NOT_FOUND;
  if (m.write_protected.count(full[0])) {
    m.critical_error = m.handlers_installed;
    m.critical_code = 0;
    return m.handlers_installed ? ERROR_FAIL_ON_INT24 : ERROR_WRITE_PROTECT;
  }
  auto f = m.files.find(full);
  if (f != m.files.end() && (must_be_new || (f->second.attributes & dos::ATTRIBUTE_READ_ONLY)))
    return must_be_new ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED;
  if (sim::is_dir(full))
    return ERROR_ACCESS_DENIED;
  // A full root directory refuses a new name as access denied.
  const std::string parent = sim::parent_of(full);
  if (f == m.files.end() && parent.size() == 3 && m.root_entries.count(full[0]) &&
      sim::names_in(parent) >= m.root_entries[full[0]])
    return ERROR_ACCESS_DENIED;
  sim::file& created = m.files[full];
  created = sim::file{};
  created.attributes = attributes;
  // Creating writes the directory entry: an empty file.
  sim::entries_on_disk[full] = created;
  sim::fat_on_disk[full] = 0;
  return new_handle(full, true, handle);
}

uint16_t create(const char* path, uint16_t attributes, uint16_t* handle) {
  if (fails(call::create))
    return sim::dos().fault_error;
  return create_file(path, attributes, handle, false);
}

uint16_t create_new(const char* path, uint16_t attributes, uint16_t* handle) {
  if (fails(call::create_new))
    return sim::dos().fault_error;
  return create_file(path, attributes, handle, true);
}

uint16_t close(uint16_t handle) {
  if (fails(call::close))
    return sim::dos().fault_error;
  auto h = sim::handles.find(handle);
  if (h == sim::handles.end())
    return ERROR_INVALID_HANDLE;
  const std::string path = h->second.path;
  sim::handles.erase(h);
  // Closing the last handle that wrote brings the directory entry up to date.
  if (!open_for_writing(path)) {
    sim::entries_on_disk.erase(path);
    sim::fat_on_disk.erase(path);
  }
  return 0;
}

uint16_t remove(const char* path) {
  sim::machine& m = sim::dos();
  if (fails(call::remove))
    return m.fault_error;
  const std::string full = sim::resolve(path);
  auto f = m.files.find(full);
  if (f == m.files.end())
    return ERROR_FILE_NOT_FOUND;
  if (f->second.attributes & dos::ATTRIBUTE_READ_ONLY)
    return ERROR_ACCESS_DENIED;
  if (m.write_protected.count(full[0]))
    return m.handlers_installed ? ERROR_FAIL_ON_INT24 : ERROR_WRITE_PROTECT;
  for (auto& h : sim::handles)
    if (h.second.path == full)
      return ERROR_ACCESS_DENIED;
  m.files.erase(f);
  return 0;
}

uint16_t rename(const char* from, const char* to) {
  sim::machine& m = sim::dos();
  if (fails(call::rename))
    return m.fault_error;
  const std::string a = first_match(sim::resolve(from), false), b = sim::resolve(to);
  auto f = m.files.find(a);
  if (f == m.files.end())
    return ERROR_FILE_NOT_FOUND;
  if (m.files.count(b) || sim::is_dir(b))
    return ERROR_ACCESS_DENIED;
  if (a[0] != b[0])
    return ERROR_NOT_SAME_DEVICE;
  if (!sim::is_dir(sim::parent_of(b)))
    return ERROR_PATH_NOT_FOUND;
  m.files[b] = f->second;
  m.files.erase(a);
  auto entry = sim::entries_on_disk.find(a);
  if (entry != sim::entries_on_disk.end()) {
    sim::entries_on_disk[b] = entry->second;
    sim::entries_on_disk.erase(entry);
    sim::fat_on_disk[b] = sim::fat_on_disk[a];
    sim::fat_on_disk.erase(a);
    for (auto& h : sim::handles)
      if (h.second.path == a)
        h.second.path = b;
  }
  return 0;
}

uint16_t get_attributes(const char* path, uint16_t* attributes) {
  sim::machine& m = sim::dos();
  *attributes = 0;
  if (fails(call::get_attributes))
    return m.fault_error;
  const std::string full = first_match(sim::resolve(path), false);
  if (sim::is_dir(full)) {
    *attributes = dos::ATTRIBUTE_DIRECTORY;
    return 0;
  }
  auto f = m.files.find(full);
  if (f == m.files.end())
    return sim::is_dir(sim::parent_of(full)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  *attributes = f->second.attributes;
  return 0;
}

uint16_t set_file_time(uint16_t handle, uint16_t time, uint16_t date) {
  sim::machine& m = sim::dos();
  if (fails(call::set_file_time))
    return m.fault_error;
  auto h = sim::handles.find(handle);
  if (h == sim::handles.end())
    return ERROR_INVALID_HANDLE;
  m.files[h->second.path].time = time;
  m.files[h->second.path].date = date;
  return 0;
}

namespace {
// "NAME.EXT" as the 11 characters of a directory entry, blank-padded; in a
// pattern, '*' fills the rest of its part with '?'.
std::string entry_form(const std::string& name) {
  const size_t dot = name.find('.');
  std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  auto field = [](std::string part, size_t width) {
    const size_t star = part.find('*');
    if (star != std::string::npos)
      part = part.substr(0, star) + std::string(width, '?');
    part.resize(width, ' ');
    return part.substr(0, width);
  };
  return field(base, 8) + field(ext, 3);
}

bool matches(const std::string& pattern, const std::string& name) {
  const std::string p = entry_form(sim::upper(pattern)), n = entry_form(name);
  for (size_t i = 0; i < p.size(); ++i)
    if (p[i] != '?' && p[i] != n[i])
      return false;
  return true;
}

// The first entry beside full that its last part matches, when wildcards
// match and that part has one; else full itself.
std::string first_match(const std::string& full, bool directories_only) {
  const std::string last = full.substr(full.rfind('\\') + 1);
  if (!sim::dos().wildcards_match || last.find_first_of("*?") == std::string::npos)
    return full;
  const std::string parent = sim::parent_of(full);
  auto beside = [&](const std::string& path) {
    return path.size() > 3 && sim::parent_of(path) == parent && matches(last, path.substr(path.rfind('\\') + 1));
  };
  if (!directories_only)
    for (const auto& f : sim::dos().files)
      if (beside(f.first))
        return f.first;
  for (const std::string& d : sim::dos().directories)
    if (beside(d))
      return d;
  return full;
}

uint16_t next_found(find_data* found) {
  uint32_t id = 0;
  std::memcpy(&id, found->search, sizeof id);
  if (id == 0 || id > sim::searches.size())
    return ERROR_NO_MORE_FILES;
  sim::search& s = sim::searches[id - 1];
  if (s.next == s.found.size())
    return ERROR_NO_MORE_FILES;
  const auto& entry = s.found[s.next++];
  found->attributes = uint8_t(entry.second.attributes);
  found->time = entry.second.time;
  found->date = entry.second.date;
  found->size = uint32_t(entry.second.data.size());
  std::memset(found->name, 0, sizeof found->name);
  std::memcpy(found->name, entry.first.data(), std::min(entry.first.size(), sizeof found->name - 1));
  return 0;
}
}  // namespace

uint16_t find_first(const char* pattern, uint16_t attributes, find_data* found) {
  sim::machine& m = sim::dos();
  std::memset(found, 0, sizeof *found);
  if (fails(call::find_first))
    return m.fault_error;
  const std::string text = pattern;
  const size_t cut = text.find_last_of("\\:");
  const std::string where = cut == std::string::npos ? "" : text.substr(0, cut + 1);
  const std::string last = text.substr(where.size());
  const std::string dir = sim::resolve(where);
  if (!sim::is_dir(dir) || last.empty())
    return ERROR_PATH_NOT_FOUND;
  const uint16_t OPTIONAL = dos::ATTRIBUTE_HIDDEN | dos::ATTRIBUTE_SYSTEM | dos::ATTRIBUTE_DIRECTORY;
  sim::search s;
  auto consider = [&](const std::string& path, const sim::file& f) {
    if (path.size() <= 3 || sim::parent_of(path) != dir || (f.attributes & OPTIONAL & ~attributes) != 0)
      return;
    const std::string name = path.substr(path.rfind('\\') + 1);
    if (matches(last, name))
      s.found.push_back({name, f});
  };
  for (const auto& f : m.files)
    consider(f.first, f.second);
  for (const std::string& d : m.directories) {
    sim::file entry;
    entry.attributes = dos::ATTRIBUTE_DIRECTORY;
    consider(d, entry);
  }
  sim::searches.push_back(s);
  const uint32_t id = uint32_t(sim::searches.size());
  std::memcpy(found->search, &id, sizeof id);
  return next_found(found);
}

uint16_t find_next(find_data* found) {
  if (fails(call::find_next))
    return sim::dos().fault_error;
  return next_found(found);
}

uint16_t set_attributes(const char* path, uint16_t attributes) {
  sim::machine& m = sim::dos();
  if (fails(call::set_attributes))
    return m.fault_error;
  const std::string full = sim::resolve(path);
  auto f = m.files.find(full);
  if (f == m.files.end())
    return sim::is_dir(sim::parent_of(full)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  if (m.write_protected.count(full[0]))
    return m.handlers_installed ? ERROR_FAIL_ON_INT24 : ERROR_WRITE_PROTECT;
  // 4301h sets the read-only, hidden, system and archive bits only.
  f->second.attributes = uint16_t(attributes & 0x27);
  return 0;
}

// DOS before 3.30 has no 68h: it leaves AL 0 and the carry flag as it was
// (set before the call).
constexpr uint16_t DOS_3_30 = 0x1E03;
constexpr uint16_t DOS_3_0 = 0x0003;
bool at_least(uint16_t version) {
  const uint16_t v = sim::dos().version;
  return (v & 0xFF) != (version & 0xFF) ? (v & 0xFF) > (version & 0xFF) : (v >> 8) >= (version >> 8);
}

uint16_t commit(uint16_t handle) {
  sim::machine& m = sim::dos();
  if (fails(call::commit))
    return m.fault_error;
  if (!at_least(DOS_3_30))
    return 0x6800;
  auto h = sim::handles.find(handle);
  if (h == sim::handles.end())
    return ERROR_INVALID_HANDLE;
  if (h->second.writable) {
    sim::entries_on_disk[h->second.path] = m.files[h->second.path];
    sim::fat_on_disk[h->second.path] = m.files[h->second.path].data.size();
  }
  return 0;
}

uint16_t truename(const char* path, char* full) {
  sim::machine& m = sim::dos();
  if (fails(call::truename))
    return m.fault_error;
  if (!at_least(DOS_3_0))
    return 0x6000;
  std::string name = sim::resolve(path);
  if (!sim::is_dir(name.substr(0, 3)))
    return ERROR_INVALID_DRIVE;
  auto other = m.truename_of.find(name);
  if (other != m.truename_of.end())
    name = other->second;
  if (name.size() >= TRUENAME_SIZE)
    return ERROR_PATH_NOT_FOUND;
  std::memcpy(full, name.c_str(), name.size() + 1);
  return 0;
}

void install_break_handlers() { sim::dos().handlers_installed = true; }
void poll_break() {
  ++sim::dos().break_polls;
  if (sim::dos().break_typed)
    sim::dos().break_pressed = true;
}
bool break_seen() { return sim::dos().break_pressed; }
bool critical_error_seen() { return sim::dos().critical_error; }
uint8_t critical_error_code() { return sim::dos().critical_code; }
void clear_critical_error() { sim::dos().critical_error = false; }

}  // namespace raw
