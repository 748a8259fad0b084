/*
 * Copies a file from a named encoding into UTF-8 using ICU. Two converters, one from the source
 * encoding and one to UTF-8, are joined by ucnv_convertEx through a UTF-16 pivot buffer. The file
 * is read in 64 KiB blocks, and each block is converted until its input is used up. The first byte
 * sequence the source encoding cannot read stops the copy with a BadInput giving its byte offset.
 */
#include "transcode.h"

#include <unicode/ucnv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "status.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter Open(const char* encoding, const std::string& name) {
    UErrorCode error = U_ZERO_ERROR;
    Converter converter(ucnv_open(encoding, &error));
    if (U_FAILURE(error)) throw BadInput{name + ": the encoding " + encoding + " is not known."};
    // Bytes that are no character stop the conversion rather than become U+FFFD.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &error);
    return converter;
}

}  // namespace

void CopyAsUtf8(const std::string& path, const std::string& name, const std::string& encoding,
                const std::string& utf8Path) {
    const Converter from = Open(encoding.c_str(), name);
    const Converter to = Open("UTF-8", name);
    File in(std::fopen(path.c_str(), "rb"));
    File out(std::fopen(utf8Path.c_str(), "wb"));
    if (!in || !out)
        throw BadInput{name + ": the file cannot be converted (" + std::strerror(errno) + ")."};
    // When a block's output exceeds target, ICU reports U_BUFFER_OVERFLOW_ERROR. The inner loop
    // then writes what was produced and calls again, continuing from next.
    std::vector<char> source(1 << 16), target(4 * source.size());
    std::vector<UChar> pivot(source.size());
    // The pivot pointers live outside both loops because, with reset false, ucnv_convertEx keeps
    // half-converted text in the pivot between calls and blocks.
    UChar* pivotSource = pivot.data();
    UChar* pivotTarget = pivot.data();
    long offset = 0;
    for (bool last = false; !last;) {
        const size_t count = std::fread(source.data(), 1, source.size(), in.get());
        // A short read marks the last block, so flush is true and a sequence cut off at the end of
        // the file is emitted or rejected. A read error also gives a short count.
        last = count < source.size();
        const char* next = source.data();
        const char* end = source.data() + count;
        UErrorCode error = U_BUFFER_OVERFLOW_ERROR;
        while (error == U_BUFFER_OVERFLOW_ERROR) {
            error = U_ZERO_ERROR;
            char* written = target.data();
            ucnv_convertEx(to.get(), from.get(), &written, target.data() + target.size(), &next,
                           end, pivot.data(), &pivotSource, &pivotTarget,
                           pivot.data() + pivot.size(), false, last, &error);
            std::fwrite(target.data(), 1, size_t(written - target.data()), out.get());
        }
        if (U_FAILURE(error)) {
            char bad[32];
            int8_t length = sizeof bad;
            UErrorCode ignored = U_ZERO_ERROR;
            ucnv_getInvalidChars(from.get(), bad, &length, &ignored);
            // The offset is the bytes of earlier blocks plus those consumed here, minus the
            // invalid bytes. A bad 2-byte sequence ending 100 bytes into the second block reports
            // 65536 + 100 - 2 = 65634.
            throw BadInput{name + ": the bytes at offset " +
                           std::to_string(offset + (next - source.data()) - length) + " are no " +
                           encoding + " text."};
        }
        offset += long(count);
    }
    if (std::ferror(in.get()) || std::ferror(out.get()) || std::fclose(out.release()) != 0)
        throw BadInput{name + ": the file cannot be converted (" + std::strerror(errno) + ")."};
}
