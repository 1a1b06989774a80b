// libFuzzer target: the environment. find_in_environment over arbitrary
// blocks (also ones without their final empty entry), held in a buffer of
// exactly their length so that any read past the block is caught; and the
// start-up copy of an arbitrary environment segment through the simulated
// DOS, with lookups and the child's environment built from it.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "dos/runtime.h"
#include "dos/services.h"
#include "sim_dos.h"

int program_entry() { return 0; }

namespace {

constexpr uint8_t FOREIGN = 0xCC;  // what the simulated DOS reads behind a block

// The value of the first whole entry (ended by a NUL inside the block)
// that starts with name and '='; the scan stops at an empty entry or at an
// entry that runs off the block.
const char* reference_find(const char* block, size_t length, const std::string& name) {
  if (name.empty())
    return nullptr;
  size_t entry = 0;
  while (entry < length && block[entry] != 0) {
    const void* nul = memchr(block + entry, 0, length - entry);
    if (nul == nullptr)
      return nullptr;
    const size_t end = size_t(static_cast<const char*>(nul) - block);
    if (end - entry > name.size() && memcmp(block + entry, name.data(), name.size()) == 0 &&
        block[entry + name.size()] == '=')
      return block + entry + name.size() + 1;
    entry = end + 1;
  }
  return nullptr;
}

void check_found(const char* block, size_t length, const std::string& name) {
  const char* found = dos::find_in_environment(block, uint16_t(length), name.c_str());
  if (found != reference_find(block, length, name))
    abort();
  if (found != nullptr) {
    if (found < block || found >= block + length)
      abort();
    if (memchr(found, 0, size_t(block + length - found)) == nullptr)
      abort();  // a value handed out must end inside the block
  }
}

// The environment segment as start-up reads it: the block, then whatever
// memory follows.
uint8_t segment_byte(const std::vector<uint8_t>& env, size_t i) { return i < env.size() ? env[i] : FOREIGN; }

void check_start_up_copy(const std::vector<uint8_t>& env, bool has_path, const std::string& name) {
  sim::reset();
  sim::machine& m = sim::dos();
  m.environment = env;
  const int result = dos::copy_environment(sim::ENV_SEGMENT, has_path);

  // Where the strings end: the first empty string among the bytes read.
  size_t end = 0;
  bool ended = false;
  for (size_t i = 0; i < dos::ENV_COPY_SIZE; ++i)
    if (segment_byte(env, i) == 0 && (i == 0 || segment_byte(env, i - 1) == 0)) {
      end = i;
      ended = true;
      break;
    }
  if (!ended) {
    if (result != -1)
      abort();  // strings that fill the copy cannot be taken whole
    return;
  }
  if (result != 0) {
    // Only an unterminated or over-long program path may refuse the copy.
    if (!has_path || segment_byte(env, end + 1) == 0)
      abort();
    size_t q = end + 3;
    while (q < dos::ENV_COPY_SIZE && segment_byte(env, q) != 0)
      ++q;
    if (q < dos::ENV_COPY_SIZE && q - (end + 3) <= dos::MAX_PROGRAM_PATH)
      abort();
    return;
  }
  const char* strings = dos::environment_strings();
  const uint16_t length = dos::environment_length();
  if (length != end + 1 || strings[length - 1] != 0)
    abort();
  for (size_t i = 0; i < length; ++i)
    if (uint8_t(strings[i]) != segment_byte(env, i))
      abort();
  const char* path = dos::program_path();
  if (strlen(path) > dos::MAX_PROGRAM_PATH)
    abort();
  if (!has_path && path[0] != 0)
    abort();
  check_found(strings, length, name);
  if (dos::lookup_env(name.c_str()) != reference_find(strings, length, name))
    abort();

  // The child's environment: the strings, the word 1 and the interpreter.
  dos::reset_output();
  const char* comspec = dos::lookup_env("COMSPEC");
  const int ran = dos::run_command("EXPLODE A:X.CMP C:\\X.WAV");
  if (comspec == nullptr || comspec[0] == 0) {
    if (ran != -1 || !m.execs.empty())
      abort();
    return;
  }
  const size_t strings_size = length <= 1 ? 2 : length;
  const size_t child_size = strings_size + 2 + strlen(comspec) + 1;
  if (child_size >= 8192) {
    if (ran != -1 || !m.execs.empty())
      abort();
    return;
  }
  if (ran != 0 || m.execs.size() != 1 || m.execs[0].program != comspec)
    abort();
  const std::vector<uint8_t>& child = m.execs[0].environment;
  if (child.size() < child_size)
    abort();
  if (length > 1 && memcmp(child.data(), strings, length) != 0)
    abort();
  if (child[strings_size] != 1 || child[strings_size + 1] != 0 ||
      memcmp(child.data() + strings_size + 2, comspec, strlen(comspec) + 1) != 0)
    abort();
  if (!m.blocks.empty())
    abort();  // the child's block must be given back
}

}  // namespace

// Input: byte 0 flags (bit 0: DOS 3 path behind the strings) and the name's
// length (bits 4-7), then the name, then the block.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 20000)
    return 0;
  const bool has_path = (data[0] & 1) != 0;
  size_t name_length = data[0] >> 4;
  if (name_length > size - 1)
    name_length = size - 1;
  std::string name(reinterpret_cast<const char*>(data + 1), name_length);
  name = name.substr(0, name.find('\0'));
  const uint8_t* block = data + 1 + name_length;
  const size_t length = size - 1 - name_length;
  if (length <= 0xFFFF) {
    std::vector<char> exact(block, block + length);  // ASan sees a read past the end
    check_found(exact.data(), length, name);
    check_found(exact.data(), length, "COMSPEC");
  }
  check_start_up_copy(std::vector<uint8_t>(block, block + length), has_path, name);
  return 0;
}
