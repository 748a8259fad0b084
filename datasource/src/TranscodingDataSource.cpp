/*
 * Wraps a system file's data source and presents its dictionary and cases re-encoded, in the
 * direction set by a Direction's conversion, length and width functions. The constructor converts
 * every name, label, attribute, value-label map and variable set once. It uses a converter it
 * closes afterwards, and records whether any text lost characters so that a single warning can be
 * raised. While converting variables it builds a plan: runs of units copied as they are, and one
 * conversion per string. Each iterator opens its own converter and follows the plan to rebuild
 * every case read from the wrapped file's iterator.
 */
#include "TranscodingDataSource.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "dserror.h"
#include "namerules.h"
#include "qoramb.h"
#include "valueunit.h"
#include "variableset.h"

namespace {

// Names and the file label are cut to what the calls hand out: a converted
// text must not grow past the caller's buffer.
enum { kMaxLabelBytes = 64 };

// The width a string needs when each byte may become up to three, capped at 32767: width 10 gives
// 30, width 11000 gives 32767.
int TripleWidth(int width) { return 3 * width > 32766 ? 32767 : 3 * width; }
int SameWidth(int width) { return width; }

// The converter takes int sizes, so a text longer than INT_MAX is handed over as INT_MAX bytes.
int Length(const std::string& text) { return int(std::min<size_t>(text.size(), INT_MAX)); }

// Stored string missing values are blank-padded to 8 bytes; the padding is dropped before
// conversion, so "ab" followed by six blanks converts as "ab".
std::string WithoutTrailingBlanks(const char* text, size_t n) {
    while (n > 0 && text[n - 1] == ' ') --n;
    return std::string(text, n);
}

}  // namespace

// The base starts as a copy of the wrapped file's state, and that copy is then converted in place.
// The converter is kept only for the dictionary work; iterators open their own from the stored
// encoding name.
TranscodingDataSource::TranscodingDataSource(std::unique_ptr<SystemFileDataSource> file,
                                             const std::string& encoding,
                                             const Direction& direction, WarningSink* warnings)
    : QORA_DataSource(file.get()), fDirection(direction), fpFile(std::move(file)), _my(new Data) {
    _my->_encoding = encoding;
    _my->_converter.reset(OpenConverter(encoding.c_str()));
    QORA_ASSERT(_my->_converter);
    ConvertDictionary();
    // At most one warning, however many texts lost characters, and none when warnings is null.
    if (_my->_lossy && warnings) warnings->Warning(fDirection.lossWarning, encoding);
    _my->_converter.reset();
}

TranscodingDataSource::~TranscodingDataSource() = default;

QORA_InputCaseIterator* TranscodingDataSource::NewIterator(void* buffer) {
    return new Iterator(*this, buffer);
}

// Every Convert overload uses the constructor's converter, so the whole conversion must finish
// before the constructor resets it.
void TranscodingDataSource::ConvertDictionary() {
    if (const char* label = GetIdString()) SetIdString(Convert(label, kMaxLabelBytes).c_str());
    FileAttributes() = Convert(FileAttributes());
    // Keyed by the shared map implementation, so a map used by several variables is converted once
    // and stays shared.
    ConvertedMaps maps;
    for (int i = 0; i < ColumnCount(); ++i) ConvertVariable(i, maps);
    ConvertSets();
}

