// Bytes of a stream read well ahead of their use, so that a case or a
// compressed block costs no call to the system.
#pragma once

#include <cstdint>
#include <memory>

class QORA_StrBaseIO;

class ReadAhead {
  public:
    // Holds up to size bytes of the stream, which stays the caller's.
    ReadAhead(QORA_StrBaseIO& stream, uint32_t size);

    // Makes need bytes (at most the size) available at Next(); false when
    // the stream ends before, with the bytes there were still available.
    bool Fill(uint32_t need) { return Available() >= need || Refill(need); }
    const unsigned char* Next() const { return fBuffer.get() + fBegin; }
    uint32_t Available() const { return fEnd - fBegin; }
    void Skip(uint32_t count) { fBegin += count; }

    // The offset of Next(), counted from the offset given to Restart.
    int64_t Offset() const { return fStart + fBegin; }
    // The stream has moved to the byte with this offset: nothing read ahead
    // is left.
    void Restart(int64_t offset);
    // Goes back or on to the offset within the bytes read, when it lies there.
    bool MoveWithin(int64_t offset);

  private:
    bool Refill(uint32_t need);

    QORA_StrBaseIO& fStream;
    const uint32_t fSize;
    std::unique_ptr<unsigned char[]> fBuffer;
    // The buffer holds the bytes from offset fStart up to the stream's
    // position; those from fBegin to fEnd come next.
    int64_t fStart = 0;
    uint32_t fBegin = 0;
    uint32_t fEnd = 0;
};
