// Reads the header and the dictionary records of a system file, in file
// order, into its data source.
#pragma once

#include <cstdint>

struct HeaderSettings;
class QORA_DataSource;
class QORA_StrBaseIO;

// Leaves the stream just after the type 999 record and returns the stream
// position where the case-count record's data start (0 for none). A
// malformed file raises SystemFileException 1204 or 1205 with the failed
// condition.
int64_t ReadDictionary(QORA_DataSource& source, HeaderSettings& settings, QORA_StrBaseIO& stream);