void TranscodingDataSource::ConvertVariable(int index, ConvertedMaps& maps) {
    QORA_Variable var = GetVariable(index);
    var.SetName(Convert(var.GetName(), kMaxNameBytes).c_str());
    if (const char* label = var.GetLabel()) {
        const std::string converted = Convert(label);
        var.SetLabel(converted.data(), converted.size());
    }
    if (var.IsString() && var.GetMissingCode() > 0) {
        // A value that no longer fits in its 8 bytes cannot stay a missing value.
        char stored[3][kValueUnit];
        const int code = var.GetMissingValues(stored[0], stored[1], stored[2]);
        std::string kept[3];
        const char* values[3] = {};
        // Kept values move to the front: if the second of three grows past 8 bytes, the first and
        // third become the first two and the third slot is null.
        for (int k = 0, n = 0; k < code; ++k) {
            kept[n] = Convert(WithoutTrailingBlanks(stored[k], kValueUnit));
            if (kept[n].size() > kValueUnit) {
                _my->_lossy = true;
            } else {
                values[n] = kept[n].c_str();
                ++n;
            }
        }
        var.SetMissingStrings(values[0], values[1], values[2]);
    }
    const QORA_VLMap labels = var.GetValueLabels();
    if (labels.IsValid()) {
        auto found = maps.find(labels.Impl());
        if (found == maps.end()) found = maps.emplace(labels.Impl(), Convert(labels)).first;
        var.SetValueLabels(found->second);
    }
    var.SetAttributes(Convert(var.GetAttributes()));

    // An entry with source width 0 is copied unit for unit; a string's entry takes the width its
    // type becomes, e.g. 10 becoming 30 with TripleWidth. The source unit comes from the wrapped
    // file, whose offsets do not move when this source's layout is resized.
    PlanEntry entry{uint32_t(fpFile->ValueOffset(index)), var.GetType(), 1, 0};
    if (var.IsString()) {
        var.SetType(fDirection.width(var.GetType()));
        entry.targetWidth = var.GetType();
        entry.targetUnits = var.ValueUnits();
    }
    ReplaceVariable(index, var);
    AddToPlan(entry);
}

// Neighbouring copied entries merge into one run, so three numeric variables in a row become one
// entry of 3 units and a single memcpy per case.
void TranscodingDataSource::AddToPlan(const PlanEntry& entry) {
    std::vector<PlanEntry>& plan = _my->_plan;
    if (entry.sourceWidth == 0 && !plan.empty() && plan.back().sourceWidth == 0)
        plan.back().targetUnits += entry.targetUnits;
    else
        plan.push_back(entry);
}

QORA_VLMap TranscodingDataSource::Convert(const QORA_VLMap& labels) {
    // A key type of 0 keeps its keys as they are and converts only the labels.
    const int32_t keyType = labels.KeyType() == 0 ? 0 : fDirection.width(labels.KeyType());
    QORA_VLMap converted(keyType);
    std::string key;
    for (const QORA_VLMapImpl::Pair& pair : labels.Impl()->Pairs()) {
        const std::string label = Convert(std::string(pair.Label()));
        if (keyType == 0) {
            converted.Insert(pair.Key().data(), label);
            continue;
        }
        // A key is held without its trailing blank units: it may be shorter
        // than the width.
        const int stored = int(std::min<size_t>(pair.Key().size(), size_t(labels.KeyType())));
        key.assign(size_t(keyType), ' ');
        int error = 0;
        fDirection.convert(_my->_converter.get(), &key[0], keyType, pair.Key().data(), stored,
                           &error);
        if (error != 0) _my->_lossy = true;
        converted.Insert(key.data(), keyType, label);
    }
    return converted;
}

void TranscodingDataSource::ConvertSets() {
    // Both families are loaded, converted text by text and written back. Variable names inside
    // sets are cut to the same limit as variable names, so that each name is converted the same
    // way in both places.
    for (QORA_SetFamily family :
         {QORA_SetFamily::kVariableSets, QORA_SetFamily::kMultipleResponse}) {
        QORA_VariableSetList sets = LoadVariableSets(*this, family);
        if (sets.empty()) continue;
        for (QORA_VariableSet& set : sets) {
            set.SetName(Convert(set.GetName()));
            set.SetLabel(Convert(set.GetLabel()));
            set.SetValue(Convert(set.GetValue()));
            for (size_t k = 0; k < set.GetVariables().size(); ++k)
                set.SetVariable(k, Convert(set.GetVariables()[k], kMaxNameBytes));
        }
        ReplaceVariableSets(*this, family, sets);
    }
}

