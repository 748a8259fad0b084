// The bytes of a system file from its magic to the type 999 record: the
// header and the dictionary records of a dictionary prepared for writing,
// collected so that they are written at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "SystemFileExtensionRecord.h"

class QORA_DataSource;
class QORA_Variable;
struct HeaderSettings;

class DictionaryBytes {
  public:
    // records: the extension records by subtype (subtype i at index i);
    // the empty ones are left out.
    DictionaryBytes(const QORA_DataSource& dict, const HeaderSettings& settings,
                    const std::vector<SystemFileExtensionRecord>& records);

    const std::string& Bytes() const { return fBytes; }
    // Where the case-count record's data start, counted from the first
    // byte; 0 when there is no such record.
    int64_t CaseCountOffset() const { return fCaseCountOffset; }

  private:
    void Header(const QORA_DataSource& dict, const HeaderSettings& settings);
    void Variable(const QORA_Variable& var);
    void ValueLabels(const QORA_DataSource& dict);
    void Documents(const QORA_DataSource& dict);
    void Extensions(const std::vector<SystemFileExtensionRecord>& records);

    void Int(int32_t value) { Raw(&value, sizeof value); }
    void Raw(const void* bytes, size_t size) {
        fBytes.append(static_cast<const char*>(bytes), size);
    }
    // text in a field of size bytes, blank-padded.
    void Text(const std::string& text, size_t size);
    void Blanks(size_t n) { fBytes.append(n, ' '); }

    std::string fBytes;
    int64_t fCaseCountOffset = 0;
};
