// WAVINST.EXE: the five sounds.
#include "installer/install_table.h"

const install_table_t install_table = {
    {"NOW_WHAT", "BELLS", "HEY_YOU", "BUZZER", "BE_BACK"},
    {"WAV", "WAV", "WAV", "WAV", "WAV"},
};
