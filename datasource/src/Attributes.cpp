/*
 * Keeps a list of named attributes, each with a list of string values, where names are matched
 * ignoring case and the text form is name('value'\n...) repeated. The entries live in a table
 * owned through fpEntries, which is null when there are none; fChanges goes up on each change.
 * Lookups scan small tables in order and larger ones through a hash index that is built on first
 * use, extended by Set and dropped by RemoveAt. FromText checks the text first; when every entry
 * is acceptable and no two names share a hash, it keeps the text unparsed in the table's pending
 * string for Settle to split later.
 */
#include "Attributes.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "dserror.h"
#include "namerules.h"
#include "qoramb.h"

namespace {

// Extra codes from CheckName, for names that QORA_CheckVariableName accepts but that end in a dot
// or an underscore.
enum { kNameEndsWithDot = 7, kNameEndsWithUnderscore = 100 };
// Sets this small are searched in order: most variables have one attribute
// or none, and an index would cost them more than it saves.
enum { kIndexedFrom = 16 };

// A static, so the reference that ValuesOf returns for a missing name stays valid.
const Attributes::Values kNoValues;

bool SameName(const std::string& a, const std::string& b) {
    return mbEqualNoCase(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                         nullptr) != 0;
}

// This must give one hash to names that SameName calls equal, because IndexOf only confirms
// candidates from the same hash bucket.
size_t NameHash(std::string_view name) {
    return mbHashNoCase(name.data(), static_cast<int>(name.size()));
}

// Only spaces are dropped: ("ab  ", 4) gives 2, and a name of all spaces gives 0.
size_t WithoutTrailingBlanks(const char* name, size_t length) {
    while (length > 0 && name[length - 1] == ' ') --length;
    return length;
}

// Whether the last c of the name is its last character (or is followed by a
// control byte).
bool EndsWith(const std::string& name, char c) {
    // For "v_" the byte after the last '_' is the terminating NUL, which counts; for "a_b" it is
    // 'b', which does not.
    const char* last = mbFindLastChar(name.c_str(), static_cast<unsigned char>(c));
    return last != nullptr && static_cast<unsigned char>(last[1]) <= ' ';
}

bool InList(const std::vector<std::string>& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& reserved) { return SameName(reserved, name); });
}

}  // namespace

// The copy starts from the other's change count and counts one more when a table was copied.
Attributes::Attributes(const Attributes& other) : fChanges(other.fChanges) {
    if (other.HasEntries()) {
        fpEntries = std::make_unique<Table>(*other.fpEntries);
        ++fChanges;
    }
}

const std::string& Attributes::NameAt(int k) const {
    QORA_ASSERT(0 <= k);
    QORA_ASSERT(k < Size());
    return (*fpEntries)[k].name;
}

const Attributes::Values& Attributes::ValuesAt(int k) const {
    QORA_ASSERT(0 <= k);
    QORA_ASSERT(k < Size());
    return (*fpEntries)[k].values;
}

// The index maps the hash of each name to its position. It is built from all current entries on
// first use, and needs a table to exist.
const Attributes::Index& Attributes::NameIndex() const {
    std::unique_ptr<Index>& index = fpEntries->index;
    if (!index) {
        auto made = std::make_unique<Index>();
        made->reserve(fpEntries->size());
        for (int k = 0; k < Size(); ++k) made->emplace(NameHash((*fpEntries)[k].name), k);
        index = std::move(made);
    }
    return *index;
}

// Hashes can collide, so each candidate from the bucket is still compared by name. When there is
// no table, Size() is 0 and the scan finds nothing.
int Attributes::IndexOf(const std::string& name) const {
    if (Size() < kIndexedFrom) {
        for (int k = 0; k < Size(); ++k) {
            if (SameName((*fpEntries)[k].name, name)) return k;
        }
        return -1;
    }
    // Set keeps the names apart, so at most one entry matches.
    const auto [first, last] = NameIndex().equal_range(NameHash(name));
    for (auto it = first; it != last; ++it)
        if (SameName((*fpEntries)[it->second].name, name)) return it->second;
    return -1;
}

