/*
 * Builds the header and dictionary records of a system file into one byte string. The constructor
 * appends the parts in file order: the header, a type 2 record per variable with continuation
 * records, the value label records, the documents, the non-empty extension records and the closing
 * type 999 record. Every part appends to fBytes through Int, Raw, Text and Blanks. The offset of
 * anything is therefore the string's size at the moment it is appended. Integers go in the
 * machine's own byte order, since Int appends the int32's bytes as they lie in memory.
 */
#include "DictionaryBytes.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <utility>

#include "HeaderSettings.h"
#include "SystemFileHeader.h"
#include "calendar.h"
#include "datasrc.h"
#include "dserror.h"
#include "qoratime.h"
#include "valueunit.h"

namespace {

enum : size_t { kNameSize = 8, kMaxValueLabel = 255 };
// What a continuation record carries as its print and write formats.
const int32_t kContinuationFormat = 0x00011D01;

// The creation date ("04 Dec 26") and time ("17:16:43") of the header.
void CreationStamp(std::string* date, std::string* time) {
    std::time_t now = std::time(nullptr);
    // A clock that cannot be right still gives a date that can be read back.
    if (now < 86400) now = 86400;
    std::tm local{};
    qora::LocalTime(now, local);
    char text[32];
    // tm_year counts from 1900, so % 100 keeps two digits: a tm_year of 124 gives 24.
    std::snprintf(text, sizeof text, "%02d %-3.3s %02d", local.tm_mday,
                  MonthAbbreviation(local.tm_mon + 1), local.tm_year % 100);
    date->assign(text, SystemFileHeader::kDateSize);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour % 100, local.tm_min % 100,
                  local.tm_sec % 100);
    time->assign(text, SystemFileHeader::kTimeSize);
}

}  // namespace

DictionaryBytes::DictionaryBytes(const QORA_DataSource& dict, const HeaderSettings& settings,
                                 const std::vector<SystemFileExtensionRecord>& records) {
    Header(dict, settings);
    for (int i = 0; i < dict.ColumnCount(); ++i) Variable(dict.GetVariable(i));
    ValueLabels(dict);
    Documents(dict);
    Extensions(records);
    // The end record is followed by one int32 of zero, which the reader takes as padding.
    Int(kEndRecord);
    Int(0);
}

void DictionaryBytes::Text(const std::string& text, size_t size) {
    const size_t n = std::min(size, text.size());
    fBytes.append(text, 0, n);
    Blanks(size - n);
}

void DictionaryBytes::Header(const QORA_DataSource& dict, const HeaderSettings& settings) {
    SystemFileHeader header;
    header.fProduct = settings.fProduct;
    header.fLayoutCode = settings.fLayoutCode;
    header.fCaseSize = dict.ValueCount();
    header.fCompression = settings.fCompressed ? 1 : 0;
    const int weight = dict.GetCaseWeight();
    // The weight is named by its 1-based slot, with 0 meaning no weight: a weight variable at
    // value offset 3 gives 4.
    header.fWeightIndex = weight < 0 ? 0 : 1 + dict.ValueOffset(weight);
    const int64_t count = settings.fCaseCount;
    // A count that is negative or too large for an int32 is written as -1.
    header.fCaseCount = 0 <= count && count <= INT32_MAX ? int32_t(count) : -1;
    header.fBias = settings.fBias;
    CreationStamp(&header.fDate, &header.fTime);
    const char* label = dict.GetIdString();
    header.fLabel = label ? label : "";
    unsigned char bytes[SystemFileHeader::kSize];
    header.Encode(bytes);
    Raw(bytes, sizeof bytes);
}

