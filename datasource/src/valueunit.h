// The value unit: a case is a row of 8-byte units, one per number and as
// many as a string's bytes need (at least one), in the file and in memory.
#pragma once

#include <cstdint>

enum : int32_t { kValueUnit = 8 };

// The units a variable of the type takes (0 numeric, else the string width).
inline int32_t ValueUnits(int32_t type) {
    return type <= kValueUnit ? 1 : (type + kValueUnit - 1) / kValueUnit;
}
