// Multiple response sets and variable sets: their record texts whole, and
// the multiple response sets one by one as definitions a caller can read and
// add.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "namerules.h"
#include "qoracall.h"
#include "qoramb.h"
#include "variableset.h"

namespace {

// The text of a stored set record, handed out whole; the caller frees it.
int HandOutRecordText(int handle, int subtype, int noneStatus, char** text) {
    const Outputs out(Out(text, nullptr));
    return EntryCall(handle, AccessAny, kCatchCaseIn, out, [&](FileEntry& entry) -> int {
        // A file opened for writing has no stored record to read back, so this is refused before
        // the data source is asked.
        if (entry.fMode == WriteMode) return QORA_STATUS_NOT_OPENED_FOR_READING;
        // When no record of this subtype exists, the caller's noneStatus is returned instead of an
        // error, e.g. QORA_WARN_NO_MRSETS for the multiple response sets.
        if (!entry.fpDataSource->HasExtension(subtype)) return noneStatus;
        const QORA_Extension record = entry.fpDataSource->GetExtension(subtype);
        // Only a record of one-byte elements is treated as text; any other element size is
        // reported as a bad subtype rather than copied.
        if (record.Impl()->ElementSize() != 1) return QORA_STATUS_BAD_SUBTYPE;
        *text = CopyForCaller(record.Impl()->Content());
        // A null copy can only mean the allocation failed, since the record was found.
        return *text ? QORA_STATUS_OK : QORA_STATUS_NO_MEMORY;
    });
}

// Frees the counted value, each member name and then the structure itself; a null definition is
// ignored.
void FreeDefinition(qoraMultRespDef* definition) {
    if (definition == nullptr) return;
    std::free(definition->countedValue);
    FreeCallerStrings(definition->varNames, definition->numVars);
    std::free(definition);
}

// Deleter that lets a unique_ptr free a definition that Fill left half built.
struct DefinitionFree {
    void operator()(qoraMultRespDef* definition) const { FreeDefinition(definition); }
};
using OwnedDefinition = std::unique_ptr<qoraMultRespDef, DefinitionFree>;

// Fills a zeroed definition from a set; the names of the file's dictionary
// tell whether a dichotomy set counts a number.
int Fill(qoraMultRespDef& def, const QORA_VariableSet& set, const FileEntry& entry) {
    mbCopyBounded(def.name, set.GetName().c_str(), sizeof def.name);
    mbCopyBounded(def.label, set.GetLabel().c_str(), sizeof def.label);
    const std::vector<std::string>& names = set.GetVariables();
    // Only a dichotomy set gets the counted value and label flags; a category set keeps the null
    // and zero fields of its zeroed structure.
    def.isDichotomy = set.GetCategory() == QORA_VariableSet::kMultipleDichotomy;
    if (def.isDichotomy) {
        def.useCategoryLabels = set.IsExtended();
        def.useFirstVarLabel = set.IsLabelLeftOut();
        def.countedValue = CopyForCaller(set.GetValue());
        if (def.countedValue == nullptr) return QORA_STATUS_NO_MEMORY;
        // The first member decides whether the counted value is a number. If it is found and is
        // not a string variable, isNumeric becomes 1 and the text is read with strtol in base 10,
        // so "3" gives 3 and text with no leading digits gives 0. A missing or string first member
        // leaves isNumeric at 0.
        const int first = names.empty() ? -1 : entry.FindVariable(names[0].c_str());
        if (first >= 0 && !entry.fpDataSource->GetVariable(first).IsString()) {
            def.isNumeric = 1;
            def.numericCountedValue = int(std::strtol(def.countedValue, nullptr, 10));
        }
    }
    // A set without members leaves varNames null and numVars 0.
    if (names.empty()) return QORA_STATUS_OK;
    // calloc zeroes the pointers, so if a copy fails partway, every later slot is still null when
    // the definition is freed.
    def.varNames = static_cast<char**>(std::calloc(names.size(), sizeof(char*)));
    if (def.varNames == nullptr) return QORA_STATUS_NO_MEMORY;
    // numVars is set before the copies so that freeing the definition covers every slot, filled or
    // not.
    def.numVars = int(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        def.varNames[i] = CopyForCaller(names[i]);
        if (def.varNames[i] == nullptr) return QORA_STATUS_NO_MEMORY;
    }
    return QORA_STATUS_OK;
}

// A text field of the definition, which need not be terminated.
std::string Field(const char* field, size_t size) {
    // strnlen stops at size, so a field filled to the end with no terminator gives all size bytes.
    return std::string(field, strnlen(field, size));
}

// Only spaces are trimmed, not tabs. An empty or all-blank text gives an empty string, and "  ab "
// gives "ab" (first 2, last 3, length 2).
std::string WithoutSurroundingBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A set is one line of its record, so its texts may not break a line.
bool FitsOneLine(const std::string& text) {
    // Any CR or LF anywhere in the text rejects it.
    return text.find_first_of("\r\n") == std::string::npos;
}

// The members in order: each must name a variable of the right kind, and no
// variable may come twice.
int AddMembers(const FileEntry& entry, const qoraMultRespDef& def, QORA_VariableSet& set) {
    if (def.numVars > 0 && def.varNames == nullptr) return QORA_STATUS_BAD_MRSET_DEF;
    const bool dichotomy = def.isDichotomy != 0;
    std::vector<std::string> keys;
    // A dichotomy set takes its member kind from isNumeric, where non-numeric means string
    // members. A category set takes it from its first member (see the loop), so every later member
    // must match that first one.
    bool strings = dichotomy && def.isNumeric == 0;
    for (int i = 0; i < def.numVars; ++i) {
        const char* name = def.varNames[i];
        // A null or empty name counts as not found. The lookup uses the name as given, while the
        // set stores it with its blanks trimmed.
        const int index = name != nullptr && *name != '\0' ? entry.FindVariable(name) : -1;
        if (index < 0) return QORA_STATUS_BAD_MRSET_DEF;
        const QORA_Variable& var = entry.fpDataSource->GetVariable(index);
        if (!dichotomy && i == 0) strings = var.IsString();
        if (var.IsString() != strings) return QORA_STATUS_BAD_MRSET_DEF;
        set.AddVariable(WithoutSurroundingBlanks(name));
        // Duplicates are found by the variables' keys after sorting, not by the spelling of their
        // names. Members are already in the local set when a duplicate is found, but that set is
        // then thrown away.
        keys.push_back(var.GetKey());
    }
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end())
        return QORA_STATUS_BAD_MRSET_DEF;
    return QORA_STATUS_OK;
}