const Attributes::Values& Attributes::ValuesOf(const std::string& name) const {
    int k = IndexOf(name);
    return k < 0 ? kNoValues : (*fpEntries)[k].values;
}

// A new name goes in the index at position Size() before the push_back. If the push_back throws,
// that index entry would point past the end, so the index is dropped. An existing entry keeps its
// place but takes the new spelling of the name.
void Attributes::Set(const std::string& name, Values values) {
    int k = IndexOf(name);
    if (!fpEntries) fpEntries = std::make_unique<Table>();
    ++fChanges;
    if (k < 0) {
        if (fpEntries->index) fpEntries->index->emplace(NameHash(name), Size());
        try {
            fpEntries->push_back(Entry{name, std::move(values)});
        } catch (...) {
            fpEntries->index.reset();
            throw;
        }
    } else {
        (*fpEntries)[k] = Entry{name, std::move(values)};
    }
}

// Missing slots are filled with empty strings: k = 2 on an absent name gives {"", "", value}.
void Attributes::SetValueAt(const std::string& name, size_t k, std::string value) {
    const int at = IndexOf(name);
    if (at < 0) {
        Values values(k + 1);
        values[k] = std::move(value);
        Set(name, std::move(values));
        return;
    }
    Entry& entry = (*fpEntries)[at];
    if (entry.values.size() <= k) entry.values.resize(k + 1);
    ++fChanges;
    entry.name = name;
    entry.values[k] = std::move(value);
}

// Erasing shifts the positions of later entries, so the index is dropped rather than patched. The
// table itself goes when it empties.
void Attributes::RemoveAt(int k) {
    QORA_ASSERT(0 <= k);
    QORA_ASSERT(k < Size());
    ++fChanges;
    fpEntries->index.reset();
    fpEntries->erase(fpEntries->begin() + k);
    if (fpEntries->empty()) fpEntries.reset();
}

bool Attributes::Remove(const std::string& name) {
    int k = IndexOf(name);
    if (k < 0) return false;
    RemoveAt(k);
    return true;
}

// Adds the names missing here. With replace, it also overwrites entries whose values differ. With
// no table here, IndexOf gives -1, so the table is never dereferenced.
bool Attributes::Merge(const Attributes& other, bool replace) {
    bool changed = false;
    for (int k = 0; k < other.Size(); ++k) {
        const Entry& entry = (*other.fpEntries)[k];
        int here = IndexOf(entry.name);
        if (here < 0 || (replace && (*fpEntries)[here].values != entry.values)) {
            Set(entry.name, entry.values);
            changed = true;
        }
    }
    return changed;
}

// Even assigning to itself counts as a change.
void Attributes::Assign(const Attributes& other) {
    ++fChanges;
    if (this == &other) return;
    if (!other.HasEntries()) {
        fpEntries.reset();
    } else {
        fpEntries = std::make_unique<Table>(*other.fpEntries);
    }
}

// Entries are compared in order, and names with their case. The same attributes in another order,
// or spelled in another case, are unequal.
bool Attributes::operator==(const Attributes& other) const {
    if (this == &other) return true;
    if (Size() == 0 || other.Size() == 0) return Size() == other.Size();
    const auto& a = *fpEntries;
    const auto& b = *other.fpEntries;
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const Entry& x, const Entry& y) {
               return x.name == y.name && x.values == y.values;
           });
}

