/*
 * Turns an open file's dictionary into JSON and applies a JSON side file to a file being written.
 * DictionaryJson gathers a "file" object from FileJson and a "variables" list with one
 * VariableJson object per variable. ReadSideFile parses a side file, checks its shape and records
 * the line where each entry starts, so that every refusal through Refuse names the path and line.
 * ApplyFileEntry and ApplySideEntry then set properties through the library, with SideType
 * choosing a variable's type. A Failure or a JSON exception raised while applying becomes a
 * BadInput that names the entry's line.
 */
#include "dictjson.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "casetext.h"
#include "dictionary.h"
#include "formats.h"
#include "qoraio32.h"
#include "status.h"

namespace {

// The keys a variable entry may hold; ApplySideEntry refuses any other key before it sets
// anything.
const char* const kKeys[] = {
    "name",         "type",        "width", "label",     "format",  "writeFormat", "missingValues",
    "missingRange", "valueLabels", "level", "alignment", "columns", "attributes"};
// The keys the "file" object may hold, checked by ApplyFileEntry.
const char* const kFileKeys[] = {"label",        "weight",        "compression",
                                 "cases",        "attributes",    "multipleResponseSets",
                                 "variableSets", "dateVariables", "extensionRecords"};

// Subtypes the side file keeps as text rather than as a stored record.
constexpr int kVariableSets = 5, kMultipleResponseSets = 7;

// The base64 alphabet: a character's position is its six-bit value, which FromBase64 gets by
// pointer difference.
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string ToBase64(const std::vector<unsigned char>& bytes) {
    std::string text;
    // Each group of up to three bytes becomes four characters, and a short last group writes n+1
    // characters then pads with '='. E.g. the single byte 0x4D gives bits 0x4D0000, indexes 19 and
    // 16, so "TQ==".
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        unsigned bits = unsigned(bytes[i]) << 16;
        if (n > 1) bits |= unsigned(bytes[i + 1]) << 8;
        if (n > 2) bits |= bytes[i + 2];
        for (size_t k = 0; k < 4; ++k) text += k <= n ? kBase64[(bits >> (18 - 6 * k)) & 63] : '=';
    }
    return text;
}

// False when the text is not base64.
bool FromBase64(const std::string& text, std::vector<unsigned char>& bytes) {
    // Only whole four-character groups are accepted, so unpadded text is refused.
    if (text.size() % 4 != 0) return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 4) {
        unsigned bits = 0;
        size_t padding = 0;
        for (size_t k = 0; k < 4; ++k) {
            // strchr also matches the alphabet's terminating NUL, hence the separate '\0' test
            // below.
            const char* digit = std::strchr(kBase64, text[i + k]);
            // '=' counts as padding only in the third or fourth place of the last group; once
            // padding starts, any following non-pad character is refused.
            const bool pad = text[i + k] == '=' && i + 4 == text.size() && k >= 2;
            if (pad) ++padding;
            if ((!pad && (padding > 0 || text[i + k] == '\0' || !digit))) return false;
            bits = bits << 6 | (pad ? 0 : unsigned(digit - kBase64));
        }
        // Each pad drops one byte: "TQ==" has two pads and yields one byte.
        for (size_t k = 0; k < 3 - padding; ++k) bytes.push_back((bits >> (16 - 8 * k)) & 255);
    }
    return true;
}

// Attributes as the library lists them (an array's elements named name[1],
// name[2], ...), by name.
Json AttributesJson(const std::function<int(char***, char***, int*)>& get) {
    // Takes the getter so that file and variable attributes share this code; a read that Check
    // reports as failed gives an empty object, which the callers leave out.
    Json out = Json::object();
    char** names = nullptr;
    char** texts = nullptr;
    int count = 0;
    if (Check(get(&names, &texts, &count), "reading the attributes") != 0) return out;
    // A repeated name would overwrite the earlier text, since the names become object keys.
    for (int i = 0; i < count; ++i) out[names[i]] = texts[i];
    qoraFreeAttributes(names, texts, count);
    return out;
}

using AttributeSetter = std::function<int(const char* const*, const char* const*, int)>;

