#include "filestream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dserror.h"
#include "qorafile.h"
#include "qoramb.h"

namespace {

using FileName = QORA_FileStream::Data::FileName;

// Converts with one of the code-page routines into a buffer of the given
// worst-case size.
template <typename Convert>
std::string ConvertName(Convert convert, const char* text, size_t worstCase) {
    const int length = static_cast<int>(std::strlen(text));
    std::vector<char> out(worstCase);
    int error = 0;
    int n = convert(nullptr, out.data(), static_cast<int>(out.size()), text, length, &error);
    return std::string(out.data(), static_cast<size_t>(std::max(n, 0)));
}

qora::FileAccess AccessFromMode(const char* mode) {
    auto has = [mode](char c) { return std::strchr(mode, c) != nullptr; };
    qora::FileAccess access;
    if (has('+')) {
        access.read = access.write = true;
        access.create = access.truncate = has('w');
        access.create = access.create || has('a');
        access.append = has('a') && !has('w');
    } else if (has('r')) {
        access.read = true;
    } else if (has('w')) {
        access.write = access.create = access.truncate = true;
    } else if (has('a')) {
        access.write = access.create = access.append = true;
    }
    access.randomHint = has('R');
    access.shortLived = has('T');
    access.denyNone = has('D');
    return access;
}

}  // namespace

void FileName::Set(const char* text) {
    fUtf8 = mbIsUtf8Mode() ? std::string(text)
                           : ConvertName(mbCodePageToUtf8, text, 4 * std::strlen(text) + 4);
    fCached = false;
}

const char* FileName::InInterfaceEncoding() const {
    if (mbIsUtf8Mode()) return fUtf8.c_str();
    if (!fCached || fGeneration != mbGeneration()) {
        fCodePage = ConvertName(mbUtf8ToCodePage, fUtf8.c_str(), 2 * fUtf8.size() + 4);
        fGeneration = mbGeneration();
        fCached = true;
    }
    return fCodePage.c_str();
}

QORA_FileStream::QORA_FileStream() : fData(new Data) { fData->fName.Reset(new FileName); }

QORA_FileStream::QORA_FileStream(const char* name, const char* mode) : QORA_FileStream() {
    if (!Open(name, mode)) {
        fData->fGood = false;
        RaiseError(kErrStreamOpen, name);
    }
}

QORA_FileStream::QORA_FileStream(const QORA_FileStream& other) : fData(new Data) {
    fData->fName = other.fData->fName;
    fData->fDeleteWhenClosed = other.fData->fDeleteWhenClosed;
    if (!OpenNamed("rb")) RaiseError(kErrStreamOpen, fData->fName->Utf8());
    Seek(0, SEEK_SET);
}

QORA_FileStream::~QORA_FileStream() {
    try {
        Flush();
    } catch (...) {
        // Nothing may escape a destructor; callers that need to know flush first.
    }
    Close();
    if (fData->fDeleteWhenClosed && fData->fName->RefCount() == 1) {
        qora::FileRemove(fData->fName->Utf8().c_str());
    }
}

void QORA_FileStream::ClearError() { fData->fGood = true; }

bool QORA_FileStream::IsGood() const { return fData->fGood; }

int64_t QORA_FileStream::Tell() const { return fPos; }

bool QORA_FileStream::AtEnd() const { return fData->fAtEnd; }

const char* QORA_FileStream::Name() const {
    if (!fData->fName.IsValid() || fData->fName->Utf8().empty()) return nullptr;
    return fData->fName->InInterfaceEncoding();
}

bool QORA_FileStream::Open(const char* name, const char* mode) {
    // The name may be this stream's own (reopening by Name()), so it is taken
    // before the name record changes.
    const std::string text(name ? name : "");
    fData->fName.Mutable()->Set(text.c_str());
    fData->fDeleteWhenClosed = false;
    return OpenNamed(mode);
}

bool QORA_FileStream::Open(const Data::FileName& name, const char* mode) {
    fData->fName.Reset(new FileName(name));
    fData->fDeleteWhenClosed = false;
    return OpenNamed(mode);
}

bool QORA_FileStream::OpenNamed(const char* mode) {
    // Buffered writes belong to the old file: they are written before it goes.
    Flush();
    Close();
    const qora::FileAccess access = AccessFromMode(mode);
    const int fd = qora::FileOpen(fData->fName->Utf8().c_str(), access);
    if (fd < 0) {
        fData->fGood = false;
        return false;
    }
    Data& d = *fData;
    d.fFd = fd;
    d.fDeleteWhenClosed = d.fDeleteWhenClosed || access.denyNone;
    d.fDevicePos = access.append ? std::max<int64_t>(qora::FileSeek(fd, 0, SEEK_END), 0) : 0;
    fPos = d.fDevicePos;
    d.fGood = true;
    return true;
}

void QORA_FileStream::Close() {
    Data& d = *fData;
    if (d.fFd >= 0) qora::FileClose(d.fFd);
    d.fFd = -1;
    d.fFillEnd = d.fBuffer;
    d.fBufferPos = -1;
    d.fWritten = false;
    d.fAtEnd = false;
}

void QORA_FileStream::Fail(long error) {
    fData->fGood = false;
    const char* name = Name();
    RaiseError(error, name ? name : "");
}

