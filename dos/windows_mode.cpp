// query_windows_mode: the Windows enhanced-mode installation check.
#include "raw.h"
#include "services.h"

namespace dos {

uint16_t query_windows_mode() { return raw::mux_1600(); }

}  // namespace dos
