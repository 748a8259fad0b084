// Variable definition calls: names, labels, missing values and the display
// properties of each variable.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SystemFileDataSource.h"
#include "namerules.h"
#include "qoracall.h"
#include "qoramb.h"

namespace {

// kShortLabelBuffer is the buffer length qoraGetVarLabel assumes for its caller. kMaxShortString
// is the widest string type that may have string missing values. kShortNameBytes is the short-name
// length, so short-name buffers need one more byte for the terminator.
enum { kMaxLabelBytes = 256, kShortLabelBuffer = 121, kMaxShortString = 8, kShortNameBytes = 8 };

// The name rules on a name with its surrounding blanks dropped (trailing
// blanks are not counted by the rules themselves).
int CheckName(const char* name) {
    // A null name is reported as a bad length rather than dereferenced.
    if (name == nullptr) return kNameBadLength;
    while (*name == ' ') ++name;
    const int result = QORA_CheckVariableName(name, std::strlen(name));
    // Any rule result outside the range kNameValid..kNameBadFirst is reported as kNameBadChar.
    return result >= kNameValid && result <= kNameBadFirst ? result : kNameBadChar;
}

// Frees what qoraGetVarNames handed out (or had allocated so far).
void FreeNames(char** names, int* types, int count) {
    // With a count of zero or less nothing is released, not even the types array.
    if (count <= 0) return;
    FreeCallerStrings(names, count);
    std::free(types);
}

// The short name paired with a variable's name in the file's name list: a
// file being written pairs (name, short name), a file read (short, long).
const std::string* PairedShortName(const HeaderSettings& settings, const std::string& name,
                                   bool writing) {
    // This is a linear scan of the name list, and the first matching pair wins.
    for (const auto& [first, second] : settings.fNameList) {
        if (writing && first == name) return &second;
        if (!writing && second == name) return &first;
    }
    return nullptr;
}

}  // namespace

int QORA_API qoraValidateVarname(const char* name) { return CheckName(name); }

int QORA_API qoraSetVarName(int handle, const char* name, int type) {
    return EntryCall(handle, AccessDefine, kCatchHandle, [&](FileEntry& entry) -> int {
        // The lookup runs first, but its result is consulted only after the name and type checks.
        // So a bad name reports BAD_VAR_NAME even when a matching variable exists.
        const bool present = entry.FindVariable(name) >= 0;
        if (CheckName(name) != kNameValid) return QORA_STATUS_BAD_VAR_NAME;
        if (!QORA_Variable::IsValidType(type)) return QORA_STATUS_BAD_VAR_TYPE;
        if (present) return QORA_STATUS_DUPLICATE_VAR;
        while (*name == ' ') ++name;
        QORA_Variable var(type);
        var.SetName(name);
        const int index = entry.fpDataSource->AppendVariable(var);
        // The new index is registered so that FindVariable finds this variable. Without it a later
        // call with the same name would not be refused as a duplicate.
        entry.AddToNameIndex(index);
        return QORA_STATUS_OK;
    });
}

int QORA_API qoraGetVarHandle(int handle, const char* name, double* varHandle) {
    const Outputs out(Out(varHandle, 0.0));
    return EntryCall(handle, AccessAny, kCatchHandle, out, [&](FileEntry& entry) -> int {
        // The handle returned is the zero-based position plus one, so the first variable yields
        // 1.0.
        const int index = entry.FindVariable(name);
        if (index < 0) return QORA_STATUS_VAR_NOT_FOUND;
        *varHandle = index + 1.0;
        return QORA_STATUS_OK;
    });
}

int QORA_API qoraGetVarInfo(int handle, int index, char* name, int* type) {
    const Outputs out(Out(name, '\0'), Out(type, 0));
    return EntryCall(handle, AccessAny, kCatchHandle, out, [&](FileEntry& entry) -> int {
        if (!entry.fpDataSource->IsValidIndex(index)) return QORA_STATUS_VAR_NOT_FOUND;
        const QORA_Variable& var = entry.fpDataSource->GetVariable(index);
        const std::string& varName = var.GetName();
        // The whole name and its terminator are copied, so the caller's buffer must hold the
        // name's size plus one byte.
        std::memcpy(name, varName.c_str(), varName.size() + 1);
        *type = var.GetType();
        return QORA_STATUS_OK;
    });
}

