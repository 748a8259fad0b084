// The multiple response sets of one open file, as the calls see them: parsed
// from the data source's records, added to by callers, and written back into
// the records when the dictionary is committed.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "variableset.h"

class QORA_DataSource;

class MultRespCollector {
  public:
    // Reads the records again; sets added since the last flush are dropped.
    void Reload(const QORA_DataSource& source);
    int Count() const { return int(fStored.starts.size() + fAdded.size()); }
    // Precondition 0 <= k < Count().
    QORA_VariableSet At(int k) const;
    // Whether a set of that name exists (case ignored).
    bool Has(const std::string& name) const;
    void Add(QORA_VariableSet set);
    // When sets were added: the records are replaced by all the sets.
    void Flush(QORA_DataSource& source);

  private:
    // Ordered as Has compares, so that a look-up needs no walk over the sets.
    struct NoCaseLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    // A file may hold millions of sets: those read are kept as their lines
    // and parsed when asked for, and found by name through the hashes of
    // their names, sorted, each with the set's position.
    QORA_SetLines fStored;
    std::vector<std::pair<uint32_t, uint32_t>> fStoredNames;
    QORA_VariableSetList fAdded;
    std::set<std::string, NoCaseLess> fAddedNames;
    bool fChanged = false;
};