// All strings are copied first and the pointer arrays built afterwards, because growing a vector
// of strings can move short strings' characters and leave earlier c_str pointers dangling. A value
// that is not a string makes get throw a JSON exception, which the callers turn into a refusal.
void ApplyAttributes(const Json& attributes, const AttributeSetter& set, const std::string& whose) {
    std::vector<std::string> names, texts;
    for (const auto& item : attributes.items()) {
        names.push_back(item.key());
        texts.push_back(item.value().get<std::string>());
    }
    std::vector<const char*> namePointers, textPointers;
    for (size_t i = 0; i < names.size(); ++i) {
        namePointers.push_back(names[i].c_str());
        textPointers.push_back(texts[i].c_str());
    }
    Check(set(namePointers.data(), textPointers.data(), int(names.size())),
          "setting the attributes of " + whose);
}

using FormatGetter = int(QORA_API*)(int, const char*, int*, int*, int*);
using FormatSetter = int(QORA_API*)(int, const char*, int, int, int);

// Shared by the print and write formats, with `what` naming which one in the message.
Format GetFormat(int handle, const Variable& var, FormatGetter get, const char* what) {
    Format format{};
    Check(get(handle, var.name.c_str(), &format.code, &format.decimals, &format.width),
          std::string("reading the ") + what + " format of " + var.name);
    return format;
}

void AddNumericMissing(int handle, const Variable& var, Json& out) {
    const NumericMissing missing = NumericMissingValues(handle, var);
    Json discrete = Json::array();
    // With a negative count the first two values are the range's low and high, so discrete values
    // start at index 2: count -3 gives values[2] only, and count 2 gives values[0] and values[1].
    for (int i = missing.count < 0 ? 2 : 0; i < std::abs(missing.count); ++i)
        discrete.push_back(missing.values[i]);
    if (!discrete.empty()) out["missingValues"] = discrete;
    if (missing.count < 0)
        out["missingRange"] = Json{{"low", missing.values[0]}, {"high", missing.values[1]}};
}

void AddValueLabels(int handle, const Variable& var, Json& out) {
    Json pairs = Json::array();
    if (var.type == 0) {
        for (const auto& [value, label] : NumericValueLabels(handle, var))
            pairs.push_back(Json{{"value", value}, {"label", label}});
    } else {
        for (const auto& [value, label] : StringValueLabels(handle, var))
            pairs.push_back(Json{{"value", value}, {"label", label}});
    }
    if (!pairs.empty()) out["valueLabels"] = pairs;
}

// `label` is a buffer the caller lends and reuses for every variable. "width" appears only for
// strings, whose type is their width.
Json VariableJson(int handle, const Variable& var, std::vector<char>& label) {
    const char* name = var.name.c_str();
    Json out = Json::object();
    out["name"] = var.name;
    out["type"] = var.type == 0 ? "numeric" : "string";
    if (var.type != 0) out["width"] = var.type;
    // The label is written only when reading it succeeds.
    if (Check(qoraGetVarLabelLong(handle, name, label.data(), int(label.size()), nullptr),
              "reading the label of " + var.name) == 0)
        out["label"] = label.data();
    const std::string print = FormatText(GetFormat(handle, var, qoraGetVarPrintFormat, "print"));
    const std::string write = FormatText(GetFormat(handle, var, qoraGetVarWriteFormat, "write"));
    out["format"] = print;
    // The write format is written only when it differs; ApplySideEntry uses "format" for both when
    // "writeFormat" is absent, so reading back restores the same pair.
    if (write != print) out["writeFormat"] = write;
    if (var.type == 0)
        AddNumericMissing(handle, var, out);
    else if (const auto missing = StringMissingValues(handle, var); !missing.empty())
        out["missingValues"] = missing;
    AddValueLabels(handle, var, out);
    int level = 0, alignment = 0, columns = 0;
    Check(qoraGetVarMeasureLevel(handle, name, &level),
          "reading the measurement level of " + var.name);
    Check(qoraGetVarAlignment(handle, name, &alignment), "reading the alignment of " + var.name);
    Check(qoraGetVarColumnWidth(handle, name, &columns), "reading the column width of " + var.name);
    out["level"] = LevelWord(level);
    out["alignment"] = AlignmentWord(alignment);
    out["columns"] = columns;
    const Json attributes = AttributesJson([&](char*** names, char*** texts, int* count) {
        return qoraGetVarAttributes(handle, name, names, texts, count);
    });
    if (!attributes.empty()) out["attributes"] = attributes;
    return out;
}

