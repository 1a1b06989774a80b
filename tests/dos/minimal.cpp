// The smallest program on the runtime: it ends with status 0. Its size is
// the runtime's own cost.
#include "dos/services.h"

int program_entry() { return 0; }
