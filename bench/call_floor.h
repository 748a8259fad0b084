// The floor of a value call: an exported C function in a shared library of
// its own, so that a call to it costs what a call into the library costs
// (through the dynamic linker's table, never inlined), checking a handle
// against a bound and copying one double.
#pragma once

extern "C" {
// The values the floor hands out, and how many handles it knows.
void qoraBenchFloorSetCase(const double* values, int handles);
// Copies the value at index to *value when handle is below the bound; 0 or 1.
int qoraBenchFloorGetValue(int handle, int index, double* value);
}