// A text the library hands out and frees, or nothing when the file has none.
using TextGetter = int(QORA_API*)(int, char**);
using TextFreer = int(QORA_API*)(char*);
// The key is written only when the read succeeds, and the library's text is released after being
// copied into the JSON.
void AddText(int handle, TextGetter get, TextFreer release, const char* key, Json& out) {
    char* text = nullptr;
    if (Check(get(handle, &text), std::string("reading the ") + key) != 0) return;
    out[key] = text;
    release(text);
}

Json FileJson(int handle) {
    Json out = Json::object();
    // One 64 KiB buffer serves both the file label and the weight variable's name.
    std::vector<char> text(65536);
    if (qoraGetIdString(handle, text.data()) == QORA_STATUS_OK)
        out["label"] = TrimBlanks(text.data());
    // An empty name means no weight variable, and the key is left out.
    if (qoraGetCaseWeightVar(handle, text.data()) == QORA_STATUS_OK && text[0] != '\0')
        out["weight"] = text.data();
    int compression = 0, cases = 0;
    Check(qoraGetCompression(handle, &compression), "asking for the compression");
    out["compression"] = compression;
    Check(qoraGetNumberofCases(handle, &cases), "counting the cases");
    out["cases"] = cases;
    const Json attributes = AttributesJson([&](char*** names, char*** texts, int* count) {
        return qoraGetFileAttributes(handle, names, texts, count);
    });
    if (!attributes.empty()) out["attributes"] = attributes;
    AddText(handle, qoraGetMultRespDefs, qoraFreeMultRespDefs, "multipleResponseSets", out);
    AddText(handle, qoraGetVariableSets, qoraFreeVariableSets, "variableSets", out);
    int* elements = nullptr;
    int count = 0;
    // Whole, with the key entry at the end: zeros when there is no key.
    if (Check(qoraGetDateVariables(handle, &count, &elements), "reading the date variables") == 0) {
        out["dateVariables"] = std::vector<int>(elements, elements + count);
        qoraFreeDateVariables(elements);
    }
    Json records = Json::array();
    // Subtypes 0 to 40 are probed. 5 and 7 are skipped because they travel as text under
    // "variableSets" and "multipleResponseSets", and a count of 0 means the file has no such
    // record.
    for (int subtype = 0; subtype <= 40; ++subtype) {
        int size = 0;
        if (subtype == kVariableSets || subtype == kMultipleResponseSets ||
            qoraGetExtensionDataDesc(handle, subtype, &size, &count) != QORA_STATUS_OK ||
            count == 0)
            continue;
        // The data is elementSize times count bytes; e.g. elementSize 8 with count 3 gives 24
        // bytes, which is 32 base64 characters.
        std::vector<unsigned char> bytes(size_t(size) * size_t(count));
        Check(qoraGetExtensionData(handle, subtype, int(bytes.size()), &count, bytes.data()),
              "reading extension record " + std::to_string(subtype));
        records.push_back(
            Json{{"subtype", subtype}, {"elementSize", size}, {"data", ToBase64(bytes)}});
    }
    if (!records.empty()) out["extensionRecords"] = records;
    return out;
}

// Walks the side file's text for the parser and counts the lines it passed,
// so that each entry can be placed by line.
struct LineCountingIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // A pointer to one shared counter, so that every copy of the iterator the parser makes adds to
    // the same line number.
    const char* pos;
    int* line;

    reference operator*() const { return *pos; }
    LineCountingIterator& operator++() {
        // The count rises when a newline is passed, so *line is the line of the character at pos.
        if (*pos == '\n') ++*line;
        ++pos;
        return *this;
    }
    bool operator==(const LineCountingIterator& other) const { return pos == other.pos; }
    bool operator!=(const LineCountingIterator& other) const { return pos != other.pos; }
};

