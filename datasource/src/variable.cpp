/*
 * Implements the variable: a QORA_Variable handle reads through Impl() and changes through Edit(),
 * which asserts a valid handle and calls fpImpl.Mutable() before every write. Names are stored
 * without trailing blanks. Their upper-case lookup key goes in the rare block only when it is not
 * just the ASCII upper case of the name, so KeyView can rebuild it otherwise. Formats are packed
 * into 32-bit words. Missing values live in three 8-byte slots of the rare block. Labels share one
 * counted text block among the copies that hold it.
 */
#include "variable.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>

#include "qoramb.h"
#include "specialvalues.h"

namespace {

// Identities run 0, 16, 32, ... in order of creation; the low 4 bits are a
// tag that this library leaves 0, so -1 is never given out.
int32_t NextIdentity() {
    static std::atomic<uint32_t> counter{0};
    // Each call takes the next count and shifts it past the 4 tag bits, so the third call returns
    // 2 << 4 = 32.
    return static_cast<int32_t>(counter.fetch_add(1) << 4);
}

// Numeric variables get 8 columns; strings get their width, capped at 50, so type 120 gives 50.
int DefaultColumnWidth(int type) {
    if (type == 0) return 8;
    return type <= 50 ? type : 50;
}

// The hexadecimal string format shows two columns per byte; it follows a
// retyped string while its width still fits in the narrow format word.
uint32_t RetypedFormat(uint32_t word, int type) {
    QORA_Format format = UnpackFormat(word);
    // The hexadecimal width is kept only while it is below 254: type 100 gives width 200, but type
    // 127 (254) falls back to the default format of the new type.
    if (type >= 1 && format.code == 2 && 2 * type < 254) {
        format.width = 2 * type;
        return PackFormat(format);
    }
    return PackFormat(DefaultFormat(type));
}

}  // namespace

// Code 1 puts the width's low byte in bits 8-15 and its high byte in bits 0-7, so {1, 300, 0}
// packs as 0x00012C01. Other codes put code, width and decimals in bytes 2, 1 and 0, so the
// numeric default {5, 8, 2} packs as 0x00050802.
uint32_t PackFormat(const QORA_Format& f) {
    const uint32_t low = f.width & 0xFF, high = (f.width >> 8) & 0xFF;
    if (f.code == 1) return (1u << 16) | (low << 8) | high;
    return (high << 24) | ((f.code & 0xFFu) << 16) | (low << 8) | (f.decimals & 0xFFu);
}

QORA_Format UnpackFormat(uint32_t word) {
    const int code = (word >> 16) & 0xFF;
    const int low = (word >> 8) & 0xFF;
    // Rebuilds a code-1 width from both bytes: 0x2C | (0x01 << 8) = 300.
    if (code == 1) return {code, low | static_cast<int>((word & 0xFF) << 8), 0};
    return {code, low, static_cast<int>(word & 0xFF)};
}

QORA_Format DefaultFormat(int type) {
    return type == 0 ? QORA_Format{5, 8, 2} : QORA_Format{1, type, 0};
}

// Returns the key's length, 0 for a blank or empty name; a negative count from mbToUpper is
// clamped to 0.
size_t WriteLookupKey(const char* name, size_t length, char (&key)[kKeySize + 1]) {
    while (length > 0 && name[length - 1] == ' ') --length;
    if (length == 0) return 0;
    int error = 0;
    const int n =
        mbToUpper(name, static_cast<int>(std::min<size_t>(length, INT_MAX)), key, kKeySize, &error);
    return size_t(std::clamp(n, 0, static_cast<int>(kKeySize)));
}

std::string MakeLookupKey(const char* name, size_t length) {
    char key[kKeySize + 1] = {};
    return std::string(key, WriteLookupKey(name, length, key));
}

namespace {

char AsciiUpper(char c) { return 'a' <= c && c <= 'z' ? char(c - 'a' + 'A') : c; }

// True when the key is exactly the name with a-z raised, the case in which KeyView needs no stored
// key.
bool IsAsciiUpperOf(std::string_view key, const std::string& name) {
    if (key.size() != name.size()) return false;
    for (size_t i = 0; i < key.size(); ++i)
        if (key[i] != AsciiUpper(name[i])) return false;
    return true;
}

// Read by Missing() when a variable has no rare block, so callers always get three zeroed slots.
const unsigned char kNoMissingValues[QORA_VariableImpl::kMissingSlots][kValueUnit] = {};

}  // namespace

// Numeric variables start with measure 0 and align 1, strings the reverse. The write format copies
// the print format, so fPrintFormat must be initialised first.
QORA_VariableImpl::QORA_VariableImpl(int type)
    : fMeasure(type == 0 ? 0 : 1),
      fAlign(type == 0 ? 1 : 0),
      fKeyIsUpperName(1),
      fPrintFormat(PackFormat(DefaultFormat(type))),
      fWriteFormat(fPrintFormat),
      fType(static_cast<int16_t>(type)),
      fColumnWidth(static_cast<int16_t>(DefaultColumnWidth(type))),
      fID(NextIdentity()) {}

