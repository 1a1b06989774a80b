// detect_windows: the environment that Windows gives its DOS programs first,
// then the enhanced-mode installation check.
#include "probe/detect_windows.h"

#include "dos/services.h"

namespace {

constexpr uint8_t NO_ENHANCED_MODE = 0x00;
constexpr uint8_t NO_ENHANCED_MODE_ALT = 0x80;

// Only a first character counts: an empty value is no value.
bool has_value(const char* name) {
  const char* value = dos::lookup_env(name);
  return value != nullptr && value[0] != 0;
}

}  // namespace

int detect_windows() {
  if (has_value("windir") || has_value("WINDIR"))
    return 1;
  // AL 01h and FFh: Windows/386 2.x; any other value but 00h and 80h is the
  // major version of Windows in enhanced mode. AH and the flags do not count.
  const uint8_t al = uint8_t(dos::query_windows_mode());
  return al == NO_ENHANCED_MODE || al == NO_ENHANCED_MODE_ALT ? 0 : 1;
}
