// Value label calls: labels for single values of a variable, one at a time
// or as a set shared by several variables, and the arrays handed out.
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "qoracall.h"
#include "qoramb.h"

namespace {

// Stored labels keep at most 120 bytes. The short get calls assume a 61-byte buffer, which is 60
// bytes plus the terminator.
enum { kMaxValueLabel = 120, kShortLabelBuffer = 61 };

// The stored form of a caller's label: at most 120 bytes, cut at a whole
// character. *cut tells whether anything was dropped.
std::string StoredLabel(const char* label, bool* cut) {
    // A null label is stored as empty and does not mark a cut.
    if (label == nullptr) return std::string();
    char buffer[kMaxValueLabel + 1];
    mbCopyBounded(buffer, label, sizeof buffer);
    const size_t length = std::strlen(buffer);
    // If the copy stopped before the label's own terminator, bytes were dropped. For example, a
    // 130-byte label copies 120 bytes, and label[120] is not '\0'. cut is only ever set here,
    // never cleared.
    if (label[length] != '\0') *cut = true;
    return std::string(buffer, length);
}

// The variable check of every call: 0 when the variable's kind suits the
// call, else 14 (numeric needed) or 15 (string needed).
int CheckKind(const QORA_Variable& var, bool numeric) {
    if (numeric && var.IsString()) return QORA_STATUS_NUMERIC_REQUIRED;
    if (!numeric && !var.IsString()) return QORA_STATUS_STRING_REQUIRED;
    return QORA_STATUS_OK;
}

// A string value as the caller gives it: up to its terminator, at most the
// variable's width, cut at a whole character; the map pads it with blanks.
void InsertLabel(QORA_VLMap& map, const QORA_Variable& var, const void* value,
                 const std::string& label) {
    // A string value is passed with the variable's type, which sets the width it is cut and padded
    // to; a numeric value is read as a double.
    if (var.IsString())
        map.Insert(static_cast<const char*>(value), var.GetType(), label);
    else
        map.Insert(*static_cast<const double*>(value), label);
}

// Adds or replaces one label; a map that other variables share is copied
// first, so they keep theirs.
int SetOneLabel(int handle, const char* varName, bool numeric, const void* value,
                const char* label) {
    return VariableCall(handle, varName, AccessDefine, [&](FileEntry&, QORA_Variable& var) -> int {
        if (const int status = CheckKind(var, numeric)) return status;
        bool cut = false;
        const std::string stored = StoredLabel(label, &cut);
        // The label is stored even when it was cut; the truncation comes back only as a warning.
        var.ChangeValueLabels([&](QORA_VLMap& map) { InsertLabel(map, var, value, stored); });
        return cut ? QORA_WARN_VALUE_LABEL_TRUNCATED : QORA_STATUS_OK;
    });
}

// Replaces the labels of every named variable with one new map. values
// points at numLabels doubles, or numLabels string pointers.
int SetLabelSet(int handle, const char* const* varNames, int numVars, bool numeric,
                const void* values, const char* const* labels, int numLabels) {
    return EntryCall(handle, AccessDefine, kCatchHandle, [&](FileEntry& entry) -> int {
        if ((numVars > 0 && varNames == nullptr) ||
            (numLabels > 0 && (values == nullptr || labels == nullptr)))
            return kCatchHandle;
        std::vector<int> indexes;
        // Every variable is looked up and checked before any labels change, so one bad name or
        // kind leaves all of them as they were.
        for (int i = 0; i < numVars; ++i) {
            const int index = entry.FindVariable(varNames[i]);
            if (index < 0) return QORA_STATUS_VAR_NOT_FOUND;
            const QORA_Variable& var = entry.fpDataSource->GetVariable(index);
            if (const int status = CheckKind(var, numeric)) return status;
            // Every variable must have the first one's type, so string variables must share one
            // width.
            const int firstType = indexes.empty()
                                      ? var.GetType()
                                      : entry.fpDataSource->GetVariable(indexes[0]).GetType();
            if (var.GetType() != firstType) return QORA_STATUS_WIDTH_MISMATCH;
            indexes.push_back(index);
        }
        // With no variables the call succeeds and changes nothing, even when labels were given.
        if (indexes.empty()) return QORA_STATUS_OK;
        const QORA_Variable& first = entry.fpDataSource->GetVariable(indexes[0]);
        QORA_VLMap map(first.GetType());
        bool cut = false;
        // One cut flag serves all labels, so a single truncated label makes the whole call return
        // the warning.
        for (int k = 0; k < numLabels; ++k) {
            // Numeric values are a contiguous array of doubles; string values are an array of
            // pointers.
            const void* value =
                numeric ? static_cast<const void*>(static_cast<const double*>(values) + k)
                        : static_cast<const char* const*>(values)[k];
            InsertLabel(map, first, value, StoredLabel(labels[k], &cut));
        }
        // The map was built for the first variable's type, which the check above makes every
        // variable's type.
        for (int index : indexes) entry.fpDataSource->GetVariable(index).SetValueLabels(map);
        return cut ? QORA_WARN_VALUE_LABEL_TRUNCATED : QORA_STATUS_OK;
    });
}

int GetOneLabel(int handle, const char* varName, bool numeric, const void* value, char* label,
                int labelSize, int* labelLength) {
    // A labelSize below 1 means no label buffer is written on failure; labelLength is optional.
    const Outputs out(Out(labelSize >= 1 ? label : nullptr, '\0'), Optional(labelLength, 0));
    return VariableCall(handle, varName, AccessAny, out, [&](FileEntry&, QORA_Variable& var) {
        if (const int status = CheckKind(var, numeric)) return status;
        const QORA_VLMap map = var.GetValueLabels();
        // A variable with no labels gives QORA_WARN_NO_LABELS, while a missing label for this one
        // value gives QORA_WARN_NO_LABEL.
        if (map.Count() == 0) return QORA_WARN_NO_LABELS;
        const std::optional<std::string_view> text =
            numeric ? map.Lookup(*static_cast<const double*>(value))
                    : map.Lookup(static_cast<const char*>(value), var.GetType());
        if (!text) return QORA_WARN_NO_LABEL;
        mbCopyBounded(label, text->data(), size_t(labelSize));
        // The length is that of the copy written into the buffer, which may be shorter than the
        // stored label.
        if (labelLength != nullptr) *labelLength = static_cast<int>(std::strlen(label));
        return QORA_STATUS_OK;
    });
}

// Hands out every label of a variable: values (doubles, or copies of the
// blank-padded string fields) and copies of the labels, in the map's order.
// On failure nothing stays allocated.
template <typename ValueOut, typename FreeValues>
int GetAllLabels(int handle, const char* varName, bool numeric, ValueOut** values, char*** labels,
                 int* numLabels, FreeValues freeValues) {
    const Outputs out(Out(values, nullptr), Out(labels, nullptr), Out(numLabels, 0));
    // These live outside the call so that the failure path below can free whatever was allocated.
    ValueOut* valueArray = nullptr;
    char** labelArray = nullptr;
    int count = 0;
    const int status =
        VariableCall(handle, varName, AccessAny, out, [&](FileEntry&, QORA_Variable& var) -> int {
            if (const int kind = CheckKind(var, numeric)) return kind;
            QORA_VLMap map = var.GetValueLabels();
            if (map.Count() == 0) return QORA_WARN_NO_LABELS;
            count = map.Count();
            // calloc zeroes both arrays, so entries not yet filled are null when they are freed
            // after a failure.
            valueArray = static_cast<ValueOut*>(std::calloc(size_t(count), sizeof(ValueOut)));
            labelArray = static_cast<char**>(std::calloc(size_t(count), sizeof(char*)));
            // Either allocation may have succeeded alone; the cleanup below frees it using count.
            if (valueArray == nullptr || labelArray == nullptr) return QORA_STATUS_NO_MEMORY;
            std::string units, text;
            // The walk starts from the map's first entry, so the arrays follow the map's order.
            map.Reset();
            for (int i = 0; i < count; ++i) {
                if constexpr (std::is_same_v<ValueOut, double>) {
                    map.NextNumber(valueArray[i], text);
                } else {
                    map.Next(units, text);
                    valueArray[i] = CopyForCaller(units);
                    if (valueArray[i] == nullptr) return QORA_STATUS_NO_MEMORY;
                }
                labelArray[i] = CopyForCaller(text);
                if (labelArray[i] == nullptr) return QORA_STATUS_NO_MEMORY;
            }
            return QORA_STATUS_OK;
        });
    // Warnings such as QORA_WARN_NO_LABELS also land here, with null arrays and a count of 0.
    if (status != QORA_STATUS_OK) {
        FreeCallerStrings(labelArray, count);
        freeValues(valueArray, count);
        return status;
    }
    *values = valueArray;
    *labels = labelArray;
    *numLabels = count;
    return QORA_STATUS_OK;
}

// Has the same shape as FreeCallerStrings so that GetAllLabels can take either; the count is not
// needed for a single block.
void FreeNumbers(double* values, int) { std::free(values); }

}  // namespace

