// A CSV file in any encoding ICU knows, copied as UTF-8 for the reader.
#pragma once

#include <string>

// Writes the bytes of `path` (messages call it `name`), read in `encoding`,
// to `utf8Path` as UTF-8. Throws BadInput for an encoding ICU does not know
// and for bytes that are no character of it, with their offset.
void CopyAsUtf8(const std::string& path, const std::string& name, const std::string& encoding,
                const std::string& utf8Path);
