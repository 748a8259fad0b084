// The case iterator of a system file.
#pragma once

#include <cstdint>
#include <memory>

#include "SystemFileDataSource.h"

class CompressedSystemFile;
class ReadAhead;

// Reads the cases of a system file: positions by arithmetic when the data
// are raw and through the sparse index when compressed, corrects the case
// count at the end of the data, and joins very long strings again.
class SystemFileDataSource::Iterator : public QORA_InputCaseIterator {
  public:
    // The source must outlive the iterator. buffer: optional caller units.
    Iterator(SystemFileDataSource& source, void* buffer);
    ~Iterator() override;

    bool CanSeek() const override { return true; }
    bool SeekCase(int64_t caseNumber) override;
    int64_t TellCase() const override { return fRequested; }
    bool ReadCase() override;

  private:
    // Reads the file's case: bytes delivered, 0 at the end of the data.
    uint32_t ReadRaw(unsigned char* destination);
    uint32_t ReadWhole(unsigned char* destination);
    void Reposition();
    int64_t FileEnd();
    void NoteEnd();

    SystemFileDataSource& fSource;
    HeaderSettings& fSettings;
    const SystemFileDechunker* fpDechunker;  // null: cases are read as they are
    int64_t fRequested = 0;
    int64_t fFileCase = -1;           // the case the stream stands before; -1 unknown
    const uint32_t fCaseBytes;        // a case in the file
    const unsigned char* fpSwapMask;  // null for a file in the machine's order
    QORA_FileStream fStream;
    std::unique_ptr<CompressedSystemFile> fpCompressed;
    std::unique_ptr<unsigned char[]> fpRaw;  // the file's case, when strings are joined

    std::unique_ptr<ReadAhead> fpAhead;  // raw data only
    int64_t fFileEnd = 0;                // the size of the file when last looked at
};
