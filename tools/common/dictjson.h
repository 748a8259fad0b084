// The JSON dictionary side file: the file's label, weight, compression,
// case count, attributes, multiple response sets, variable sets, date
// variables and stored extension records; per variable its type, label,
// formats, missing values, value labels, measurement level, alignment,
// column width and attributes. qoradump --json and qoraconv write it;
// qoraconv reads it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

// The side file of an open file.
Json DictionaryJson(int handle);

// One variable of a side file, and the line where its entry begins.
struct SideEntry {
    Json spec;
    int line;
};

// A side file: the file's properties ("file", an object, empty when the
// side file has none) and the variables.
struct SideFile {
    SideEntry file;
    std::vector<SideEntry> variables;
};

// Throws BadInput when the file is not a side file.
SideFile ReadSideFile(const std::string& path);

// The type the entry declares (0 numeric, else the string width), or
// `inferred` when it declares none.
int SideType(const std::string& path, const SideEntry& entry, int inferred);

// Gives a file being written, its variables defined, the file's properties
// of the side file. The case count is the CSV's, whatever the entry says.
void ApplyFileEntry(int handle, const std::string& path, const SideEntry& entry);

// Gives variable `name` of a file being written what the entry says.
void ApplySideEntry(int handle, const std::string& name, int type, const std::string& path,
                    const SideEntry& entry);