// On success the caller owns both arrays and each name, and releases them with qoraFreeVarNames
// using the same count. On any failure everything allocated so far is freed and the outputs are
// not assigned here.
int QORA_API qoraGetVarNames(int handle, int* count, char*** names, int** types) {
    const Outputs out(Out(count, 0), Out(names, nullptr), Out(types, nullptr));
    char** nameArray = nullptr;
    int* typeArray = nullptr;
    int n = 0;
    const int status = EntryCall(handle, AccessAny, kCatchHandle, out, [&](FileEntry& entry) {
        const QORA_DataSource& source = *entry.fpDataSource;
        // An empty dictionary is an error, not a zero-length result.
        if (source.ColumnCount() == 0) return QORA_STATUS_BAD_FILE;
        nameArray = static_cast<char**>(std::calloc(size_t(source.ColumnCount()), sizeof(char*)));
        typeArray = static_cast<int*>(std::calloc(size_t(source.ColumnCount()), sizeof(int)));
        // n is set before the null check so that FreeNames still releases whichever array calloc
        // did return. calloc leaves unfilled name slots null.
        n = source.ColumnCount();
        if (nameArray == nullptr || typeArray == nullptr) return QORA_STATUS_NO_MEMORY;
        int result = QORA_STATUS_OK;
        for (int i = 0; i < n; ++i) {
            const QORA_Variable& var = source.GetVariable(i);
            nameArray[i] = CopyForCaller(var.GetName());
            // A failed copy does not stop the loop. The status is remembered and all names are
            // freed after the call.
            if (nameArray[i] == nullptr) result = QORA_STATUS_NO_MEMORY;
            typeArray[i] = var.GetType();
        }
        return result;
    });
    // The outputs are assigned only once every name has been copied.
    if (status != QORA_STATUS_OK) {
        FreeNames(nameArray, typeArray, n);
        return status;
    }
    *count = n;
    *names = nameArray;
    *types = typeArray;
    return QORA_STATUS_OK;
}

int QORA_API qoraFreeVarNames(char** names, int* types, int count) {
    return GuardedCall(kCatchFree, [&] {
        FreeNames(names, types, count);
        return QORA_STATUS_OK;
    });
}

// Without a paired short name, the first 8 bytes of the name stand in.
int QORA_API qoraGetVarCompatName(int handle, const char* name, char* shortName) {
    const Outputs out(Out(shortName, '\0'));
    return EntryCall(handle, AccessAny, kCatchHandle, out, [&](FileEntry& entry) -> int {
        // A failed lookup is reported only after the system-file and commit checks pass.
        const int index = entry.FindVariable(name);
        if (!entry.HasSystemFile()) return QORA_STATUS_NO_SYSTEM_FILE;
        if (!entry.fCommitted) return QORA_STATUS_DICT_NOT_COMMITTED;
        if (index < 0) return QORA_STATUS_VAR_NOT_FOUND;
        const std::string& varName = entry.fpDataSource->GetVariable(index).GetName();
        const std::string* paired =
            PairedShortName(entry.fpSystemFile->Settings(), varName, entry.fMode == WriteMode);
        const std::string& chosen =
            paired && !paired->empty() && paired->size() <= kShortNameBytes ? *paired : varName;
        // All 9 bytes are zeroed first, so the result is always terminated and the caller's buffer
        // must hold 9 bytes.
        std::memset(shortName, 0, kShortNameBytes + 1);
        std::memcpy(shortName, chosen.data(), std::min(chosen.size(), size_t(kShortNameBytes)));
        return QORA_STATUS_OK;
    });
}

