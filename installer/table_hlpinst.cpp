// HLPINST.EXE: the help file.
#include "installer/install_table.h"

const install_table_t install_table = {
    {"VELMORA"},
    {"HLP"},
};
