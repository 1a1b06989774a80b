// The files an installer build puts into the Windows directory. Each build
// links exactly one table file, made from the package list for its program
// (table_wavinst.cpp, table_hlpinst.cpp).
#pragma once

constexpr int MAX_INSTALL_FILES = 64;

// Row i is names[i] with extensions[i]; the first empty name ends the table.
struct install_table_t {
  const char* names[MAX_INSTALL_FILES];       // DOS base names, at most 8 characters
  const char* extensions[MAX_INSTALL_FILES];  // without the dot
};

extern const install_table_t install_table;
