// Committing the dictionary of a new file, and the properties of a file as a
// whole: compression, id string, product and release, time stamp and the
// case weight variable.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "SystemFileDataSource.h"
#include "calendar.h"
#include "qoracall.h"

namespace {

// The text of the product string after its fixed prefix "@(#) QORA DATA FILE ".
enum { kProductPrefix = 20 };

// Copies the whole text with its terminating zero, text.size() + 1 bytes, so the caller's buffer
// must hold at least that many.
void CopyOut(char* out, const std::string& text) {
    std::memcpy(out, text.c_str(), text.size() + 1);
}

}  // namespace

// Needs at least one variable and a system file of the entry's own. The multiple response sets are
// flushed before CommitDictionary runs, so whatever fMultResp writes into the data source is in it
// when the dictionary is committed. The value slots for case data are built only after that.
int QORA_API qoraCommitHeader(int handle) {
    return EntryCall(handle, AccessDefine, kCatchHandle, [](FileEntry& entry) -> int {
        if (entry.fpDataSource->ColumnCount() == 0) return QORA_STATUS_NO_VARIABLES;
        if (!entry.HasSystemFile()) return QORA_STATUS_NO_SYSTEM_FILE;
        entry.fMultResp.Flush(*entry.fpDataSource);
        entry.fpSystemFile->CommitDictionary();
        entry.BuildValueSlots();
        entry.fCommitted = true;
        return QORA_STATUS_OK;
    });
}

// Any nonzero switch turns compression on, so 2 or -1 act like 1.
int QORA_API qoraSetCompression(int handle, int compSwitch) {
    return EntryCall(handle, AccessDefine, kCatchHandle, [&](FileEntry& entry) -> int {
        if (!entry.HasSystemFile()) return QORA_STATUS_NO_SYSTEM_FILE;
        entry.fpSystemFile->SetCompression(compSwitch != 0);
        return QORA_STATUS_OK;
    });
}

int QORA_API qoraGetCompression(int handle, int* compSwitch) {
    const Outputs out(Out(compSwitch, 1));
    // When neither the entry nor a parent has a system file, the call still returns OK and
    // compSwitch keeps the 1 that Outputs gives it.
    return EntryCall(handle, AccessAny, kCatchHandle, out, [&](FileEntry& entry) {
        if (const SystemFileDataSource* file = entry.SystemFileOrParent())
            *compSwitch = file->Settings().fCompressed ? 1 : 0;
        return QORA_STATUS_OK;
    });
}

int QORA_API qoraSetIdString(int handle, const char* id) {
    return EntryCall(handle, AccessDefine, kCatchHandle, [&](FileEntry& entry) {
        entry.fpDataSource->SetIdString(id);
        return QORA_STATUS_OK;
    });
}

// A data source without an id string gives QORA_STATUS_BAD_FILE_HANDLE and leaves id empty.
int QORA_API qoraGetIdString(int handle, char* id) {
    const Outputs out(Out(id, '\0'));
    return EntryCall(handle, AccessAny, kCatchHandle, out, [&](FileEntry& entry) -> int {
        const char* text = entry.fpDataSource->GetIdString();
        if (text == nullptr) return QORA_STATUS_BAD_FILE_HANDLE;
        CopyOut(id, text);
        return QORA_STATUS_OK;
    });
}

int QORA_API qoraGetSystemString(int handle, char* text) {
    const Outputs out(Out(text, '\0'));
    return EntryCall(handle, AccessAny, kCatchHandle, out, [&](FileEntry& entry) -> int {
        const SystemFileDataSource* file = entry.SystemFileOrParent();
        if (file == nullptr) return QORA_STATUS_NO_SYSTEM_FILE;
        const std::string& product = file->Settings().fProduct;
        // A product string such as "@(#) QORA DATA FILE X" gives "X". A string shorter than the
        // 20-byte prefix leaves text empty and still returns OK.
        if (product.size() >= kProductPrefix) CopyOut(text, product.substr(kProductPrefix));
        return QORA_STATUS_OK;
    });
}