// Measures the converted length, allocates one byte more, converts, then trims to the count
// written. A negative maxBytes means no limit; a longer result is cut by mbPrefix and counted as a
// loss.
std::string TranscodingDataSource::Convert(const std::string& text, int maxBytes) {
    UConverter* cnv = _my->_converter.get();
    int error = 0;
    // One byte to spare: a result that fills its buffer exactly reports no loss.
    const int size = std::max(fDirection.length(cnv, text.data(), Length(text), &error), 0) + 1;
    std::string converted(size_t(size), ' ');
    const int n = fDirection.convert(cnv, &converted[0], size, text.data(), Length(text), &error);
    // A negative count from the converter leaves an empty string.
    converted.resize(size_t(std::clamp(n, 0, size)));
    if (maxBytes >= 0 && converted.size() > size_t(maxBytes)) {
        converted = mbPrefix(converted, size_t(maxBytes));
        error = 1;
    }
    if (error != 0) _my->_lossy = true;
    return converted;
}

Attributes TranscodingDataSource::Convert(const Attributes& attributes) {
    Attributes converted;
    for (int k = 0; k < attributes.Size(); ++k) {
        Attributes::Values values;
        for (const std::string& value : attributes.ValuesAt(k)) values.push_back(Convert(value));
        converted.Set(Convert(attributes.NameAt(k)), std::move(values));
    }
    return converted;
}

// The wrapped file is read through an iterator of its own, into that iterator's own case, and each
// iterator has its own converter.
TranscodingDataSource::Iterator::Iterator(TranscodingDataSource& source, void* buffer)
    : QORA_InputCaseIterator(source, buffer),
      fSource(source),
      fpFile(source.fpFile->NewIterator(nullptr)),
      fCnv(OpenConverter(source._my->_encoding.c_str())) {
    QORA_ASSERT(fCnv);
}

// A value cut by the conversion keeps the whole characters that fit.
bool TranscodingDataSource::Iterator::ReadCase() {
    if (!fpFile->ReadCase()) return false;
    const char* from = static_cast<const char*>(fpFile->Case().Buffer());
    char* to = static_cast<char*>(Case().Buffer());
    // The target is written in plan order, one entry after another, so the plan must follow the
    // order of this source's layout.
    for (const PlanEntry& entry : fSource._my->_plan) {
        const size_t bytes = size_t(entry.targetUnits) * kValueUnit;
        const char* value = from + size_t(entry.sourceUnit) * kValueUnit;
        if (entry.sourceWidth == 0) {
            std::memcpy(to, value, bytes);
        } else {
            // Blank-filling first leaves a shorter conversion padded as strings need. Errors while
            // converting case values are not reported.
            std::memset(to, ' ', bytes);
            int error = 0;
            fSource.fDirection.convert(fCnv.get(), to, entry.targetWidth, value, entry.sourceWidth,
                                       &error);
        }
        to += bytes;
    }
    return true;
}

// Reads a code-page file as UTF-8: string widths are tripled.
UTF8DataSource::UTF8DataSource(std::unique_ptr<SystemFileDataSource> file,
                               const std::string& fileEncoding, WarningSink* warnings)
    : TranscodingDataSource(std::move(file), fileEncoding,
                            {mbCodePageToUtf8, mbCodePageToUtf8Length, TripleWidth, kWarnNotUtf8},
                            warnings) {}

// Offers a UTF-8 file in a code page: string widths stay the same.
CodePageDataSource::CodePageDataSource(std::unique_ptr<SystemFileDataSource> file,
                                       const std::string& interfaceEncoding, WarningSink* warnings)
    : TranscodingDataSource(std::move(file), interfaceEncoding,
                            {mbUtf8ToCodePage, mbUtf8ToCodePageLength, SameWidth, kWarnNotCodePage},
                            warnings) {}
