/*
 * Keeps a stream's bytes ahead of use: Fill refills only when too few remain, and offsets are
 * tracked so MoveWithin can revisit bytes still held.
 */
#include "readahead.h"

#include <cstring>

#include "filestream.h"

ReadAhead::ReadAhead(QORA_StrBaseIO& stream, uint32_t size)
    : fStream(stream), fSize(size), fBuffer(new unsigned char[size]) {}

void ReadAhead::Restart(int64_t offset) {
    fStart = offset;
    fBegin = fEnd = 0;
}

bool ReadAhead::MoveWithin(int64_t offset) {
    // Bytes already skipped still count until the next refill discards them.
    if (offset < fStart || offset > fStart + fEnd) return false;
    fBegin = static_cast<uint32_t>(offset - fStart);
    return true;
}

bool ReadAhead::Refill(uint32_t need) {
    unsigned char* const buffer = fBuffer.get();
    const uint32_t have = Available();
    std::memmove(buffer, buffer + fBegin, have);
    fStart += fBegin;
    fBegin = 0;
    fEnd = have;
    while (fEnd < need) {
        // Ending on a block boundary lets the stream read it all in one call.
        uint32_t want = fSize - fEnd;
        const int64_t at = fStream.Tell();
        // E.g. at 5000 with 65536 wanted and 4096-byte blocks, aligned is 69632, so 64632 bytes
        // are asked for when that still covers the need.
        const int64_t aligned = (at + want) & ~int64_t{QORA_FileStream::kBlockAlign - 1};
        if (aligned - at >= int64_t{need - fEnd}) want = uint32_t(aligned - at);
        const uint32_t got = fStream.Read(buffer + fEnd, want);
        if (got == 0) break;
        fEnd += got;
    }
    return fEnd >= need;
}