int QORA_API qoraGetReleaseInfo(int handle, int* relInfo) {
    const Outputs out(Out(relInfo, 0, 3));
    return EntryCall(handle, AccessAny, kCatchHandle, out, [&](FileEntry& entry) -> int {
        // A handle opened for writing reports three zeros and OK, without asking any file.
        if (entry.fMode == WriteMode) return QORA_STATUS_OK;
        const SystemFileDataSource* file = entry.SystemFileOrParent();
        if (file == nullptr) return QORA_STATUS_NO_RELEASE_INFO;
        return file->GetReleaseInfo(&relInfo[0], &relInfo[1], &relInfo[2])
                   ? QORA_STATUS_OK
                   : QORA_STATUS_NO_RELEASE_INFO;
    });
}

int QORA_API qoraGetTimeStamp(int handle, char* fileDate, char* fileTime) {
    const Outputs out(Out(fileDate, '\0'), Out(fileTime, '\0'));
    return EntryCall(handle, AccessAny, kCatchHandle, out, [&](FileEntry& entry) -> int {
        const double stamp = entry.fpDataSource->GetTimeStamp();
        int day, month, year;
        // Multiplying by 1.1574074074074073e-5, which is 1/86400, counts whole days. A stamp of 3
        // * 86400 + 3661 gives midnight 259200, and ofDay below becomes 3661, printed as 01:01:01.
        const double midnight = std::floor(stamp * 1.1574074074074073e-5) * 86400.0;
        if (const int status = qoraConvertQORADate(&day, &month, &year, midnight)) return status;
        int days, hours, minutes;
        double seconds;
        const double ofDay = std::floor(std::fmod(stamp, 86400.0));
        if (const int status = qoraConvertQORATime(&days, &hours, &minutes, &seconds, ofDay))
            return status;
        // The conversions succeeded, so every field has its two digits.
        std::snprintf(fileDate, 10, "%02u-%s-%02u", unsigned(day) % 100, MonthAbbreviation(month),
                      unsigned(year) % 100);
        // The sizes 10 and 9 bound the writes, so fileDate needs 10 bytes and fileTime 9. The year
        // keeps only its last two digits through % 100.
        std::snprintf(fileTime, 9, "%02u:%02u:%02u", unsigned(hours) % 100, unsigned(minutes) % 100,
                      unsigned(seconds) % 100);
        return QORA_STATUS_OK;
    });
}

int QORA_API qoraSetCaseWeightVar(int handle, const char* varName) {
    return EntryCall(handle, AccessDefine, kCatchHandle, [&](FileEntry& entry) -> int {
        const int index = entry.FindVariable(varName);
        if (index < 0) return QORA_STATUS_VAR_NOT_FOUND;
        // Only a numeric variable may weight cases; a string variable is refused before anything
        // is stored.
        if (entry.fpDataSource->GetVariable(index).IsString()) return QORA_STATUS_NUMERIC_REQUIRED;
        entry.fpDataSource->SetCaseWeight(index);
        return QORA_STATUS_OK;
    });
}

int QORA_API qoraGetCaseWeightVar(int handle, char* varName) {
    const Outputs out(Out(varName, '\0'));
    return EntryCall(handle, AccessAny, kCatchHandle, out, [&](FileEntry& entry) -> int {
        const int index = entry.fpDataSource->GetCaseWeight();
        // A negative index means no weight variable, and varName stays empty.
        if (index < 0) return QORA_WARN_NO_WEIGHT;
        CopyOut(varName, entry.fpDataSource->GetVariable(index).GetName());
        return QORA_STATUS_OK;
    });
}

// Temporary files go where the platform puts them.
int QORA_API qoraSetTempDir(const char*) { return QORA_STATUS_OK; }