const unsigned char (*QORA_VariableImpl::Missing() const)[kValueUnit] {
    return fRare.Get() ? fRare.Get()->fMissing : kNoMissingValues;
}

QORA_Variable::QORA_Variable(int type) {
    QORA_ASSERT(0 <= type && type <= MAX_STRING_TYPE);
    fpImpl.Reset(new QORA_VariableImpl(type));
}

const QORA_VariableImpl& QORA_Variable::Impl() const {
    QORA_ASSERT(fpImpl.IsValid());
    return *fpImpl;
}

QORA_VariableImpl& QORA_Variable::Edit() {
    QORA_ASSERT(fpImpl.IsValid());
    return *fpImpl.Mutable();
}

void QORA_Variable::SetName(const char* name) {
    QORA_ASSERT(name != nullptr);
    SetName(name, std::strlen(name));
}

void QORA_Variable::SetName(const char* name, size_t length) {
    QORA_ASSERT(name != nullptr || length == 0);
    while (length > 0 && name[length - 1] == ' ') --length;
    QORA_VariableImpl& impl = Edit();
    impl.fName.assign(name, length);
    // Made on the stack: most keys are not kept.
    char buffer[kKeySize + 1] = {};
    // The key is made from the trimmed, stored name, not from the caller's bytes.
    const std::string_view key(buffer,
                               WriteLookupKey(impl.fName.data(), impl.fName.size(), buffer));
    impl.fKeyIsUpperName = IsAsciiUpperOf(key, impl.fName);
    // A key that is not the ASCII upper case of the name needs the rare block. Otherwise an
    // existing rare key is emptied, and no block is made just to hold nothing.
    if (!impl.fKeyIsUpperName)
        impl.fRare.Make().fKey = key;
    else if (impl.fRare.Get())
        impl.fRare.Make().fKey = std::string();
}

std::string QORA_Variable::GetKey() const {
    char buffer[kKeySize];
    return std::string(KeyView(buffer));
}

std::string_view QORA_Variable::KeyView(char (&buffer)[kKeySize]) const {
    const QORA_VariableImpl& impl = Impl();
    // When the flag is clear, SetName has stored the key in the rare block.
    if (!impl.fKeyIsUpperName) return impl.fRare.Get()->fKey;
    // A name that is its own key in upper case is no longer than a key.
    QORA_ASSERT(impl.fName.size() <= kKeySize);
    std::transform(impl.fName.begin(), impl.fName.end(), buffer, AsciiUpper);
    return std::string_view(buffer, impl.fName.size());
}

void QORA_Variable::SetType(int type) {
    QORA_ASSERT(0 <= type && type <= MAX_STRING_TYPE);
    // Returning before Edit leaves an impl shared with other handles unchanged.
    if (type == GetType()) return;
    QORA_VariableImpl& impl = Edit();
    impl.fPrintFormat = RetypedFormat(impl.fPrintFormat, type);
    impl.fWriteFormat = RetypedFormat(impl.fWriteFormat, type);
    impl.fType = static_cast<int16_t>(type);
}

QORA_SharedText::QORA_SharedText(const char* text, size_t size)
    : fpHead(new (::operator new(sizeof(Head) + size + 1)) Head{{1}, size}) {
    char* bytes = reinterpret_cast<char*>(fpHead + 1);
    std::memcpy(bytes, text, size);
    bytes[size] = '\0';
}

QORA_SharedText::QORA_SharedText(const QORA_SharedText& other) noexcept : fpHead(other.fpHead) {
    if (fpHead) fpHead->handles.fetch_add(1, std::memory_order_relaxed);
}

QORA_SharedText::~QORA_SharedText() {
    // Only the handle that drops the count from 1 frees the block; acq_rel makes the other
    // handles' uses happen before the free.
    if (fpHead && fpHead->handles.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        fpHead->~Head();
        ::operator delete(fpHead);
    }
}

const char* QORA_Variable::GetLabel() const {
    const QORA_SharedText& label = Impl().fLabel;
    return label ? label.CStr() : nullptr;
}

void QORA_Variable::SetLabel(const char* label) { SetLabel(label, label ? std::strlen(label) : 0); }

void QORA_Variable::SetLabel(const char* label, size_t length) {
    // A null label gives an empty handle, so GetLabel returns null; an empty string gives a
    // non-null empty label.
    Edit().fLabel = label ? QORA_SharedText(label, length) : QORA_SharedText();
}

int QORA_Variable::GetMissingValues(void* v1, void* v2, void* v3) const {
    const QORA_VariableImpl& impl = Impl();
    void* slots[kMissingSlots] = {v1, v2, v3};
    // All three slots are copied whatever the code; slots past the code's count read as zero
    // unless an earlier setting left values there.
    for (int k = 0; k < kMissingSlots; ++k)
        if (slots[k]) std::memcpy(slots[k], impl.Missing()[k], kValueUnit);
    return impl.fMissingCode;
}

