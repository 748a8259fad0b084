/*
 * MultRespCollector keeps the multiple response sets of one data source in two parts. The sets
 * read from the source stay as raw lines, indexed by sorted pairs of case-ignoring name hash and
 * line position; the sets callers add are kept parsed, with their names in a case-ignoring set.
 * Positions below the stored count name stored lines and the rest name added sets. Reload replaces
 * everything from the source, and Flush, only after an Add, rewrites the source's records from all
 * the sets.
 */
#include "multrespcollector.h"

#include <algorithm>

#include "datasrc.h"
#include "dserror.h"
#include "qoramb.h"

namespace {

uint32_t NameHash(std::string_view name) {
    return uint32_t(mbHashNoCase(name.data(), int(name.size())));
}

// Without an '=', the whole line counts as the name.
std::string_view NameOf(std::string_view line) { return line.substr(0, line.find('=')); }

}  // namespace

bool MultRespCollector::NoCaseLess::operator()(const std::string& a, const std::string& b) const {
    return mbCompareNoCase(a.c_str(), b.c_str()) < 0;
}

void MultRespCollector::Reload(const QORA_DataSource& source) {
    QORA_SetLines stored = LoadSetLines(source, QORA_SetFamily::kMultipleResponse);
    std::vector<std::pair<uint32_t, uint32_t>> names(stored.starts.size());
    for (size_t k = 0; k < names.size(); ++k)
        names[k] = {NameHash(NameOf(stored.Line(k))), uint32_t(k)};
    // Pairs sort by hash, then position, so equal hashes sit together for the binary search in
    // Has.
    std::sort(names.begin(), names.end());
    // The members change only after the index is sorted, so an earlier throw leaves the old sets
    // untouched.
    fStored = std::move(stored);
    fStoredNames = std::move(names);
    fAdded.clear();
    fAddedNames.clear();
    fChanged = false;
}

QORA_VariableSet MultRespCollector::At(int k) const {
    QORA_ASSERT(0 <= k && k < Count());
    const size_t stored = fStored.starts.size();
    if (size_t(k) >= stored) return fAdded[size_t(k) - stored];
    return *QORA_VariableSet::Parse(fStored.Line(size_t(k)));
}

bool MultRespCollector::Has(const std::string& name) const {
    if (fAddedNames.count(name) > 0) return true;
    const uint32_t hash = NameHash(name);
    auto it = std::lower_bound(fStoredNames.begin(), fStoredNames.end(),
                               std::make_pair(hash, uint32_t(0)));
    for (; it != fStoredNames.end() && it->first == hash; ++it) {
        const std::string_view stored = NameOf(fStored.Line(it->second));
        // Equal hashes may come from different names, so each candidate's actual name is compared;
        // -1 gives the zero-terminated length.
        if (mbEqualNoCase(name.c_str(), -1, stored.data(), int(stored.size()), nullptr) == 1)
            return true;
    }
    return false;
}

void MultRespCollector::Add(QORA_VariableSet set) {
    ReserveMore(fAdded, 1);
    fAddedNames.insert(set.GetName());
    fAdded.push_back(std::move(set));
    fChanged = true;
}

void MultRespCollector::Flush(QORA_DataSource& source) {
    if (!fChanged) return;
    // Both record kinds are emptied first, so no old set survives in either beside the rewritten
    // ones.
    source.SetExtensionContent(kMultRespExtension, 1, 0, nullptr);
    source.SetExtensionContent(kExtendedMultRespExtension, 1, 0, nullptr);
    StoreVariableSets(source, QORA_SetFamily::kMultipleResponse, size_t(Count()),
                      [&](size_t k) { return At(int(k)); });
    fChanged = false;
}
