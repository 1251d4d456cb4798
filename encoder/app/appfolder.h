// The folder of the running program file.
#pragma once

#include <string>

// The full path of the program file up to and including its last backslash;
// empty when the path holds no backslash.
std::wstring GetAppFolder();
