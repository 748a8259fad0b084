/*
 * Stores a values array and a handle bound through qoraBenchFloorSetCase, then hands out one value
 * per qoraBenchFloorGetValue call once the handle passes the bound.
 */
#include "call_floor.h"

#define QORA_FLOOR_EXPORT extern "C" __attribute__((visibility("default"), noinline))

namespace {
const double* gValues = nullptr;
int gHandles = 0;
}  // namespace

QORA_FLOOR_EXPORT void qoraBenchFloorSetCase(const double* values, int handles) {
    gValues = values;
    gHandles = handles;
}

QORA_FLOOR_EXPORT int qoraBenchFloorGetValue(int handle, int index, double* value) {
    // The unsigned cast makes a negative handle fail too: -1 becomes a huge value, so it returns 1
    // like any handle at or above gHandles.
    if (static_cast<unsigned>(handle) >= static_cast<unsigned>(gHandles)) return 1;
    *value = gValues[index];
    return 0;
}
