#include "SaveDS.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "CompressedSystemFile.h"
#include "DictionaryBytes.h"
#include "SystemFileDechunker.h"
#include "SystemFileHeader.h"
#include "dserror.h"
#include "qoramb.h"
#include "valueunit.h"

namespace {

enum : size_t {
    kSegmentBytes = SystemFileDechunker::kSegmentBytes,
    kSegmentWidth = SystemFileDechunker::kSegmentWidth,
    kSureBytes = SystemFileDechunker::kSureBytes,  // a segment holds at least this much
};
// Bytes of text, from the start, that form whole characters and fit in limit.
size_t WholeCharacters(const char* text, size_t length, size_t limit) {
    size_t n = 0;
    while (n < limit) {
        const int len = mbCharLength(text + n, length - n);
        const size_t step = len > 0 ? size_t(len) : 1;
        if (n + step > limit) break;
        n += step;
    }
    return n;
}

}  // namespace

SaveDS::SaveDS(QORA_DataSource& parent, QORA_FileStream& stream, HeaderSettings& settings)
    : QORA_DataSource(&parent), fSettings(settings), fStream(stream), fPending(stream) {
    SetFileName(nullptr);
}

SaveDS::~SaveDS() { Finish(); }

void SaveDS::PrepareDictionary() {
    std::set<std::string> keys;
    for (int i = 0; i < ColumnCount(); ++i) {
        const std::string key = GetVariable(i).GetKey();
        if (!keys.insert(key).second) RaiseError(kErrDuplicateKey, key);
    }
    PrepareExtensions();
}

// Exported from the highest subtype down: the handlers of the higher ones
// reshape the dictionary that the lower ones describe.
void SaveDS::PrepareExtensions() {
    const CaseLayout source = Layout();
    const int sourceUnits = ValueCount();
    fSettings.fVeryLongStrings.clear();
    const int32_t highest = ExtensionTypeBound();
    fRecords.clear();
    fRecords.resize(size_t(highest) + 1);
    for (int32_t subtype = highest; subtype >= 1; --subtype)
        ExportExtension(subtype, *this, fSettings, fRecords[subtype]);
    BuildMovers(source, sourceUnits);
}

void SaveDS::BuildMovers(const CaseLayout& source, int sourceUnits) {
    fMovers.clear();
    fpOutput.reset();
    const auto& strings = fSettings.fVeryLongStrings;
    if (strings.empty()) return;
    int64_t outputUnits = sourceUnits;
    for (const auto& [index, width] : strings)
        outputUnits += int64_t(SystemFileDechunker::FileUnits(uint32_t(width))) - ValueUnits(width);
    // The split dictionary and the file's case must agree unit for unit.
    QORA_ASSERT(outputUnits == ValueCount());
    fpOutput.reset(new unsigned char[kValueUnit * size_t(outputUnits)]);
    unsigned char* destination = fpOutput.get();
    int at = 0;
    for (const auto& [index, width] : strings) {
        QORA_ASSERT(0 <= index && size_t(index) < source.Count());
        QORA_ASSERT(QORA_Variable::IsValidType(width) && width > int(kSegmentWidth));
        const int offset = source.Offset(size_t(index));
        QORA_ASSERT(at <= offset && offset + ValueUnits(width) <= sourceUnits);
        if (offset > at) {
            fMovers.push_back(std::make_unique<OrdinaryMover>(destination, offset - at));
            destination += kValueUnit * size_t(offset - at);
        }
        fMovers.push_back(std::make_unique<EStringMover>(destination, width));
        destination += kValueUnit * SystemFileDechunker::FileUnits(uint32_t(width));
        at = offset + ValueUnits(width);
    }
    if (at < sourceUnits)
        fMovers.push_back(std::make_unique<OrdinaryMover>(destination, sourceUnits - at));
}

void SaveDS::WriteDictionary() {
    const int64_t start = fStream.Tell();
    const DictionaryBytes dictionary(*this, fSettings, fRecords);
    fRecords.clear();
    if (dictionary.CaseCountOffset() > 0) fCaseCountPos = start + dictionary.CaseCountOffset();
    const std::string& bytes = dictionary.Bytes();
    QORA_ASSERT(bytes.size() <= UINT32_MAX);
    if (fStream.Write(bytes.data(), uint32_t(bytes.size())) != bytes.size())
        RaiseError(kErrStreamWrite, GetFileName());
}

void SaveDS::StartCases(SparseFileIndex& index, int64_t dataStart) {
    OpenCompressor(index, dataStart);
    fCasesMayFollow = true;
}

void SaveDS::OpenCompressor(SparseFileIndex& index, int64_t dataStart) {
    if (fSettings.fCompressed)
        fpCompressor.reset(
            new CompressedSystemFile(uint32_t(ValueCount()), &index, &fStream, dataStart));
}

void SaveDS::PrepareAppend(SparseFileIndex& index, int64_t dataStart, int64_t caseCountRecordPos) {
    PrepareExtensions();
    fRecords.clear();
    // Cases are written as the dictionary lays them out; a file whose cases
    // are laid out otherwise cannot be continued.
    QORA_FILE_CHECK(kErrBadFormat, fSettings.fCaseSize == ValueCount());
    fCaseCountPos = caseCountRecordPos;
    OpenCompressor(index, dataStart);
    if (fpCompressor) {
        fCasesBefore = CompressedCases(index, dataStart);
        fpCompressor->PrepareAppend(fCasesBefore);
    } else {
        AppendRaw(dataStart);
    }
    fCasesMayFollow = true;
}