int QORA_API qoraSetVarNValueLabel(int handle, const char* varName, double value,
                                   const char* label) {
    return SetOneLabel(handle, varName, true, &value, label);
}

int QORA_API qoraSetVarCValueLabel(int handle, const char* varName, const char* value,
                                   const char* label) {
    // A null value is looked up or stored as the empty string.
    return SetOneLabel(handle, varName, false, value != nullptr ? value : "", label);
}

int QORA_API qoraSetVarNValueLabels(int handle, const char* const* varNames, int numVars,
                                    const double* values, const char* const* labels,
                                    int numLabels) {
    return SetLabelSet(handle, varNames, numVars, true, values, labels, numLabels);
}

int QORA_API qoraSetVarCValueLabels(int handle, const char* const* varNames, int numVars,
                                    const char* const* values, const char* const* labels,
                                    int numLabels) {
    return SetLabelSet(handle, varNames, numVars, false, values, labels, numLabels);
}

int QORA_API qoraGetVarNValueLabelLong(int handle, const char* varName, double value, char* label,
                                       int labelSize, int* labelLength) {
    return GetOneLabel(handle, varName, true, &value, label, labelSize, labelLength);
}

int QORA_API qoraGetVarCValueLabelLong(int handle, const char* varName, const char* value,
                                       char* label, int labelSize, int* labelLength) {
    return GetOneLabel(handle, varName, false, value != nullptr ? value : "", label, labelSize,
                       labelLength);
}