std::string ReadText(const std::string& path) {
    // "-" reads standard input through /dev/stdin; binary mode keeps the bytes unchanged.
    std::ifstream in(path == "-" ? "/dev/stdin" : path, std::ios::binary);
    if (!in) throw BadInput{path + ": the file cannot be opened."};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Texts reach the library zero-terminated, so a NUL byte would cut one short.
bool HoldsNul(const Json& value) {
    // Keys and nested values are checked recursively; numbers, booleans and null cannot hold a
    // NUL.
    if (value.is_string())
        return value.get_ref<const std::string&>().find('\0') != std::string::npos;
    if (!value.is_structured()) return false;
    for (const auto& item : value.items())
        if (item.key().find('\0') != std::string::npos || HoldsNul(item.value())) return true;
    return false;
}

[[noreturn]] void Refuse(const std::string& path, const SideEntry& entry,
                         const std::string& sentence) {
    throw BadInput{path + " line " + std::to_string(entry.line) + ": " + sentence};
}

// The missing-value count the entry's values and range make.
int MissingCount(const std::string& path, const SideEntry& entry, size_t discrete) {
    const bool range = entry.spec.contains("missingRange");
    // A range alone gives -2, a range with one value -3, and two values without a range 2; more
    // values are refused. This is the count encoding NumericMissing describes, with -count - 2
    // values after the range.
    if (range && discrete <= 1) return discrete == 1 ? -3 : -2;
    if (!range && discrete <= 3) return int(discrete);
    Refuse(path, entry, "a variable has at most three missing values, or a range and one value.");
}

void ApplyMissing(int handle, const char* name, int type, const std::string& path,
                  const SideEntry& entry) {
    const Json& spec = entry.spec;
    const Json discrete = spec.value("missingValues", Json::array());
    const int count = MissingCount(path, entry, discrete.size());
    // Neither values nor a range: nothing is set.
    if (count == 0) return;
    const std::string doing = std::string("setting the missing values of ") + name;
    if (type != 0) {
        std::string values[3];
        // Unused slots stay empty strings; MissingCount keeps the number of values at three or
        // fewer.
        for (size_t i = 0; i < discrete.size(); ++i) values[i] = discrete[i].get<std::string>();
        Check(qoraSetVarCMissingValues(handle, name, count, values[0].c_str(), values[1].c_str(),
                                       values[2].c_str()),
              doing);
        return;
    }
    double values[3] = {0, 0, 0};
    size_t next = 0;
    // Range first, then discrete values, the order the negative count encodes.
    if (count < 0) {
        values[next++] = spec["missingRange"].at("low").get<double>();
        values[next++] = spec["missingRange"].at("high").get<double>();
    }
    for (const Json& value : discrete) values[next++] = value.get<double>();
    Check(qoraSetVarNMissingValues(handle, name, count, values[0], values[1], values[2]), doing);
}

// Labels are set one pair at a time; a value whose JSON kind does not fit the variable's type
// makes get throw, and ApplySideEntry turns that into a refusal.
void ApplyValueLabels(int handle, const char* name, int type, const Json& pairs) {
    const std::string doing = std::string("setting the value labels of ") + name;
    for (const Json& pair : pairs) {
        const std::string label = pair.at("label").get<std::string>();
        if (type == 0)
            Check(
                qoraSetVarNValueLabel(handle, name, pair.at("value").get<double>(), label.c_str()),
                doing);
        else
            Check(qoraSetVarCValueLabel(handle, name, pair.at("value").get<std::string>().c_str(),
                                        label.c_str()),
                  doing);
    }
}

void ApplyFormat(int handle, const char* name, const std::string& path, const SideEntry& entry,
                 const char* key, FormatSetter set) {
    Format format{};
    const std::string text = entry.spec.at(key).get<std::string>();
    // Text that ParseFormat cannot read is refused with the entry's line.
    if (!ParseFormat(text, format)) Refuse(path, entry, "\"" + text + "\" is not a format.");
    Check(set(handle, name, format.code, format.decimals, format.width),
          std::string("setting the format ") + text + " of " + name);
}

}  // namespace

Json DictionaryJson(int handle) {
    Json variables = Json::array();
    // One 64 KiB label buffer shared by all variables.
    std::vector<char> label(65536);
    for (const Variable& var : Variables(handle))
        variables.push_back(VariableJson(handle, var, label));
    Json dictionary = Json::object();
    dictionary["file"] = FileJson(handle);
    dictionary["variables"] = variables;
    return dictionary;
}

