// winprobe: exit status 1 when Windows is running, 0 when it is not. It
// writes nothing and starts nothing, so a batch file can branch on it.
#include "dos/services.h"
#include "probe/detect_windows.h"

int program_entry() { return detect_windows(); }
