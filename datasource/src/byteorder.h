// Numbers in a file's byte order. Files are written in this machine's order
// and read in either; swapped means the file's order is the other one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

inline void SwapBytes(void* bytes, size_t size) {
    auto* p = static_cast<unsigned char*>(bytes);
    std::reverse(p, p + size);
}

template <class T>
T FromFileOrder(T value, bool swapped) {
    if (swapped) SwapBytes(&value, sizeof value);
    return value;
}

// The number stored at bytes.
template <class T>
T GetNumber(const void* bytes, bool swapped) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return FromFileOrder(value, swapped);
}

template <class T>
void PutNumber(void* bytes, T value) {
    std::memcpy(bytes, &value, sizeof value);
}

// One 8-byte value unit of a case, reversed in place (on the case read path).
inline void ReverseUnit(unsigned char* unit) {
    uint64_t bits;
    std::memcpy(&bits, unit, sizeof bits);
    bits = __builtin_bswap64(bits);
    std::memcpy(unit, &bits, sizeof bits);
}