int QORA_API qoraGetVarNValueLabel(int handle, const char* varName, double value, char* label) {
    // The short form assumes a 61-byte buffer, so a label longer than 60 bytes comes back cut.
    return qoraGetVarNValueLabelLong(handle, varName, value, label, kShortLabelBuffer, nullptr);
}

int QORA_API qoraGetVarCValueLabel(int handle, const char* varName, const char* value,
                                   char* label) {
    return qoraGetVarCValueLabelLong(handle, varName, value, label, kShortLabelBuffer, nullptr);
}

int QORA_API qoraGetVarNValueLabels(int handle, const char* varName, double** values,
                                    char*** labels, int* numLabels) {
    return GetAllLabels(handle, varName, true, values, labels, numLabels, FreeNumbers);
}

int QORA_API qoraGetVarCValueLabels(int handle, const char* varName, char*** values, char*** labels,
                                    int* numLabels) {
    return GetAllLabels(handle, varName, false, values, labels, numLabels, FreeCallerStrings);
}

int QORA_API qoraFreeVarNValueLabels(double* values, char** labels, int numLabels) {
    return GuardedCall(kCatchFree, [&] {
        FreeCallerStrings(labels, numLabels);
        std::free(values);
        return QORA_STATUS_OK;
    });
}

// The string values are separate copies, so they are freed one by one like the labels.
int QORA_API qoraFreeVarCValueLabels(char** values, char** labels, int numLabels) {
    return GuardedCall(kCatchFree, [&] {
        FreeCallerStrings(labels, numLabels);
        FreeCallerStrings(values, numLabels);
        return QORA_STATUS_OK;
    });
}