// The reserve allows 2 bytes per name for the brackets and 3 per value for the quotes and newline.
// Entries without values are left out, and newlines inside values are dropped because a newline
// ends a value when read back: "a" with {"x","yz"} gives a('x'\n'yz'\n).
std::string Attributes::ToText() const {
    if (Size() == 0) return {};
    size_t room = 0;
    for (const Entry& entry : *fpEntries) {
        room += entry.name.size() + 2;
        for (const std::string& value : entry.values) room += value.size() + 3;
    }
    std::string text;
    text.reserve(room);
    for (const Entry& entry : *fpEntries) {
        if (entry.values.empty()) continue;
        text += entry.name;
        text += '(';
        for (const std::string& value : entry.values) {
            text += '\'';
            std::remove_copy(value.begin(), value.end(), std::back_inserter(text), '\n');
            text += "'\n";
        }
        text += ')';
    }
    return text;
}

namespace {

// The parse of one text; pos is where it stands, and where it stopped.
struct AttributeParser {
    const char* text;
    size_t length;
    size_t pos = 0;

    // Returns length when c is absent, so callers compare against length.
    size_t Find(char c, size_t from) const {
        const void* hit = std::memchr(text + from, c, length - from);
        return hit ? static_cast<const char*>(hit) - text : length;
    }

    // Where a "/" or the end stops the entries.
    bool AtEnd() const { return pos >= length || text[pos] == '/'; }

    // name ( 'value'\n ... ): its name, whether it has values, and the values
    // when asked for.
    bool Entry(std::string_view& name, bool& hasValues, Attributes::Values* values) {
        // Fails when there is no '(', when the name is empty, or when '(' is the last byte.
        size_t open = Find('(', pos);
        if (open == length || open == pos || open == length - 1) return false;
        name = std::string_view(text + pos, open - pos);
        pos = open + 1;
        hasValues = false;
        // Each value must open with a quote, end with a quote just before its newline, and leave
        // at least one byte after that newline. In a('x'\n) the newline is 3 past the quote, so
        // the value is "x". An empty pair '' is allowed.
        while (pos < length && text[pos] != ')') {
            size_t newline = Find('\n', pos);
            if (text[pos] != '\'' || newline == length || newline < pos + 2 ||
                text[newline - 1] != '\'' || newline == length - 1)
                return false;
            if (values) values->emplace_back(text + pos + 1, newline - pos - 2);
            hasValues = true;
            pos = newline + 1;
        }
        if (pos == length) return false;
        ++pos;  // past ")"
        return true;
    }
};

// A name must be valid or system, and the entry must carry at least one value.
bool IsAcceptable(std::string_view name, bool hasValues) {
    const int check = Attributes::CheckName(name.data(), name.size());
    return (check == kNameValid || check == kNameSystem) && hasValues;
}

}  // namespace

// errorPos receives where the check stopped: at a '/' or the end on success, or part way into the
// failing entry. Hashes are collected only while the entries still look usable as they stand. A
// repeated hash, even a mere collision, sends the text through the slower path, where Set merges
// same-named entries so that the later one wins and unacceptable ones are skipped. Empty or null
// text, or text starting with '/', clears the attributes.
bool Attributes::FromText(const char* text, size_t length, size_t* errorPos) {
    // The text is checked first; whether its entries go in as they stand is
    // found on the way, their names told apart by their hashes.
    AttributeParser check{text, text ? length : 0};
    bool ok = true, asTheyStand = true;
    // One entry needs no comparison, nor room for its hash.
    size_t entries = 0, firstHash = 0;
    std::vector<size_t> hashes;
    std::string_view name;
    bool hasValues = false;
    while (ok && !check.AtEnd()) {
        ok = check.Entry(name, hasValues, nullptr);
        if (ok && asTheyStand) {
            asTheyStand = IsAcceptable(name, hasValues);
            const size_t hash = NameHash(name);
            if (entries++ == 0) {
                firstHash = hash;
                continue;
            }
            if (hashes.empty()) hashes.push_back(firstHash);
            hashes.push_back(hash);
        }
    }
    if (errorPos) *errorPos = check.pos;
    if (!ok) return false;
    std::sort(hashes.begin(), hashes.end());
    asTheyStand = asTheyStand && std::adjacent_find(hashes.begin(), hashes.end()) == hashes.end();
    ++fChanges;
    if (check.pos == 0) {
        fpEntries.reset();
    } else if (asTheyStand) {
        auto table = std::make_unique<Table>();
        table->pending.assign(text, check.pos);
        fpEntries = std::move(table);
    } else {
        Attributes result;
        AttributeParser parser{text, length};
        while (!parser.AtEnd()) {
            Values values;
            parser.Entry(name, hasValues, &values);
            if (IsAcceptable(name, hasValues)) result.Set(std::string(name), std::move(values));
        }
        fpEntries = std::move(result.fpEntries);
    }
    return true;
}

