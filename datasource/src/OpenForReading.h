// The opening factory: a system file opened for reading, its text converted
// when the file's encoding is not the interface's.
#pragma once

#include <memory>

class QORA_DataSource;
class WarningSink;

// Opens a system file for reading. The name is in the interface encoding;
// warnings go to the sink when one is given. A file whose text is in another
// encoding than the interface's comes converted, through a transcoding data
// source that owns the file's own source, when one of the two is UTF-8.
std::unique_ptr<QORA_DataSource> OpenForReading(const char* fileName, WarningSink* warnings);
