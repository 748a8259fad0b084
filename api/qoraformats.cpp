// Print and write formats: what a caller may give a variable of a type.
#include "qoracall.h"

namespace {

// The format type codes, as the format word holds them.
enum FormatCode : int {
    // The codes 13, 14, 18 and 19 are unused, and IsAcceptedCode refuses them.
    kFormatA = 1,  // a string
    kFormatAHex = 2,
    kFormatComma = 3,
    kFormatDollar = 4,
    kFormatF = 5,
    kFormatIB = 6,
    kFormatPIBHex = 7,
    kFormatP = 8,
    kFormatPIB = 9,
    kFormatPK = 10,
    kFormatRB = 11,
    kFormatRBHex = 12,
    // Z starts the second run of codes after the gap at 13 and 14.
    kFormatZ = 15,
    kFormatN = 16,
    kFormatE = 17,
    // The date and time codes form one unbroken run from 20 to 39.
    kFormatDate = 20,
    kFormatTime = 21,
    kFormatDateTime = 22,
    kFormatADate = 23,
    kFormatJDate = 24,
    kFormatDTime = 25,
    kFormatWkDay = 26,
    kFormatMonth = 27,
    kFormatMoYr = 28,
    kFormatQYr = 29,
    kFormatWkYr = 30,
    kFormatPct = 31,
    kFormatDot = 32,
    kFormatCCA = 33,
    kFormatCCB = 34,
    kFormatCCC = 35,
    kFormatCCD = 36,
    kFormatCCE = 37,
    kFormatEDate = 38,
    kFormatSDate = 39,
};

// GetFormat reports these as F8.2 when its outputs are cleared before a lookup that fails.
enum { kDefaultWidth = 8, kDefaultDecimals = 2 };

// Format codes a caller may name at all: the codes in between name no format.
bool IsAcceptedCode(int code) {
    // The three runs are 1 to 12, 15 to 17 and 20 to 39, so 13 is refused as a print format or a
    // write format.
    return (code >= kFormatA && code <= kFormatRBHex) || (code >= kFormatZ && code <= kFormatE) ||
           (code >= kFormatDate && code <= kFormatSDate);
}

// The rules of the calling layer for one format on a variable of type t.
// They refuse and never correct; the dictionary keeps whatever passes them.
bool IsValidFormat(bool print, int t, int f, int w, int d) {
    // t is the variable's type: 0 is numeric, and a positive t is a string's width. Numeric
    // formats allow 0 to 16 decimals.
    const bool decimals = t == 0 && d >= 0 && d <= 16;  // numeric, with decimals
    const bool plain = t == 0 && d == 0;                // numeric, no decimals
    // IB, PIB, P, PK and RB pass only as write formats.
    const bool writeOnly = !print;
    const bool even = w % 2 == 0;
    auto within = [w](int low, int high) { return w >= low && w <= high; };
    switch (f) {
        case kFormatA:
            // The width must equal the string's width, so a string of type 8 takes only A8.
            return t >= 1 && w == t && w <= 32767 && d == 0;
        case kFormatAHex:
            // AHEX shows two hex digits per byte, so its width must be even. The width is not tied
            // to the string's width.
            return t >= 1 && even && within(2, 255) && d == 0;
        case kFormatComma:
        case kFormatF:
        case kFormatDot:
            // The width must leave room for the decimals and one more column: F8.2 passes because
            // 8 lies in 3 to 40, while F2.2 fails.
            return decimals && within(d + 1, 40);
        case kFormatDollar:
        case kFormatPct:
        case kFormatCCA:
        case kFormatCCB:
        case kFormatCCC:
        case kFormatCCD:
        case kFormatCCE:
            // These need two columns beyond the decimals, so DOLLAR3.2 fails and DOLLAR4.2 passes.
            return decimals && within(d + 2, 40);
        case kFormatIB:
        case kFormatPIB:
            return writeOnly && decimals && within(1, 8);
        case kFormatPIBHex:
            return plain && even && within(2, 16);
        case kFormatP:
        case kFormatPK:
            return writeOnly && decimals && within(1, 16);
        case kFormatRB:
            return writeOnly && plain && within(2, 8);
        case kFormatRBHex:
            return plain && even && within(4, 16);
        case kFormatZ:
        case kFormatN:
            return decimals && within(1, 40);
        case kFormatE:
            // E10.4 passes since 10 ≥ 4 + 6; E9.4 fails.
            return decimals && within(d + 6, 40);
        case kFormatDate:
            return plain && within(9, 40);
        case kFormatTime:
            // With decimals, the width must reach d + 9: TIME11.2 passes and TIME10.2 fails.
            return decimals && within(5, 40) && (d == 0 || w >= d + 9);
        case kFormatDateTime:
            // DATETIME with decimals needs d + 21 columns, for example 23 for 2 decimals.
            return decimals && within(17, 40) && (d == 0 || w >= d + 21);
        case kFormatADate:
        case kFormatWkYr:
        case kFormatEDate:
        case kFormatSDate:
            return plain && within(8, 40);
        case kFormatJDate:
            return plain && within(5, 40);
        case kFormatDTime:
            // DTIME with decimals needs d + 12 columns, for example 14 for 2 decimals.
            return decimals && within(8, 40) && (d == 0 || w >= d + 12);
        case kFormatWkDay:
            return plain && within(2, 40);
        case kFormatMonth:
            return plain && within(3, 40);
        case kFormatMoYr:
        case kFormatQYr:
            return plain && within(6, 40);
        default:
            return false;
    }
}

// The checks run in a fixed order: code first, then the variable lookup, then the rules for its
// type. An unknown code is refused before the name is looked at. Decimals come before width here,
// while IsValidFormat and QORA_Format take width before decimals.
int SetFormat(bool print, int handle, const char* name, int type, int decimals, int width) {
    const int refused = print ? QORA_STATUS_BAD_PRINT_FORMAT : QORA_STATUS_BAD_WRITE_FORMAT;
    return EntryCall(handle, AccessDefine, kCatchHandle, [&](FileEntry& entry) -> int {
        if (!IsAcceptedCode(type)) return refused;
        const int index = entry.FindVariable(name);
        if (index < 0) return QORA_STATUS_VAR_NOT_FOUND;
        QORA_Variable& var = entry.fpDataSource->GetVariable(index);
        if (!IsValidFormat(print, var.GetType(), type, width, decimals)) return refused;
        // The braces fill code, width and decimals in that order.
        const QORA_Format format{type, width, decimals};
        if (print)
            var.SetPrintFormat(format);
        else
            var.SetWriteFormat(format);
        return QORA_STATUS_OK;
    });
}

// The outputs start as F8.2, which is type 5, width 8 and 2 decimals.
int GetFormat(bool print, int handle, const char* name, int* type, int* decimals, int* width) {
    const Outputs out(Out(type, int(kFormatF)), Out(width, kDefaultWidth),
                      Out(decimals, kDefaultDecimals));
    return VariableCall(handle, name, AccessAny, out, [&](FileEntry&, QORA_Variable& var) {
        const QORA_Format format = print ? var.GetPrintFormat() : var.GetWriteFormat();
        *width = format.width;
        *decimals = format.decimals;
        // A stored code outside the accepted runs leaves type at 5, while width and decimals still
        // come from the variable.
        if (IsAcceptedCode(format.code)) *type = format.code;
        return QORA_STATUS_OK;
    });
}

}  // namespace

int QORA_API qoraSetVarPrintFormat(int handle, const char* name, int type, int decimals,
                                   int width) {
    // Refusals here return QORA_STATUS_BAD_PRINT_FORMAT.
    return SetFormat(true, handle, name, type, decimals, width);
}

int QORA_API qoraSetVarWriteFormat(int handle, const char* name, int type, int decimals,
                                   int width) {
    // Refusals here return QORA_STATUS_BAD_WRITE_FORMAT, and the binary formats are allowed.
    return SetFormat(false, handle, name, type, decimals, width);
}

int QORA_API qoraGetVarPrintFormat(int handle, const char* name, int* type, int* decimals,
                                   int* width) {
    // The format is read from the variable's print format.
    return GetFormat(true, handle, name, type, decimals, width);
}

int QORA_API qoraGetVarWriteFormat(int handle, const char* name, int* type, int* decimals,
                                   int* width) {
    // The format is read from the variable's write format.
    return GetFormat(false, handle, name, type, decimals, width);
}