// The cases the compressed data really hold, whatever count the file
// claims: the new ones must follow the last of them, and only there does
// the last block continue.
int64_t SaveDS::CompressedCases(SparseFileIndex& index, int64_t dataStart) {
    QORA_FileStream reader(fStream);
    CompressedSystemFile data(uint32_t(ValueCount()), &index, &reader, dataStart);
    data.SetRequestedCase(INT64_MAX);
    data.ReadCase(nullptr, nullptr);
    return data.CurrentCase();
}

// New cases go after the last whole case; bytes of a case cut short, which
// no reader can use, are written over.
void SaveDS::AppendRaw(int64_t dataStart) {
    const int64_t caseBytes = int64_t(kValueUnit) * ValueCount();
    fStream.Commit();
    const char* name = fStream.Name();
    if (name == nullptr || !fStream.Open(name, "r+b")) RaiseError(kErrCannotOpen, GetFileName());
    // Without the end of the file the cases already there are unknown, and
    // new ones would be written over them.
    if (fStream.Seek(0, SEEK_END) != 0) RaiseError(kErrStreamRead, GetFileName());
    const int64_t dataBytes = std::max<int64_t>(0, fStream.Tell() - dataStart);
    fCasesBefore = caseBytes > 0 ? dataBytes / caseBytes : 0;
    fStream.Seek(dataStart + fCasesBefore * caseBytes, SEEK_SET);
}

void SaveDS::WriteCase(const void* units) {
    // After a failed write the stream no longer stands at a case boundary.
    QORA_FILE_CHECK_TEXT(kErrCaseWrite, !fFailed, "toWrite");
    const unsigned char* data = static_cast<const unsigned char*>(units);
    if (!fMovers.empty()) {
        const unsigned char* source = data;
        for (const auto& mover : fMovers) source = mover->Move(source);
        data = fpOutput.get();
    }
    try {
        if (fpCompressor) {
            fpCompressor->WriteCase(data);
        } else {
            const uint32_t toWrite = uint32_t(kValueUnit) * uint32_t(fSettings.fCaseSize);
            QORA_FILE_CHECK_TEXT(kErrCaseWrite, fPending.Append(data, toWrite), "toWrite");
        }
    } catch (...) {
        fFailed = true;
        throw;
    }
    ++fCasesWritten;
}

// After a failed write the file holds an unknown number of whole cases: the
// counts then say "unknown", so that no count claims a case that is not there.
bool SaveDS::Finish() noexcept {
    if (!fCasesMayFollow) return true;
    fCasesMayFollow = false;
    try {
        if (fpCompressor) fpCompressor->Finish();
        if (!fPending.Flush()) fFailed = true;
        fStream.Flush();
    } catch (...) {
        fFailed = true;
    }
    fpCompressor.reset();
    const int64_t total = fFailed || fCasesBefore < 0 ? -1 : fCasesBefore + fCasesWritten;
    if (total == fSettings.fCaseCount && 0 <= total && total <= INT32_MAX) return !fFailed;
    try {
        return PatchCounts(total) && !fFailed;
    } catch (...) {
        // The counts stay as they were: -1 for a new file, the earlier count
        // of an appended one.
        return false;
    }
}

// False when the file could not be reopened to take the counts.
bool SaveDS::PatchCounts(int64_t total) {
    const char* name = fStream.Name();
    if (name == nullptr) return false;
    fStream.Flush();
    if (!fStream.Open(name, "rb+")) return false;
    const int32_t headerCount = 0 <= total && total <= INT32_MAX ? int32_t(total) : -1;
    fStream.Seek(SystemFileHeader::kCaseCountOffset, SEEK_SET);
    fStream.Write(&headerCount, sizeof headerCount);
    fStream.Flush();
    if (fCaseCountPos > 0) {
        fStream.Seek(fCaseCountPos + int64_t(sizeof(int64_t)), SEEK_SET);
        fStream.Write(&total, sizeof total);
        fStream.Flush();
    }
    fSettings.fCaseCount = total;
    return true;
}

const unsigned char* SaveDS::OrdinaryMover::Move(const unsigned char* source) const {
    std::memcpy(fDestination, source, fBytes);
    return source + fBytes;
}

SaveDS::EStringMover::EStringMover(unsigned char* destination, int width)
    : fDestination(destination),
      fWidth(width),
      fFullSegments(width / kSureBytes),
      fLastUnits((width % kSureBytes + kValueUnit - 1) / kValueUnit) {}

// Each full segment takes 255 bytes of the string, fewer when that would cut
// a character in two: the character then opens the next segment and NULs
// fill the gap. A reader keeps bytes 252 to 254 of a segment only up to the
// last one that is not NUL, so NULs of the string itself must not end a
// segment there: they open the next one instead.
const unsigned char* SaveDS::EStringMover::Move(const unsigned char* source) const {
    const char* p = reinterpret_cast<const char*>(source);
    const char* const end = p + fWidth;
    unsigned char* out = fDestination;
    for (int s = 0; s < fFullSegments; ++s, out += kSegmentBytes) {
        const size_t rest = size_t(end - p);
        size_t taken = rest;
        char fill = ' ';
        if (rest >= kSegmentBytes) {
            taken = p[kSegmentWidth - 1] == ' ' ? kSegmentWidth
                                                : WholeCharacters(p, rest, kSegmentWidth);
            while (taken > kSureBytes && p[taken - 1] == '\0') --taken;
            fill = '\0';
        }
        std::memcpy(out, p, taken);
        std::memset(out + taken, fill, kSegmentWidth - taken);
        out[kSegmentWidth] = ' ';
        p += taken;
    }
    const size_t room = kValueUnit * size_t(fLastUnits);
    const size_t rest = std::min(size_t(end - p), room);
    std::memcpy(out, p, rest);
    std::memset(out + rest, ' ', room - rest);
    return source + kValueUnit * size_t(ValueUnits(fWidth));
}
