#include "multrespcollector.h"

#include "datasrc.h"
#include "dserror.h"
#include "qoramb.h"

bool MultRespCollector::NoCaseLess::operator()(const std::string& a, const std::string& b) const {
    return mbCompareNoCase(a.c_str(), b.c_str()) < 0;
}

void MultRespCollector::Reload(const QORA_DataSource& source) {
    QORA_VariableSetList sets = LoadVariableSets(source, QORA_SetFamily::kMultipleResponse);
    std::set<std::string, NoCaseLess> names;
    for (const QORA_VariableSet& set : sets) names.insert(set.GetName());
    fSets = std::move(sets);
    fNames = std::move(names);
    fChanged = false;
}

const QORA_VariableSet& MultRespCollector::At(int k) const {
    QORA_ASSERT(0 <= k && k < Count());
    return fSets[size_t(k)];
}

bool MultRespCollector::Has(const std::string& name) const { return fNames.count(name) > 0; }

void MultRespCollector::Add(QORA_VariableSet set) {
    ReserveMore(fSets, 1);
    fNames.insert(set.GetName());
    fSets.push_back(std::move(set));
    fChanged = true;
}

void MultRespCollector::Flush(QORA_DataSource& source) {
    if (!fChanged) return;
    source.SetExtensionContent(kMultRespExtension, 1, 0, nullptr);
    source.SetExtensionContent(kExtendedMultRespExtension, 1, 0, nullptr);
    StoreVariableSets(source, fSets);
    fChanged = false;
}
