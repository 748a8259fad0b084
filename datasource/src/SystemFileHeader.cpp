/*
 * Reads and writes the fixed-size file header at fixed offsets: magic, product text, layout code,
 * case size, compression, weight index, case count, bias, date, time, label and zero padding.
 * Decode works out the byte order from the layout code and trims blank padding from text; Encode
 * writes the fields back and pads text with blanks.
 */
#include "SystemFileHeader.h"

#include <algorithm>
#include <cstring>

#include "byteorder.h"

namespace {

const char kMagic[] = "$FL2";

std::string TrimmedText(const unsigned char* bytes, size_t size) {
    while (size > 0 && bytes[size - 1] == ' ') --size;
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

void PutText(unsigned char* field, size_t size, const std::string& text) {
    // The copy stops at the field size or at a NUL inside the text. For example, "ab" in a 5-byte
    // field becomes "ab" and three blanks.
    const size_t n = strnlen(text.c_str(), std::min(size, text.size()));
    std::memcpy(field, text.data(), n);
    std::memset(field + n, ' ', size - n);
}

}  // namespace

bool SystemFileHeader::HasMagic(const unsigned char* bytes) {
    // Compares only kMagicSize bytes, with no terminator.
    return std::memcmp(bytes + kMagicOffset, kMagic, kMagicSize) == 0;
}

SystemFileHeader SystemFileHeader::Decode(const unsigned char* bytes) {
    SystemFileHeader h;
    // A writer puts a small layout code; anything else means its bytes were
    // written the other way round.
    const int32_t layout = GetNumber<int32_t>(bytes + kLayoutOffset, false);
    // For example, layout 2 stored in the other byte order reads as 0x02000000, outside 1 to 255,
    // so the file is swapped.
    h.fSwapped = layout < 1 || layout > 255;
    h.fLayoutCode = GetNumber<int32_t>(bytes + kLayoutOffset, h.fSwapped);
    h.fCaseSize = GetNumber<int32_t>(bytes + kCaseSizeOffset, h.fSwapped);
    h.fCompression = GetNumber<int32_t>(bytes + kCompressionOffset, h.fSwapped);
    h.fWeightIndex = GetNumber<int32_t>(bytes + kWeightOffset, h.fSwapped);
    h.fCaseCount = GetNumber<int32_t>(bytes + kCaseCountOffset, h.fSwapped);
    h.fBias = GetNumber<double>(bytes + kBiasOffset, h.fSwapped);
    h.fProduct = TrimmedText(bytes + kProductOffset, kProductSize);
    // Date and time are kept whole, blanks included.
    h.fDate.assign(reinterpret_cast<const char*>(bytes + kDateOffset), kDateSize);
    h.fTime.assign(reinterpret_cast<const char*>(bytes + kTimeOffset), kTimeSize);
    h.fLabel = TrimmedText(bytes + kLabelOffset, kLabelSize);
    return h;
}

void SystemFileHeader::Encode(unsigned char* bytes) const {
    std::memcpy(bytes + kMagicOffset, kMagic, kMagicSize);
    PutText(bytes + kProductOffset, kProductSize, fProduct);
    // The numbers are written with no swap flag, unlike the reads in Decode.
    PutNumber(bytes + kLayoutOffset, fLayoutCode);
    PutNumber(bytes + kCaseSizeOffset, fCaseSize);
    PutNumber(bytes + kCompressionOffset, fCompression);
    PutNumber(bytes + kWeightOffset, fWeightIndex);
    PutNumber(bytes + kCaseCountOffset, fCaseCount);
    PutNumber(bytes + kBiasOffset, fBias);
    PutText(bytes + kDateOffset, kDateSize, fDate);
    PutText(bytes + kTimeOffset, kTimeSize, fTime);
    PutText(bytes + kLabelOffset, kLabelSize, fLabel);
    // Zeroes everything from the padding offset to kSize, so every byte of the header is set.
    std::memset(bytes + kPaddingOffset, 0, kSize - kPaddingOffset);
}