// Every entry is kept, as FromText already checked them all. Only the vector part of the table is
// replaced, and then the pending text is cleared.
void Attributes::Settle() const {
    const std::string& text = fpEntries->pending;
    std::vector<Entry> entries;
    AttributeParser parser{text.data(), text.size()};
    std::string_view name;
    bool hasValues = false;
    while (!parser.AtEnd()) {
        Values values;
        parser.Entry(name, hasValues, &values);
        entries.push_back(Entry{std::string(name), std::move(values)});
    }
    static_cast<std::vector<Entry>&>(*fpEntries) = std::move(entries);
    fpEntries->pending = std::string();
}

const std::vector<std::string>& Attributes::VariableReservedNames() {
    static const std::vector<std::string> names = {"$CreationDate",      "$ExtendedVariableLabel",
                                                   "$ModificationDate",  "$VD.SRuleRef",
                                                   "$VD.RuleOutcomeVar", "$TR.Formula",
                                                   "$TR.Timestamp",      "$ODBC.Name",
                                                   "$ODBC.Table",        "$ODBC.Schema",
                                                   "$ODBC.Catalog",      "$ODBC.Size",
                                                   "$ODBC.Type",         "$Py.Function"};
    return names;
}

const std::vector<std::string>& Attributes::FileReservedNames() {
    static const std::vector<std::string> names = {
        "$CreationDate",    "$ExtendedFileLabel", "$ModificationDate", "$VD.SRule",
        "$VD.CRule",        "$TR.Formula",        "$TR.Timestamp",     "$de.displayedattributes",
        "$@Vintrel.MDDFile"};
    return names;
}

// The name must first pass QORA_CheckVariableName. Then, ignoring trailing spaces, it must not end
// in '.' or '_'.
int Attributes::CheckName(const char* name, size_t length) {
    int result = QORA_CheckVariableName(name, length);
    if (result != kNameValid) return result;
    std::string bare(name, WithoutTrailingBlanks(name, length));
    if (EndsWith(bare, '.')) return kNameEndsWithDot;
    if (EndsWith(bare, '_')) return kNameEndsWithUnderscore;
    return kNameValid;
}

// Gives 1 for a valid name, 2 for a system name in the reserved list (matched ignoring case and
// trailing spaces), 3 for any other system name, and 0 otherwise.
int Attributes::ClassifyName(const char* name, size_t length, bool forVariable) {
    switch (CheckName(name, length)) {
        case kNameValid:
            return 1;
        case kNameSystem:
            return InList(forVariable ? VariableReservedNames() : FileReservedNames(),
                          std::string(name, WithoutTrailingBlanks(name, length)))
                       ? 2
                       : 3;
        default:
            return 0;
    }
}

// The position is zero-padded to the width of count: "a", 7, 12 gives "a[07]". A count of 1 or
// less leaves the name bare.
std::string Attributes::PresentedName(const std::string& name, int position, int count) {
    if (count <= 1) return name;
    int digits = static_cast<int>(std::to_string(count).size());
    std::string number = std::to_string(position);
    if (static_cast<int>(number.size()) < digits) number.insert(0, digits - number.size(), '0');
    return name + "[" + number + "]";
}
