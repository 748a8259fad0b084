#include "SystemFileIterator.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "CompressedSystemFile.h"
#include "byteorder.h"
#include "dserror.h"
#include "readahead.h"
#include "valueunit.h"

namespace {

enum : uint32_t { kReadAhead = 256 * 1024 };

// The units of one case in the file, as the dictionary reader counted them.
uint32_t RawUnits(const HeaderSettings& settings) {
    QORA_FILE_CHECK(kErrBadFormat, settings.fCaseSize >= 0);
    QORA_FILE_CHECK(kErrBadFormat, settings.fCaseSize <= QORA_DataSource::eMaxValueUnits);
    return uint32_t(settings.fCaseSize);
}

}  // namespace

// Beside the iterator it makes, so that the source itself needs nothing of it.
QORA_InputCaseIterator* SystemFileDataSource::NewIterator(void* buffer) {
    FinishWriting();
    if (fState != kReading) {
        // A file written by this source is read back from its start.
        const char* name = fStream.Name();
        if (name == nullptr || !fStream.Open(name, "rb")) RaiseError(kErrCannotOpen, GetFileName());
        fState = kReading;
    }
    return new Iterator(*this, buffer);
}

SystemFileDataSource::Iterator::Iterator(SystemFileDataSource& source, void* buffer)
    : QORA_InputCaseIterator(source, buffer),
      fSource(source),
      fSettings(source.Settings()),
      fpDechunker(fSettings.fpDechunker.get()),
      fCaseBytes(kValueUnit * RawUnits(fSettings)),
      fpSwapMask(fSettings.fSwapped ? fSettings.fSwapMask.data() : nullptr),
      fStream(source.Stream()) {
    const uint32_t rawUnits = fCaseBytes / kValueUnit;
    const uint32_t caseUnits = uint32_t(source.ValueCount());
    if (fpDechunker != nullptr && fpDechunker->IsEmpty()) fpDechunker = nullptr;
    if (fpDechunker != nullptr) {
        fpDechunker->Validate(rawUnits, caseUnits);
        fpRaw.reset(new unsigned char[std::max<uint32_t>(fCaseBytes, kValueUnit)]);
    } else {
        QORA_FILE_CHECK(kErrBadFormat, rawUnits == caseUnits);
    }
    if (fpSwapMask != nullptr)
        QORA_FILE_CHECK(kErrBadFormat, fSettings.fSwapMask.size() == rawUnits);
    if (fSettings.fCompressed) {
        fpCompressed.reset(
            new CompressedSystemFile(rawUnits, &source.Index(), &fStream, source.DataStart()));
    } else {
        fpAhead = std::make_unique<ReadAhead>(fStream, std::max<uint32_t>(kReadAhead, fCaseBytes));
    }
    source.CountIterators(1);
}

SystemFileDataSource::Iterator::~Iterator() {
    fpCompressed.reset();
    fSource.CountIterators(-1);
}

// Positions beyond what a 64-bit file offset can name are refused, like
// positions before the first case.
bool SystemFileDataSource::Iterator::SeekCase(int64_t caseNumber) {
    if (caseNumber < 0) return false;
    if (fCaseBytes > 0 && caseNumber > (INT64_MAX - fSource.DataStart()) / fCaseBytes) return false;
    fRequested = caseNumber;
    return true;
}

void SystemFileDataSource::Iterator::Reposition() {
    if (fpCompressed) {
        fpCompressed->SetRequestedCase(fRequested);
    } else {
        int64_t at = fSource.DataStart() + fRequested * fCaseBytes;
        // Nothing lies beyond the end, and the system may refuse to go there.
        if (at > fFileEnd) at = std::min(at, fFileEnd = FileEnd());
        fStream.Seek(at, SEEK_SET);
        fpAhead->Restart(at);
    }
    fFileCase = fRequested;
}

int64_t SystemFileDataSource::Iterator::FileEnd() {
    fStream.Seek(0, SEEK_END);
    return fStream.Tell();
}

uint32_t SystemFileDataSource::Iterator::ReadWhole(unsigned char* destination) {
    const bool whole = fpAhead->Fill(fCaseBytes);
    if (!whole && fpAhead->Available() == 0) return 0;
    QORA_FILE_CHECK_TEXT(kErrTooShort, whole, "readLen== 0 || readLen == caseLen");
    std::memcpy(destination, fpAhead->Next(), fCaseBytes);
    fpAhead->Skip(fCaseBytes);
    return fCaseBytes;
}

uint32_t SystemFileDataSource::Iterator::ReadRaw(unsigned char* destination) {
    if (fpCompressed) return kValueUnit * fpCompressed->ReadCase(destination, fpSwapMask);
    const uint32_t got = fCaseBytes == 0 ? 0 : ReadWhole(destination);
    if (got != 0 && fpSwapMask != nullptr) {
        for (uint32_t u = 0; u < fCaseBytes / kValueUnit; ++u)
            if (fpSwapMask[u] == 1) ReverseUnit(destination + size_t{kValueUnit} * u);
    }
    return got;
}

// The end of the data tells how many cases the file holds, whatever its
// header said: compressed positioning stops at the end, and the size of raw
// data counts its cases.
void SystemFileDataSource::Iterator::NoteEnd() {
    int64_t cases = 0;
    if (fpCompressed) {
        cases = fpCompressed->CurrentCase();
    } else {
        fFileEnd = FileEnd();
        const int64_t dataBytes = fFileEnd - fSource.DataStart();
        cases = dataBytes > 0 && fCaseBytes > 0 ? dataBytes / fCaseBytes : 0;
        cases = std::min(cases, fFileCase);
        fFileCase = -1;  // the stream was moved
        fpAhead->Restart(fFileEnd);
    }
    fSettings.fCaseCount = cases;
}

bool SystemFileDataSource::Iterator::ReadCase() {
    if (fRequested != fFileCase) Reposition();
    unsigned char* const target = static_cast<unsigned char*>(Case().Buffer());
    uint32_t got;
    try {
        got = ReadRaw(fpRaw ? fpRaw.get() : target);
    } catch (...) {
        fFileCase = -1;  // the next read starts that case again
        throw;
    }
    if (got == 0) {
        NoteEnd();
        return false;
    }
    if (fpRaw) fpDechunker->Rebuild(fpRaw.get(), target);
    ++fRequested;
    ++fFileCase;
    return got == fCaseBytes;
}