SideFile ReadSideFile(const std::string& path) {
    const std::string text = ReadText(path);
    // `line` advances as the parser reads; `fileLine` stays 1 when there is no "file" key.
    int line = 1, fileLine = 1;
    std::vector<int> entryLines;
    const LineCountingIterator first{text.data(), &line}, last{text.data() + text.size(), &line};
    Json side;
    try {
        // The callback keeps every value, returning true, and only records lines: each object that
        // opens two levels down records the current line, and the entries are matched to these by
        // index below.
        side = Json::parse(first, last, [&](int depth, Json::parse_event_t event, Json& key) {
            if (depth == 2 && event == Json::parse_event_t::object_start)
                entryLines.push_back(line);
            if (depth == 1 && event == Json::parse_event_t::key && key == "file") fileLine = line;
            return true;
        });
    } catch (const Json::parse_error& error) {
        // `line` is where the parser stopped, which places the error.
        throw BadInput{path + " line " + std::to_string(line) + ": the text is not JSON (" +
                       error.what() + ")."};
    }
    // A missing "file" becomes an empty object; a non-object top level gives null, which the test
    // below refuses.
    const Json file = side.is_object() ? side.value("file", Json::object()) : Json();
    // The top level holds exactly "variables" and optionally "file"; e.g. {"variables": [],
    // "extra": 1} has size 2 without "file" and is refused.
    if (!side.is_object() || side.size() != (side.contains("file") ? 2u : 1u) ||
        !side.contains("variables") || !side["variables"].is_array() || !file.is_object())
        throw BadInput{path +
                       ": the file holds something other than a \"file\" object and a "
                       "\"variables\" list."};
    SideFile result{{file, fileLine}, {}};
    if (HoldsNul(file))
        Refuse(path, result.file, "a text holds a NUL byte, which no text can keep.");
    std::vector<SideEntry>& entries = result.variables;
    for (size_t i = 0; i < side["variables"].size(); ++i) {
        const Json& spec = side["variables"][i];
        const int entryLine = i < entryLines.size() ? entryLines[i] : 1;
        if (!spec.is_object() || !spec.contains("name") || !spec["name"].is_string())
            throw BadInput{path + " line " + std::to_string(entryLine) +
                           ": each entry of \"variables\" is an object with a \"name\"."};
        entries.push_back({spec, entryLine});
        // The NUL check comes after push_back, so that Refuse can cite the stored entry.
        if (HoldsNul(spec))
            Refuse(path, entries.back(), "a text holds a NUL byte, which no text can keep.");
    }
    return result;
}

void ApplyFileEntry(int handle, const std::string& path, const SideEntry& entry) {
    for (const auto& item : entry.spec.items()) {
        // The key serves as Check's description of the step.
        const char* key = item.key().c_str();
        // Each key is checked as it comes up, so keys met before an unknown key have already been
        // applied.
        if (std::find_if(std::begin(kFileKeys), std::end(kFileKeys), [&](const char* known) {
                return item.key() == known;
            }) == std::end(kFileKeys))
            Refuse(path, entry, "\"" + item.key() + "\" is not a property of the file.");
        const Json& value = item.value();
        try {
            if (item.key() == "label")
                Check(qoraSetIdString(handle, value.get<std::string>().c_str()), key);
            if (item.key() == "weight")
                Check(qoraSetCaseWeightVar(handle, value.get<std::string>().c_str()), key);
            if (item.key() == "compression")
                Check(qoraSetCompression(handle, value.get<int>()), key);
            if (item.key() == "attributes")
                ApplyAttributes(
                    value,
                    [&](const char* const* names, const char* const* texts, int count) {
                        return qoraSetFileAttributes(handle, names, texts, count);
                    },
                    "the file");
            if (item.key() == "multipleResponseSets")
                Check(qoraSetMultRespDefs(handle, value.get<std::string>().c_str()), key);
            if (item.key() == "variableSets")
                Check(qoraSetVariableSets(handle, value.get<std::string>().c_str()), key);
            if (item.key() == "dateVariables") {
                const std::vector<int> elements = value.get<std::vector<int>>();
                // The library takes back only information that holds for
                // the variables' names; what it refuses is said, not lost quietly.
                const int status =
                    qoraSetDateVariables(handle, int(elements.size()), elements.data());
                if (status == QORA_STATUS_BAD_DATE_INFO)
                    std::fprintf(stderr,
                                 "qoraconv: %s line %d: the library refuses the date variables "
                                 "for these variables; the file is written without them.\n",
                                 path.c_str(), entry.line);
                else
                    Check(status, key);
            }
            if (item.key() == "extensionRecords") {
                // Each record needs "elementSize", "data" and "subtype"; a missing one throws a
                // JSON exception, which is refused below.
                for (const Json& record : value) {
                    std::vector<unsigned char> bytes;
                    const int size = record.at("elementSize").get<int>();
                    // The data must be whole elements; e.g. elementSize 4 with 10 bytes is
                    // refused, and size < 1 is refused before the modulo is taken.
                    if (!FromBase64(record.at("data").get<std::string>(), bytes) || size < 1 ||
                        bytes.size() % size_t(size) != 0)
                        Refuse(path, entry,
                               "\"data\" of an extension record is base64 text of whole "
                               "elements of \"elementSize\" bytes.");
                    Check(qoraSetExtensionData(handle, record.at("subtype").get<int>(), size,
                                               int(bytes.size() / size_t(size)), bytes.data()),
                          key);
                }
            }
        } catch (const Failure& failure) {
            // A Failure is turned into text and tied to the key and the entry's line.
            Refuse(path, entry, "\"" + item.key() + "\": " + FailureText(failure));
        } catch (const Json::exception& error) {
            Refuse(path, entry,
                   "\"" + item.key() + "\" of the file has the wrong kind of value (" +
                       error.what() + ").");
        }
    }
}