void DictionaryBytes::Variable(const QORA_Variable& var) {
    const char* label = var.GetLabel();
    Int(kVariableRecord);
    Int(var.GetType());
    Int(label ? 1 : 0);
    Int(var.GetMissingCode());
    Int(int32_t(var.GetPrintFormatWord()));
    Int(int32_t(var.GetWriteFormatWord()));
    Text(var.GetName(), kNameSize);
    if (label) {
        const size_t length = std::strlen(label);
        Int(int32_t(length));
        Raw(label, length);
        // Pads the label to a multiple of four bytes: a length of 5 adds 3 blanks, and a length of
        // 8 adds none.
        Blanks((4 - length % 4) % 4);
    }
    unsigned char missing[3][kValueUnit];
    const int code = var.GetMissingValues(missing[0], missing[1], missing[2]);
    // The absolute value of the code is the number of missing values written, one unit each, so a
    // code of 0 writes nothing.
    Raw(missing, kValueUnit * size_t(std::abs(code)));
    // Each value unit beyond the first gets a type -1 continuation record with a blank name. A
    // variable of three units is followed by two of them.
    for (int i = 1; i < var.ValueUnits(); ++i) {
        Int(kVariableRecord);
        Int(-1);
        Int(0);
        Int(0);
        Int(kContinuationFormat);
        Int(kContinuationFormat);
        Blanks(kNameSize);
    }
}

// One type 3 record per map, in the order the maps first appear, and a type 4
// record naming every variable that holds that very map (equal contents are
// not enough). One pass: a dictionary of many variables stays linear.
void DictionaryBytes::ValueLabels(const QORA_DataSource& dict) {
    std::vector<std::pair<QORA_VLMap, std::vector<int32_t>>> groups;
    std::unordered_map<const QORA_VLMapImpl*, size_t> groupOf;
    for (int i = 0; i < dict.ColumnCount(); ++i) {
        const QORA_VLMap map = dict.GetVariable(i).GetValueLabels();
        if (!map.IsValid()) continue;
        // emplace keeps the entry of a map already seen, so its variable joins the group made
        // where that map first appeared.
        const auto found = groupOf.emplace(map.Impl(), groups.size());
        if (found.second) groups.emplace_back(map, std::vector<int32_t>());
        // Slots are 1-based value offsets, as for the weight.
        groups[found.first->second].second.push_back(1 + dict.ValueOffset(i));
    }
    for (const auto& [map, slots] : groups) {
        const auto& pairs = map.Impl()->Pairs();
        Int(kValueLabelRecord);
        Int(int32_t(pairs.size()));
        for (const auto& pair : pairs) {
            Raw(pair.Key().data(), kValueUnit);
            const size_t n = std::min<size_t>(pair.Label().size(), kMaxValueLabel);
            const unsigned char length = static_cast<unsigned char>(n);
            Raw(&length, 1);
            Raw(pair.Label().data(), n);
            // The length byte and the label are padded together to a multiple of 8. A 5-byte label
            // takes 1+5+2 bytes, and an 8-byte one takes 1+8+7. The 255 cap gives 256 bytes, which
            // needs no blanks.
            Blanks((n + kValueUnit) / kValueUnit * kValueUnit - 1 - n);
        }
        Int(kValueLabelVarsRecord);
        Int(int32_t(slots.size()));
        Raw(slots.data(), sizeof(int32_t) * slots.size());
    }
}

// Whole lines only: a last part shorter than a line is not written.
void DictionaryBytes::Documents(const QORA_DataSource& dict) {
    const QORA_Extension documents = dict.GetExtension(kDocumentExtension);
    if (documents.IsEmpty()) return;
    const std::string& text = documents.Impl()->Content();
    const size_t lines = text.size() / kDocumentLineSize;
    Int(kDocumentRecord);
    Int(int32_t(lines));
    Raw(text.data(), lines * kDocumentLineSize);
}

void DictionaryBytes::Extensions(const std::vector<SystemFileExtensionRecord>& records) {
    // Index 0 stands for no subtype and is skipped.
    for (size_t subtype = 1; subtype < records.size(); ++subtype) {
        const SystemFileExtensionRecord& record = records[subtype];
        if (record.IsEmpty()) continue;
        QORA_ASSERT(record.Contents() != nullptr);
        Int(kExtensionRecord);
        Int(int32_t(subtype));
        Int(record.UnitSize());
        Int(record.NUnits());
        // Taken after the four frame ints and before the contents, so it is the offset of the
        // contents in fBytes.
        if (subtype == kCaseCountExtension) fCaseCountOffset = int64_t(fBytes.size());
        Raw(record.Contents(), size_t(record.ByteCount()));
    }
}
