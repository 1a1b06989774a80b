// Whether Windows is running, for winprobe.
#pragma once

// 1 when Windows is running, 0 when it is not.
int detect_windows();