int QORA_API qoraSetVarLabel(int handle, const char* name, const char* label) {
    return VariableCall(handle, name, AccessDefine, [&](FileEntry&, QORA_Variable& var) -> int {
        // A null label is stored as an empty label.
        std::string text = label != nullptr ? label : "";
        if (text.size() <= kMaxLabelBytes) {
            var.SetLabel(text.c_str(), text.size());
            return QORA_STATUS_OK;
        }
        // A label over 256 bytes is cut with mbPrefix to at most kMaxLabelBytes. It is still
        // stored, and the call returns a warning instead of OK.
        text = mbPrefix(text, kMaxLabelBytes);
        var.SetLabel(text.c_str(), text.size());
        return QORA_WARN_LABEL_TRUNCATED;
    });
}

int QORA_API qoraGetVarLabelLong(int handle, const char* name, char* buffer, int bufferLength,
                                 int* labelLength) {
    // A buffer length below 1 keeps the buffer out of the outputs. The label length is optional.
    const Outputs out(Out(bufferLength >= 1 ? buffer : nullptr, '\0'), Optional(labelLength, 0));
    return VariableCall(handle, name, AccessAny, out, [&](FileEntry&, QORA_Variable& var) -> int {
        const char* label = var.GetLabel();
        if (label == nullptr) return QORA_WARN_NO_LABEL;
        // mbCopyBounded is given bufferLength as the bound. The length reported below is measured
        // on what landed in the buffer, so it is the copied length, not the full label's.
        mbCopyBounded(buffer, label, size_t(bufferLength));
        if (labelLength != nullptr) *labelLength = static_cast<int>(std::strlen(buffer));
        return QORA_STATUS_OK;
    });
}

int QORA_API qoraGetVarLabel(int handle, const char* name, char* buffer) {
    // The short form assumes the caller's buffer holds kShortLabelBuffer bytes.
    return qoraGetVarLabelLong(handle, name, buffer, kShortLabelBuffer, nullptr);
}

int QORA_API qoraSetVarNMissingValues(int handle, const char* name, int count, double value1,
                                      double value2, double value3) {
    return VariableCall(handle, name, AccessDefine, [&](FileEntry&, QORA_Variable& var) -> int {
        // A negative count (a range form) also requires value1 <= value2: a count of -2 with 5 and
        // 1 is refused.
        if (!QORA_Variable::IsValidMissingCode(count) || (count < 0 && value1 > value2))
            return QORA_STATUS_BAD_MISSING_SPEC;
        if (var.IsString()) return QORA_STATUS_NUMERIC_REQUIRED;
        // All three values are passed whatever the count.
        var.SetMissingValues(count, &value1, &value2, &value3);
        return QORA_STATUS_OK;
    });
}

// Null value outputs are allowed: the caller may want only some of them.
int QORA_API qoraGetVarNMissingValues(int handle, const char* name, int* count, double* value1,
                                      double* value2, double* value3) {
    const Outputs out(Out(count, 0), Optional(value1, 0.0), Optional(value2, 0.0),
                      Optional(value3, 0.0));
    return VariableCall(handle, name, AccessAny, out, [&](FileEntry&, QORA_Variable& var) -> int {
        if (var.IsString()) return QORA_STATUS_NUMERIC_REQUIRED;
        double stored[3];
        double* outs[3] = {value1, value2, value3};
        // The code may be negative for a range form, and its absolute value is how many values
        // were stored. For example, -3 copies three values.
        const int code = var.GetMissingValues(&stored[0], &stored[1], &stored[2]);
        // Outputs past the stored count are not written here.
        for (int k = 0; k < std::abs(code); ++k)
            if (outs[k] != nullptr) *outs[k] = stored[k];
        *count = code;
        return QORA_STATUS_OK;
    });
}

int QORA_API qoraSetVarCMissingValues(int handle, const char* name, int count, const char* value1,
                                      const char* value2, const char* value3) {
    return VariableCall(handle, name, AccessDefine, [&](FileEntry&, QORA_Variable& var) -> int {
        // String missing values take a count from 0 to 3 only; there is no negative range form.
        if (count < 0 || count > 3) return QORA_STATUS_BAD_MISSING_SPEC;
        if (!var.IsString()) return QORA_STATUS_STRING_REQUIRED;
        // For a string variable the type is its width, so only widths up to 8 qualify.
        if (var.GetType() > kMaxShortString) return QORA_STATUS_SHORT_STRING_REQUIRED;
        // Within the count a null value counts as empty; beyond it, none is set.
        const char* values[3] = {value1, value2, value3};
        // For example, a count of 1 with a null value1 gives {"", null, null}.
        for (int k = 0; k < 3; ++k) values[k] = k < count ? (values[k] ? values[k] : "") : nullptr;
        var.SetMissingStrings(values[0], values[1], values[2]);
        return QORA_STATUS_OK;
    });
}