int SideType(const std::string& path, const SideEntry& entry, int inferred) {
    const Json& spec = entry.spec;
    // Without "type" the caller's inferred type stands.
    if (!spec.contains("type")) return inferred;
    if (spec["type"] == "numeric") return 0;
    const Json width = spec.value("width", Json());
    // "numeric" needs nothing more; "string" needs an integer width from 1 to 32767, e.g. {"type":
    // "string", "width": 8} gives 8. Any other type is refused.
    if (spec["type"] != "string" || !width.is_number_integer() || width < 1 || width > 32767)
        Refuse(path, entry,
               "the type is \"numeric\", or \"string\" with a width of 1 to 32767 bytes.");
    return width.get<int>();
}

void ApplySideEntry(int handle, const std::string& name, int type, const std::string& path,
                    const SideEntry& entry) {
    const Json& spec = entry.spec;
    // All keys are checked before anything is set, so an unknown key leaves the variable
    // untouched.
    for (const auto& item : spec.items()) {
        if (std::find(std::begin(kKeys), std::end(kKeys), item.key()) == std::end(kKeys))
            Refuse(path, entry, "\"" + item.key() + "\" is not a property of a variable.");
    }
    const char* varName = name.c_str();
    try {
        if (spec.contains("label"))
            Check(qoraSetVarLabel(handle, varName, spec["label"].get<std::string>().c_str()),
                  "setting the label of " + name);
        if (spec.contains("format"))
            ApplyFormat(handle, varName, path, entry, "format", qoraSetVarPrintFormat);
        // The write format comes from "writeFormat" when given, else from "format", so "format"
        // alone sets both.
        if (spec.contains("format") || spec.contains("writeFormat"))
            ApplyFormat(handle, varName, path, entry,
                        spec.contains("writeFormat") ? "writeFormat" : "format",
                        qoraSetVarWriteFormat);
        // Always called; it returns without a library call when neither missing values nor a range
        // are given.
        ApplyMissing(handle, varName, type, path, entry);
        ApplyValueLabels(handle, varName, type, spec.value("valueLabels", Json::array()));
        int level = 0, alignment = 0;
        if (spec.contains("level") && !ParseLevel(spec["level"].get<std::string>(), level))
            Refuse(path, entry, "the level is one of unknown, nominal, ordinal and scale.");
        if (spec.contains("level"))
            Check(qoraSetVarMeasureLevel(handle, varName, level),
                  "setting the measurement level of " + name);
        if (spec.contains("alignment") &&
            !ParseAlignment(spec["alignment"].get<std::string>(), alignment))
            Refuse(path, entry, "the alignment is one of left, right and center.");
        if (spec.contains("alignment"))
            Check(qoraSetVarAlignment(handle, varName, alignment),
                  "setting the alignment of " + name);
        if (spec.contains("columns"))
            Check(qoraSetVarColumnWidth(handle, varName, spec["columns"].get<int>()),
                  "setting the column width of " + name);
        if (spec.contains("attributes"))
            ApplyAttributes(
                spec["attributes"],
                [&](const char* const* names, const char* const* texts, int count) {
                    return qoraSetVarAttributes(handle, varName, names, texts, count);
                },
                name);
    } catch (const Failure& failure) {
        // A Failure is turned into text and placed at the entry's line.
        Refuse(path, entry, FailureText(failure));
    } catch (const Json::exception& error) {
        Refuse(path, entry,
               "a property of " + name + " has the wrong kind of value (" + error.what() + ").");
    }
}