// A category set asks for no labels; a dichotomy set asks for the first
// variable's label only together with the category labels.
bool LabelFlagsAgree(const qoraMultRespDef& def) {
    // A category set must leave both flags at 0.
    if (def.isDichotomy == 0) return def.useCategoryLabels == 0 && def.useFirstVarLabel == 0;
    // A dichotomy set may ask for the first variable's label only together with the category
    // labels. useFirstVarLabel 1 with useCategoryLabels 0 fails.
    return def.useFirstVarLabel == 0 || def.useCategoryLabels != 0;
}

// Label, counted value and flags of a set whose name and members passed.
int Describe(const qoraMultRespDef& def, QORA_VariableSet& set) {
    const std::string label = Field(def.label, sizeof def.label);
    if (!FitsOneLine(label)) return QORA_STATUS_BAD_MRSET_DEF;
    // An empty label leaves the set's label untouched.
    if (!label.empty()) set.SetLabel(label);
    if (def.isDichotomy == 0) return QORA_STATUS_OK;
    char number[16];
    std::snprintf(number, sizeof number, "%ld", long(def.numericCountedValue));
    // A numeric set stores the text of numericCountedValue (7 gives "7") and ignores countedValue.
    // Otherwise countedValue is used, which AddDefinition has already checked is not null.
    const std::string value = def.isNumeric != 0 ? number : def.countedValue;
    if (!FitsOneLine(value)) return QORA_STATUS_BAD_MRSET_DEF;
    set.SetValue(value);
    set.SetExtended(def.useCategoryLabels != 0);
    set.SetLabelLeftOut(def.useFirstVarLabel != 0);
    return QORA_STATUS_OK;
}

// The first failure decides the status, except that a set whose label flags
// disagree is reported as such even when its name was taken.
int AddDefinition(FileEntry& entry, const qoraMultRespDef& def) {
    const std::string name = Field(def.name, sizeof def.name);
    // The name must pass the validator as kNameSystem; any other result rejects it before anything
    // else is looked at.
    if (qoraValidateVarname(name.c_str()) != kNameSystem) return QORA_STATUS_BAD_MRSET_NAME;
    const bool dichotomy = def.isDichotomy != 0;
    // A dichotomy set that counts a string needs a counted value that is not empty.
    if (dichotomy && def.isNumeric == 0 &&
        (def.countedValue == nullptr || def.countedValue[0] == '\0'))
        return QORA_STATUS_BAD_MRSET_DEF;
    QORA_VariableSet set(dichotomy ? QORA_VariableSet::kMultipleDichotomy
                                   : QORA_VariableSet::kMultipleCategory);
    set.SetName(WithoutSurroundingBlanks(name));
    // The duplicate check uses the trimmed name, so "Q1 " and "Q1" collide.
    int status = entry.fMultResp.Has(set.GetName()) ? QORA_STATUS_DUPLICATE_MRSET : 0;
    // The members are checked only when the name is free.
    if (status == QORA_STATUS_OK) status = AddMembers(entry, def, set);
    // Flags that disagree replace a duplicate-name status with BAD_MRSET_DEF, but a failed member
    // check keeps its own status.
    if ((status == QORA_STATUS_OK || status == QORA_STATUS_DUPLICATE_MRSET) &&
        !LabelFlagsAgree(def))
        status = QORA_STATUS_BAD_MRSET_DEF;
    if (status == QORA_STATUS_OK) status = Describe(def, set);
    if (status != QORA_STATUS_OK) return status;
    // The two-member minimum is checked last, so a one-member set with a taken name reports
    // DUPLICATE_MRSET.
    if (set.GetVariables().size() < 2) return QORA_STATUS_BAD_MRSET_DEF;
    entry.fMultResp.Add(std::move(set));
    return QORA_STATUS_OK;
}