void QORA_Variable::SetMissingValues(int code, const void* v1, const void* v2, const void* v3) {
    QORA_ASSERT(IsValidMissingCode(code));
    // The count of slots in use is the absolute value of the code.
    const int n = code < 0 ? -code : code;
    QORA_ASSERT(n < 1 || v1);
    QORA_ASSERT(n < 2 || v2);
    QORA_ASSERT(n < 3 || v3);
    // Gathered first: the sources may be slots of a variable sharing this object.
    unsigned char slots[kMissingSlots][kValueUnit] = {};
    const void* values[kMissingSlots] = {v1, v2, v3};
    for (int k = 0; k < n; ++k) std::memcpy(slots[k], values[k], kValueUnit);
    QORA_VariableImpl& impl = Edit();
    // Clearing to code 0 on a variable without a rare block allocates nothing; otherwise all three
    // slots are overwritten, with unused ones zeroed.
    if (code != 0 || impl.fRare.Get()) std::memcpy(impl.fRare.Make().fMissing, slots, sizeof slots);
    impl.fMissingCode = static_cast<int8_t>(code);
}

void QORA_Variable::SetMissingNumbers(const double* v1, const double* v2, const double* v3) {
    QORA_ASSERT(v1 == 0 || GetType() == 0);
    // Together with the next assertion, given values must form a prefix: v2 only with v1, and v3
    // only with v2. Their count becomes the code.
    QORA_ASSERT(int(v2 != 0) >= int(v3 != 0));
    QORA_ASSERT(int(v1 != 0) >= int(v2 != 0));
    SetMissingValues(int(v1 != 0) + int(v2 != 0) + int(v3 != 0), v1, v2, v3);
}

void QORA_Variable::SetMissingStrings(const char* v1, const char* v2, const char* v3) {
    QORA_ASSERT(v1 == 0 || GetType() != 0);
    QORA_ASSERT(int(v2 != 0) >= int(v3 != 0));
    QORA_ASSERT(int(v1 != 0) >= int(v2 != 0));
    // Missing values compare as raw bytes with the first 8 bytes of a value,
    // so they are cut like values, not at character boundaries.
    unsigned char fields[kMissingSlots][kValueUnit];
    const char* texts[kMissingSlots] = {v1, v2, v3};
    for (int k = 0; k < kMissingSlots; ++k) {
        // Each field is blank-padded and takes at most 8 bytes: "ABC" becomes "ABC     " and
        // "LONGERTEXT" becomes "LONGERTE".
        std::memset(fields[k], ' ', kValueUnit);
        if (texts[k]) std::memcpy(fields[k], texts[k], strnlen(texts[k], kValueUnit));
    }
    SetMissingValues(int(v1 != 0) + int(v2 != 0) + int(v3 != 0), fields[0], fields[1], fields[2]);
}

void QORA_Variable::SetMissingRange(const double* low, const double* high, const double* value) {
    QORA_ASSERT(GetType() == 0);
    // A missing bound opens the range: the low end becomes system-missing and the high end the
    // largest finite double.
    const double range[2] = {low ? *low : SysmisValue(), high ? *high : HighestValue()};
    SetMissingValues(value ? kMissingRangeAndValue : kMissingRange, &range[0], &range[1], value);
}

QORA_VLMap QORA_Variable::GetValueLabels() const { return Impl().fValueLabels; }

void QORA_Variable::SetValueLabels(const QORA_VLMap& labels) {
    // Keeping the same map object avoids Edit, so a shared impl is not copied.
    if (Impl().fValueLabels.SameObject(labels)) return;
    Edit().fValueLabels = labels;
}

void QORA_Variable::SetAttributes(const Attributes& attributes) { Edit().fAttributes = attributes; }

bool QORA_Variable::operator==(const QORA_Variable& other) const {
    QORA_ASSERT(other.fpImpl.IsValid());
    const QORA_VariableImpl& a = Impl();
    const QORA_VariableImpl& b = *other.fpImpl;
    // Same impl object means equal without further checks.
    if (&a == &b) return true;
    const bool labelsEqual =
        (!a.fLabel && !b.fLabel) || (a.fLabel && b.fLabel && a.fLabel.View() == b.fLabel.View());
    // Missing slots are compared only as far as the code uses them: code -3 compares 24 bytes. The
    // identity and the key are not compared, and names compare case-sensitively.
    const int code = a.fMissingCode < 0 ? -a.fMissingCode : a.fMissingCode;
    return a.fName == b.fName && a.fType == b.fType && labelsEqual &&
           a.fMissingCode == b.fMissingCode && a.fPrintFormat == b.fPrintFormat &&
           a.fWriteFormat == b.fWriteFormat && a.fColumnWidth == b.fColumnWidth &&
           a.fMeasure == b.fMeasure && a.fAlign == b.fAlign &&
           std::memcmp(a.Missing(), b.Missing(), code * size_t(kValueUnit)) == 0 &&
           a.fValueLabels == b.fValueLabels && a.fAttributes == b.fAttributes;
}