void QORA_FileStream::MoveDevice(int64_t pos, long error) {
    if (fData->fDevicePos == pos) return;
    if (qora::FileSeek(fData->fFd, pos, SEEK_SET) != pos) Fail(error);
    fData->fDevicePos = pos;
}

uint32_t QORA_FileStream::TakeFromBuffer(char*& out, uint32_t wanted) {
    const Data& d = *fData;
    if (d.fBufferPos < 0 || fPos < d.fBufferPos) return 0;
    const int64_t offset = fPos - d.fBufferPos;
    if (offset >= static_cast<int64_t>(Buffered())) return 0;
    const uint32_t n =
        static_cast<uint32_t>(std::min<int64_t>(wanted, static_cast<int64_t>(Buffered()) - offset));
    std::memcpy(out, d.fBuffer + offset, n);
    out += n;
    fPos += n;
    return n;
}

uint32_t QORA_FileStream::Read(void* buffer, uint32_t count) {
    Data& d = *fData;
    // Nothing lies before the start of a file.
    if (d.fFd < 0 || count == 0 || fPos < 0) return 0;
    if (d.fWritten) Flush();
    char* out = static_cast<char*>(buffer);
    uint32_t wanted = count - TakeFromBuffer(out, count);

    if (wanted >= kBufferSize) {
        // Straight into the caller's memory, up to the last block boundary.
        const int64_t end = (fPos + wanted) & ~int64_t{kBlockAlign - 1};
        const uint32_t direct = static_cast<uint32_t>(end - fPos);
        MoveDevice(fPos, kErrStreamRead);
        const int64_t got = qora::FileRead(d.fFd, out, direct);
        if (got < 0) Fail(kErrStreamRead);
        d.fDevicePos += got;
        fPos += got;
        out += got;
        wanted -= static_cast<uint32_t>(got);
    }

    while (wanted > 0) {
        const int64_t block = fPos & ~int64_t{kBlockAlign - 1};
        MoveDevice(block, kErrStreamRead);
        const int64_t got = qora::FileRead(d.fFd, d.fBuffer, kBufferSize);
        if (got < 0) Fail(kErrStreamRead);
        d.fDevicePos += got;
        d.fBufferPos = block;
        d.fFillEnd = d.fBuffer + got;
        if (got == 0) {
            d.fAtEnd = true;
            break;
        }
        wanted -= TakeFromBuffer(out, wanted);
        if (got < kBufferSize) break;
    }
    return count - wanted;
}

uint32_t QORA_FileStream::Write(const void* buffer, uint32_t count) {
    Data& d = *fData;
    if (d.fFd < 0 || count == 0) return 0;
    // A write before the start of the file can never succeed.
    if (fPos < 0) Fail(kErrStreamWrite);
    if (!d.fWritten) {
        d.fWritten = true;
        d.fFillEnd = d.fBuffer;
    }
    const char* in = static_cast<const char*>(buffer);
    uint32_t rest = count;

    const int64_t offset = fPos - d.fBufferPos;
    if (Buffered() > 0 && offset >= 0 && offset <= static_cast<int64_t>(Buffered()) &&
        offset < kBufferSize) {
        const uint32_t n = std::min<uint32_t>(rest, kBufferSize - static_cast<uint32_t>(offset));
        std::memcpy(d.fBuffer + offset, in, n);
        d.fFillEnd = std::max(d.fFillEnd, d.fBuffer + offset + n);
        in += n;
        rest -= n;
        fPos += n;
        if (Buffered() < kBufferSize) return count;
    }
    Flush();

    if (rest > 0 && rest < kBufferSize) {
        d.fBufferPos = fPos;
        std::memcpy(d.fBuffer, in, rest);
        d.fFillEnd = d.fBuffer + rest;
        fPos += rest;
    } else if (rest > 0) {
        MoveDevice(fPos, kErrStreamWrite);
        const int64_t put = qora::FileWrite(d.fFd, in, rest);
        if (put > 0) {
            d.fDevicePos += put;
            fPos += put;
        }
        if (put != rest) Fail(kErrStreamWrite);
    }
    return count;
}

bool QORA_FileStream::Flush() {
    Data& d = *fData;
    if (!d.fWritten || Buffered() == 0) return true;
    MoveDevice(d.fBufferPos, kErrStreamWrite);
    const int64_t put = qora::FileWrite(d.fFd, d.fBuffer, static_cast<uint32_t>(Buffered()));
    if (put > 0) d.fDevicePos += put;
    if (put != static_cast<int64_t>(Buffered())) Fail(kErrStreamWrite);
    d.fFillEnd = d.fBuffer;
    return true;
}

bool QORA_FileStream::Commit() {
    if (fData->fFd < 0) return false;
    return Flush();
}

int QORA_FileStream::Seek(int64_t offset, int origin) {
    Data& d = *fData;
    if (d.fFd < 0) return -1;
    d.fAtEnd = false;
    if (origin == SEEK_SET) {
        fPos = offset;
    } else if (origin == SEEK_CUR) {
        fPos += offset;
    } else {
        int64_t end = qora::FileSeek(d.fFd, 0, SEEK_END);
        if (end < 0) {
            d.fGood = false;
            return -1;
        }
        d.fDevicePos = end;
        if (d.fWritten && Buffered() > 0) {
            end = std::max(end, d.fBufferPos + static_cast<int64_t>(Buffered()));
        }
        fPos = end + offset;
    }
    return 0;
}
