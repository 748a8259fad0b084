/*
 * Implements the case buffer and the iterator base: a case owns a zeroed array sized to its source
 * or uses caller memory, and ReadCaseInto lends other memory for one read.
 */
#include "case.h"

#include <algorithm>

#include "datasrc.h"
#include "dserror.h"
#include "valueunit.h"

QORA_Case::QORA_Case(QORA_DataSource& source, void* buffer) : fpSource(&source) {
    if (buffer == nullptr) {
        // At least one unit, so a source without variables still has a buffer.
        fpOwned.reset(new double[static_cast<size_t>(std::max(source.ValueCount(), 1))]());
        buffer = fpOwned.get();
    }
    fpBuffer = buffer;
}

QORA_Case::~QORA_Case() = default;

void* QORA_Case::ValuePointer(int index) const {
    QORA_ASSERT(0 <= index);
    return static_cast<char*>(fpBuffer) +
           static_cast<size_t>(fpSource->ValueOffset(index)) * kValueUnit;
}

QORA_InputCaseIterator::QORA_InputCaseIterator(QORA_DataSource& source, void* buffer)
    : fCase(source, buffer) {}

bool QORA_InputCaseIterator::ReadCaseInto(void* units) {
    void* const own = fCase.Buffer();
    fCase.SetBuffer(units);
    // Restored on both paths, so a throwing read still leaves the case on its own memory.
    try {
        const bool read = ReadCase();
        fCase.SetBuffer(own);
        return read;
    } catch (...) {
        fCase.SetBuffer(own);
        throw;
    }
}