// Null value buffers are allowed, as for the numeric form.
int QORA_API qoraGetVarCMissingValues(int handle, const char* name, int* count, char* value1,
                                      char* value2, char* value3) {
    const Outputs out(Out(count, 0), Optional(value1, '\0'), Optional(value2, '\0'),
                      Optional(value3, '\0'));
    return VariableCall(handle, name, AccessAny, out, [&](FileEntry&, QORA_Variable& var) -> int {
        if (!var.IsString()) return QORA_STATUS_STRING_REQUIRED;
        const int width = var.GetType();
        if (width > kMaxShortString) return QORA_STATUS_SHORT_STRING_REQUIRED;
        // Each slot holds 8 bytes, which the width check above makes enough for any allowed width.
        char stored[3][8];
        char* outs[3] = {value1, value2, value3};
        const int code = var.GetMissingValues(stored[0], stored[1], stored[2]);
        for (int k = 0; k < std::abs(code); ++k) {
            if (outs[k] == nullptr) continue;
            // Exactly width bytes are copied, then a terminator is added. Each caller buffer
            // therefore needs width + 1 bytes.
            std::memcpy(outs[k], stored[k], size_t(width));
            outs[k][width] = '\0';
        }
        *count = code;
        return QORA_STATUS_OK;
    });
}

int QORA_API qoraSetVarMeasureLevel(int handle, const char* name, int level) {
    return VariableCall(handle, name, AccessDefine, [&](FileEntry&, QORA_Variable& var) {
        // A level outside 0..3 is ignored, and the call still returns OK.
        if (level >= 0 && level <= 3) var.SetMeasureLevel(level);
        return QORA_STATUS_OK;
    });
}

int QORA_API qoraGetVarMeasureLevel(int handle, const char* name, int* level) {
    const Outputs out(Out(level, 0));
    return VariableCall(handle, name, AccessAny, out, [&](FileEntry&, QORA_Variable& var) {
        *level = var.GetMeasureLevel();
        return QORA_STATUS_OK;
    });
}

int QORA_API qoraSetVarAlignment(int handle, const char* name, int alignment) {
    return VariableCall(handle, name, AccessDefine, [&](FileEntry&, QORA_Variable& var) {
        // An alignment outside 0..2 is ignored, and the call still returns OK.
        if (alignment >= 0 && alignment <= 2) var.SetAlignment(alignment);
        return QORA_STATUS_OK;
    });
}

int QORA_API qoraGetVarAlignment(int handle, const char* name, int* alignment) {
    const Outputs out(Out(alignment, 1));
    return VariableCall(handle, name, AccessAny, out, [&](FileEntry&, QORA_Variable& var) {
        // A stored alignment above 2 leaves *alignment unwritten here.
        if (var.GetAlignment() <= 2) *alignment = var.GetAlignment();
        return QORA_STATUS_OK;
    });
}

// The width is kept in 16 bits: a wider one is stored as the widest that
// fits, never wrapped round to a negative width.
int QORA_API qoraSetVarColumnWidth(int handle, const char* name, int width) {
    return VariableCall(handle, name, AccessDefine, [&](FileEntry&, QORA_Variable& var) {
        // A width below 1 is ignored. A width of 40000 is stored as 32767.
        if (width >= 1) var.SetColumnWidth(static_cast<int16_t>(std::min(width, 32767)));
        return QORA_STATUS_OK;
    });
}

int QORA_API qoraGetVarColumnWidth(int handle, const char* name, int* width) {
    const Outputs out(Out(width, 0));
    return VariableCall(handle, name, AccessAny, out, [&](FileEntry&, QORA_Variable& var) {
        *width = var.GetColumnWidth();
        return QORA_STATUS_OK;
    });
}
