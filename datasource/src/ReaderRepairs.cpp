#include "ReaderRepairs.h"

#include <algorithm>
#include <string>
#include <vector>

#include "datasrc.h"
#include "namerules.h"
#include "nametable.h"
#include "qoramb.h"
#include "variableset.h"

namespace {

// Whether a name can stand as it is: valid characters only, and no leading
// character that marks a scratch or system name. Wherever ASCII stands
// alone, a byte below 0x80 is a character of its own and needs no measuring.
bool IsAcceptableName(const std::string& name, bool asciiStandsAlone) {
    if (name.empty()) return false;
    const unsigned char first = name[0];
    if (first == '#' || first == '$' || first == '_' || first == '.') return false;
    for (size_t at = 0; at < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[at]);
        const int n = asciiStandsAlone && c < 0x80
                          ? 1
                          : mbCharLength(name.data() + at, std::min<size_t>(4, name.size() - at));
        if (n <= 0) return false;
        if (n == 1 && c < 0x80 && !IsAsciiNameChar(c)) return false;
        at += size_t(n);
    }
    return true;
}

// Lower-cases the names of a file that has no long names record.
void LowerCaseNames(QORA_DataSource& source) {
    for (int i = 0; i < source.ColumnCount(); ++i) {
        QORA_Variable& var = source.GetVariable(i);
        const std::string& name = var.GetName();
        char lower[kMaxNameBytes + 1] = {};
        int error = 0;
        const int n = mbToLower(name.data(), int(name.size()), lower, kMaxNameBytes, &error);
        var.SetName(lower, size_t(std::clamp(n, 0, int(kMaxNameBytes))));
    }
}

const QORA_SetFamily kSetFamilies[] = {QORA_SetFamily::kVariableSets,
                                       QORA_SetFamily::kMultipleResponse};

// Sets may name variables the file does not have: those names go, and the
// records of a family that lost any are written again from what is left.
// When the names will change their case, the sets are written again anyway;
// the variables' names do not show in them, so that is done here, in the
// same pass over each family.
void PruneStoredSets(QORA_DataSource& source, bool rewrite) {
    for (QORA_SetFamily family : kSetFamilies) TidyStoredSets(source, family, rewrite);
}

}  // namespace

void RepairNames(QORA_DataSource& source) {
    // Names are compared by their lookup keys, so that names differing only in
    // case, which no lookup can tell apart, count as repeats too. The keys
    // are those of variables that keep their names, one after another in a
    // string reserved in full for the table to point into.
    NameTable keys(size_t(source.ColumnCount()));
    char buffer[kKeySize];
    // A key is never longer than its name.
    size_t bytes = 0;
    for (int i = 0; i < source.ColumnCount(); ++i) bytes += source.GetVariable(i).GetName().size();
    std::string kept;
    kept.reserve(bytes);
    std::vector<int> marked;
    const bool asciiStandsAlone = mbAsciiStandsAlone();
    for (int i = 0; i < source.ColumnCount(); ++i) {
        const QORA_Variable& var = source.GetVariable(i);
        const std::string_view key = var.KeyView(buffer);
        kept += key;
        if (!IsAcceptableName(var.GetName(), asciiStandsAlone) ||
            !keys.Insert(std::string_view(kept).substr(kept.size() - key.size()), i)) {
            kept.resize(kept.size() - key.size());
            marked.push_back(i);
        }
    }
    // The counter only rises, so no name is given twice.
    int counter = 0;
    for (int index : marked) {
        std::string candidate;
        do candidate = "V" + std::to_string(++counter);
        while (keys.Find(candidate) >= 0);
        candidate[0] = 'v';
        source.GetVariable(index).SetName(candidate.c_str());
    }
}

void RepairAfterReading(QORA_DataSource& source, bool longNamesSeen) {
    PruneStoredSets(source, !longNamesSeen);
    RepairNames(source);
    if (!longNamesSeen) LowerCaseNames(source);
}