// A definition of the given name, label and members; the caller sets the
// counted value.
qoraMultRespDef Definition(const char* name, const char* label, int isDichotomy,
                           const char* const* varNames, int numVars) {
    // Value-initialized, so isNumeric is 0, countedValue is null and both label flags are 0.
    qoraMultRespDef def{};
    mbCopyBounded(def.name, name ? name : "", sizeof def.name);
    mbCopyBounded(def.label, label ? label : "", sizeof def.label);
    def.isDichotomy = isDichotomy != 0;
    // The caller's array is referenced, not copied; it has to outlive the add call, which only
    // reads it.
    def.varNames = const_cast<char**>(varNames);
    def.numVars = numVars;
    return def;
}

}  // namespace

// The whole text is stored as a one-byte-element record of strlen bytes; a null text gives length
// 0.
int QORA_API qoraSetMultRespDefs(int handle, const char* text) {
    return qoraSetExtensionData(handle, kMultRespExtension, 1, text ? int(std::strlen(text)) : 0,
                                text);
}

int QORA_API qoraGetMultRespDefs(int handle, char** text) {
    return HandOutRecordText(handle, kMultRespExtension, QORA_WARN_NO_MRSETS, text);
}

int QORA_API qoraFreeMultRespDefs(char* text) {
    return GuardedCall(kCatchFree, [&] {
        std::free(text);
        return QORA_STATUS_OK;
    });
}

int QORA_API qoraSetVariableSets(int handle, const char* text) {
    return qoraSetExtensionData(handle, kVariableSetExtension, 1, text ? int(std::strlen(text)) : 0,
                                text);
}

int QORA_API qoraGetVariableSets(int handle, char** text) {
    return HandOutRecordText(handle, kVariableSetExtension, QORA_WARN_NO_VARSETS, text);
}

// Both texts come from the same hand-out path, so one free call serves both.
int QORA_API qoraFreeVariableSets(char* text) { return qoraFreeMultRespDefs(text); }

int QORA_API qoraGetMultRespCount(int handle, int* count) {
    const Outputs out(Out(count, 0));
    return EntryCall(handle, AccessAny, kCatchHandle, out, [&](FileEntry& entry) {
        *count = entry.fMultResp.Count();
        return QORA_STATUS_OK;
    });
}

int QORA_API qoraGetMultRespDefByIndex(int handle, int index, qoraMultRespDef** definition) {
    const Outputs out(Out(definition, nullptr));
    return EntryCall(handle, AccessAny, kCatchHandle, out, [&](FileEntry& entry) -> int {
        // Valid indexes run from 0 to Count() - 1.
        if (index < 0 || index >= entry.fMultResp.Count()) return QORA_STATUS_BAD_MRSET_INDEX;
        // The zeroed structure is what Fill expects, and the owner frees whatever Fill managed to
        // set if a later step fails.
        OwnedDefinition def(static_cast<qoraMultRespDef*>(std::calloc(1, sizeof(qoraMultRespDef))));
        if (!def) return QORA_STATUS_NO_MEMORY;
        if (const int status = Fill(*def, entry.fMultResp.At(index), entry)) return status;
        *definition = def.release();
        return QORA_STATUS_OK;
    });
}

int QORA_API qoraFreeMultRespDefStruct(qoraMultRespDef* definition) {
    return GuardedCall(kCatchFree, [&] {
        FreeDefinition(definition);
        return QORA_STATUS_OK;
    });
}

int QORA_API qoraAddMultRespDefExt(int handle, const qoraMultRespDef* definition) {
    return EntryCall(handle, AccessDefine, kCatchHandle, [&](FileEntry& entry) -> int {
        if (definition == nullptr) return QORA_STATUS_BAD_MRSET_DEF;
        return AddDefinition(entry, *definition);
    });
}

int QORA_API qoraAddMultRespDefC(int handle, const char* name, const char* label, int isDichotomy,
                                 const char* countedValue, const char* const* varNames,
                                 int numVars) {
    qoraMultRespDef def = Definition(name, label, isDichotomy, varNames, numVars);
    // A category set ignores countedValue and keeps it null; isNumeric stays 0, so a dichotomy set
    // gets the non-empty string check.
    if (def.isDichotomy) def.countedValue = const_cast<char*>(countedValue);
    return qoraAddMultRespDefExt(handle, &def);
}

int QORA_API qoraAddMultRespDefN(int handle, const char* name, const char* label, int isDichotomy,
                                 int countedValue, const char* const* varNames, int numVars) {
    qoraMultRespDef def = Definition(name, label, isDichotomy, varNames, numVars);
    // The text buffer only has to last through the add call. Describe rebuilds the value from
    // numericCountedValue because isNumeric is 1.
    char text[16];
    if (def.isDichotomy) {
        def.numericCountedValue = countedValue;
        def.isNumeric = 1;
        std::snprintf(text, sizeof text, "%ld", long(countedValue));
        def.countedValue = text;
    }
    return qoraAddMultRespDefExt(handle, &def);
}
