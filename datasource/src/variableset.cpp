#include "variableset.h"

#include <algorithm>
#include <climits>
#include <unordered_set>

#include "datasrc.h"
#include "dserror.h"
#include "namerules.h"
#include "qoramb.h"

namespace {

// Walks one line. Every step checks the bytes that are really there, so a
// damaged line fails a step instead of driving a read past its end.
class LineReader {
  public:
    explicit LineReader(std::string_view line) : fRest(line) {}

    std::string_view Rest() const { return fRest; }

    // The next byte, consumed; 0 at the end.
    char Next() {
        if (fRest.empty()) return 0;
        const char c = fRest[0];
        fRest.remove_prefix(1);
        return c;
    }
    bool Take(char c) { return !fRest.empty() && fRest[0] == c && Next() == c; }

    // The text before the next c; c is consumed too.
    std::optional<std::string_view> UpTo(char c) {
        const size_t at = fRest.find(c);
        if (at == std::string_view::npos) return std::nullopt;
        const std::string_view text = fRest.substr(0, at);
        fRest.remove_prefix(at + 1);
        return text;
    }

    // A decimal byte count ended by a blank, then that many bytes.
    std::optional<std::string_view> Counted(bool allowEmpty) {
        const std::optional<std::string_view> digits = UpTo(' ');
        if (!digits || digits->empty()) return std::nullopt;
        size_t length = 0;
        for (const char c : *digits) {
            if (c < '0' || c > '9') return std::nullopt;
            length = length * 10 + static_cast<size_t>(c - '0');
            if (length > fRest.size()) return std::nullopt;
        }
        if (length == 0 && !allowEmpty) return std::nullopt;
        const std::string_view text = fRest.substr(0, length);
        fRest.remove_prefix(length);
        return text;
    }

  private:
    std::string_view fRest;
};

// The part of a multiple response line between "=" and the variable list.
bool ParseMultResp(LineReader& in, QORA_VariableSet& set) {
    const char type = in.Next();
    if (type == 'C') {
        set.SetCategory(QORA_VariableSet::kMultipleCategory);
        if (!in.Take(' ')) return false;
    } else if (type == 'D' || type == 'E') {
        set.SetCategory(QORA_VariableSet::kMultipleDichotomy);
        if (type == 'E') {
            if (!in.Take(' ')) return false;
            const std::optional<std::string_view> digits = in.UpTo(' ');
            if (!digits) return false;
            uint32_t flags = 0;
            for (size_t i = 0; i < 2 && i < digits->size(); ++i)
                if ((*digits)[i] != '0') flags |= 1u << i;
            set.SetFlags(flags);
        }
        const std::optional<std::string_view> value = in.Counted(false);
        if (!value || !in.Take(' ')) return false;
        set.SetValue(std::string(*value));
    } else {
        return false;
    }
    const std::optional<std::string_view> label = in.Counted(true);
    if (!label || !in.Take(' ')) return false;
    set.SetLabel(std::string(*label));
    return true;
}

void AppendCounted(std::string& text, std::string_view bytes) {
    text += std::to_string(bytes.size());
    text += ' ';
    text += bytes;
}

bool SameName(std::string_view a, std::string_view b) {
    return mbEqualNoCase(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                         nullptr) == 1;
}

// A name in upper case, whole, into key: names with equal keys differ at
// most in case.
void WriteNameKey(std::string_view name, std::string& key) {
    key.assign(name.size(), '\0');
    const int n = mbToUpper(name.data(), int(name.size()), key.data(), int(key.size()), nullptr);
    key.resize(size_t(std::max(n, 0)));
}

std::string NameKey(std::string_view name) {
    std::string key;
    WriteNameKey(name, key);
    return key;
}

// Each piece of a variable list between blanks, empty pieces skipped.
template <class Visit>
void ForEachPiece(std::string_view list, Visit visit) {
    while (!list.empty()) {
        const size_t blank = std::min(list.find(' '), list.size());
        if (blank > 0) visit(list.substr(0, blank));
        list.remove_prefix(std::min(blank + 1, list.size()));
    }
}

// The members of variable lists, each without the names whose key an earlier
// member of its list has. The hashes of the keys are compared first, and only
// members whose hash repeats are held as keys: a list of a million members
// costs a hash for each, not a string and a node. Kept from list to list, so
// that the lists of many small sets reuse its room.
class MemberFilter {
  public:
    template <class Visit>
    void ForEachNew(std::string_view list, Visit visit) {
        size_t count = 0;
        ForEachPiece(list, [&](std::string_view) { ++count; });
        fRepeated.clear();
        if (count > 1) {
            fRepeated.reserve(count);
            ForEachPiece(list, [&](std::string_view member) { fRepeated.push_back(Hash(member)); });
            std::sort(fRepeated.begin(), fRepeated.end());
            auto kept = fRepeated.begin();
            for (auto at = fRepeated.begin(); at + 1 < fRepeated.end(); ++at)
                if (at[0] == at[1] && (kept == fRepeated.begin() || kept[-1] != at[0]))
                    *kept++ = at[0];
            fRepeated.erase(kept, fRepeated.end());
        }
        std::unordered_set<std::string> seen;  // the keys of members whose hash repeats
        ForEachPiece(list, [&](std::string_view member) {
            if (!fRepeated.empty() &&
                std::binary_search(fRepeated.begin(), fRepeated.end(), Hash(member)) &&
                !seen.insert(fKey).second)
                return;
            visit(member);
        });
        // A list of a million members leaves no room for a million behind.
        if (fRepeated.capacity() > kKeptRoom) fRepeated = {};
    }

  private:
    enum : size_t { kKeptRoom = 1024 };
    // The hash of the member's key, which stays in fKey.
    size_t Hash(std::string_view member) {
        WriteNameKey(member, fKey);
        return std::hash<std::string>()(fKey);
    }

    std::string fKey;
    std::vector<size_t> fRepeated;  // the hashes of all members, then those that repeat
};

// Member names are matched against variables on their first bytes only.
bool NamesVariable(const VariableFinder& variables, const std::string& name) {
    const std::string cut = mbPrefix(name, kMaxNameBytes);
    return variables.Find(cut.data(), cut.size()) >= 0;
}

// The record types of a family, in the order they are read.
std::vector<int32_t> FamilyTypes(QORA_SetFamily family) {
    if (family == QORA_SetFamily::kMultipleResponse)
        return {kMultRespExtension, kExtendedMultRespExtension};
    return {kVariableSetExtension};
}

// Each line of the family's records that may hold a set, in order.
template <class Visit>
void ForEachStoredLine(const QORA_DataSource& source, QORA_SetFamily family, Visit visit) {
    const bool multResp = family == QORA_SetFamily::kMultipleResponse;
    for (const int32_t type : FamilyTypes(family)) {
        if (!source.HasExtension(type)) continue;
        const QORA_Extension record = source.GetExtension(type);
        const std::string_view content = record.Impl()->Content();
        size_t start = 0;
        while (start < content.size()) {
            size_t end = content.find('\n', start);
            if (end == std::string_view::npos) end = content.size();
            const std::string_view line = content.substr(start, end - start);
            start = end + 1;
            if (line.size() <= 1) continue;
            // Some writers leave the "$" off multiple response set names.
            if (multResp && line[0] != '$')
                visit(std::string_view("$" + std::string(line)));
            else
                visit(line);
        }
    }
}

// The set of a line but its variables, into set, and the text of its
// variable list; nothing when the line breaks the grammar.
std::optional<std::string_view> ParseHead(std::string_view line, QORA_VariableSet& set) {
    line = line.substr(0, line.find_first_of("\r\n"));
    LineReader in(line);
    const std::optional<std::string_view> name = in.UpTo('=');
    if (!name) return std::nullopt;
    set.SetName(std::string(*name));
    if (!name->empty() && (*name)[0] == '$' && !ParseMultResp(in, set)) return std::nullopt;
    return in.Rest();
}

// The line of a set up to its variable list.
void AppendHead(const QORA_VariableSet& set, std::string& text) {
    const QORA_VariableSet::Category category = set.GetCategory();
    const bool multResp = category == QORA_VariableSet::kMultipleCategory ||
                          category == QORA_VariableSet::kMultipleDichotomy;
    QORA_ASSERT(category == QORA_VariableSet::kVariableSet || multResp);
    if (multResp) QORA_ASSERT(!set.GetName().empty() && set.GetName()[0] == '$');
    text += set.GetName();
    if (category == QORA_VariableSet::kVariableSet) {
        text += "= ";
    } else if (category == QORA_VariableSet::kMultipleCategory) {
        text += "=C ";
        AppendCounted(text, set.GetLabel());
        text += ' ';
    } else {
        const bool leftOut = set.IsLabelLeftOut();
        text += set.IsExtended() ? (leftOut ? "=E 11 " : "=E 1 ") : "=D";
        QORA_ASSERT(set.GetValue().size() > 0);
        AppendCounted(text, set.GetValue());
        text += ' ';
        AppendCounted(text, leftOut ? std::string_view() : std::string_view(set.GetLabel()));
        text += ' ';
    }
}

// The bytes of the family's records and a bound on the number of their lines.
std::pair<size_t, size_t> StoredSize(const QORA_DataSource& source, QORA_SetFamily family) {
    size_t bytes = 0, lines = 0;
    for (const int32_t type : FamilyTypes(family)) {
        if (!source.HasExtension(type)) continue;
        const std::string_view content = source.GetExtension(type).Impl()->Content();
        bytes += content.size() + 1;
        lines += size_t(std::count(content.begin(), content.end(), '\n')) + 1;
    }
    return {bytes, lines};
}

// Which of the three texts a set of the family is stored in: variable sets,
// extended dichotomy sets, other multiple response sets. A family's sets stay
// in its own records: a line of the variable set record that reads as a
// multiple response set must not take the place of the real ones.
size_t TextIndex(QORA_SetFamily family, const QORA_VariableSet& set) {
    if (family == QORA_SetFamily::kVariableSets ||
        set.GetCategory() == QORA_VariableSet::kVariableSet)
        return 0;
    if (set.GetCategory() == QORA_VariableSet::kMultipleDichotomy && set.IsExtended()) return 1;
    return 2;
}

std::string& TextFor(QORA_SetFamily family, const QORA_VariableSet& set, std::string texts[3]) {
    return texts[TextIndex(family, set)];
}

// The text goes into the record whole, without a copy.
void StoreText(QORA_DataSource& source, int32_t type, std::string& text) {
    if (text.empty()) return;
    QORA_ASSERT(text.size() <= static_cast<size_t>(INT32_MAX));
    source.SetExtension(type, QORA_Extension(new QORA_ExtensionImpl(type, 1, std::move(text))));
}

}  // namespace

std::optional<QORA_VariableSet> QORA_VariableSet::Parse(std::string_view line) {
    QORA_VariableSet set;
    const std::optional<std::string_view> members = ParseHead(line, set);
    if (!members) return std::nullopt;
    MemberFilter().ForEachNew(
        *members, [&](std::string_view member) { set.fVariables.emplace_back(member); });
    return set;
}

void QORA_VariableSet::AppendLine(std::string& text) const {
    AppendHead(*this, text);
    for (size_t k = 0; k < fVariables.size(); ++k) {
        if (k > 0) text += ' ';
        text += fVariables[k];
    }
    text += '\n';
}

std::string QORA_VariableSet::GetName(int caseCode) const {
    QORA_ASSERT(caseCode == kLowerCase || caseCode == kUpperCase || caseCode == kAsStored);
    std::string name = fName;
    if (caseCode == kLowerCase) mbToLowerInPlace(name.data());
    if (caseCode == kUpperCase) mbToUpperInPlace(name.data());
    return name;
}

bool QORA_VariableSet::HasVariable(std::string_view name) const {
    for (const std::string& member : fVariables)
        if (SameName(member, name)) return true;
    return false;
}

void QORA_VariableSet::AddVariable(std::string_view name) {
    if (!HasVariable(name)) fVariables.emplace_back(name);
}

void QORA_VariableSet::SetVariable(size_t k, std::string name) {
    QORA_ASSERT(k < fVariables.size());
    fVariables[k] = std::move(name);
}

QORA_SetLines LoadSetLines(const QORA_DataSource& source, QORA_SetFamily family) {
    QORA_SetLines lines;
    // Lines naming the same set have equal hashes of their name keys: only
    // those are compared, so no key is held beside its line.
    std::vector<std::pair<uint32_t, uint32_t>> hashes;
    // Room for every line at once: growing by doubling would need twice that.
    const auto [bytes, count] = StoredSize(source, family);
    lines.text.reserve(bytes);
    lines.starts.reserve(count);
    hashes.reserve(count);
    ForEachStoredLine(source, family, [&](std::string_view line) {
        QORA_VariableSet set;
        if (!ParseHead(line, set)) return;
        hashes.emplace_back(uint32_t(std::hash<std::string>()(NameKey(set.GetName()))),
                            uint32_t(hashes.size()));
        lines.starts.push_back(lines.text.size());
        lines.text += line;
        lines.text += '\n';
    });
    std::sort(hashes.begin(), hashes.end());
    const auto keyOf = [&](size_t k) {
        const std::string_view line = lines.Line(k);
        return NameKey(line.substr(0, line.find('=')));
    };
    // Within a run of equal hashes, in line order: the first line of each
    // name takes the last line of that name, and the others go.
    const size_t kGone = SIZE_MAX;
    bool merged = false;
    for (size_t run = 0; run < hashes.size();) {
        size_t end = run + 1;
        while (end < hashes.size() && hashes[end].first == hashes[run].first) ++end;
        std::vector<std::pair<std::string, size_t>> firsts;
        for (size_t i = run; end - run > 1 && i < end; ++i) {
            const size_t k = hashes[i].second;
            std::string key = keyOf(k);
            const auto first = std::find_if(firsts.begin(), firsts.end(),
                                            [&](const auto& seen) { return seen.first == key; });
            if (first == firsts.end()) {
                firsts.emplace_back(std::move(key), k);
            } else {
                lines.starts[first->second] = lines.starts[k];
                lines.starts[k] = kGone;
                merged = true;
            }
        }
        run = end;
    }
    if (merged) {
        auto& starts = lines.starts;
        starts.erase(std::remove(starts.begin(), starts.end(), kGone), starts.end());
    }
    return lines;
}

QORA_VariableSetList LoadVariableSets(const QORA_DataSource& source, QORA_SetFamily family) {
    const QORA_SetLines lines = LoadSetLines(source, family);
    QORA_VariableSetList sets;
    sets.reserve(lines.starts.size());
    for (size_t k = 0; k < lines.starts.size(); ++k)
        sets.push_back(*QORA_VariableSet::Parse(lines.Line(k)));
    return sets;
}

namespace {

void StoreTexts(QORA_DataSource& source, std::string texts[3]) {
    StoreText(source, kMultRespExtension, texts[2]);
    StoreText(source, kVariableSetExtension, texts[0]);
    StoreText(source, kExtendedMultRespExtension, texts[1]);
}

}  // namespace

void StoreVariableSets(QORA_DataSource& source, QORA_SetFamily family, size_t count,
                       const std::function<QORA_VariableSet(size_t)>& at) {
    std::string texts[3];
    for (size_t k = 0; k < count; ++k) {
        const QORA_VariableSet set = at(k);
        set.AppendLine(TextFor(family, set, texts));
    }
    StoreTexts(source, texts);
}

void StoreVariableSets(QORA_DataSource& source, QORA_SetFamily family,
                       const QORA_VariableSetList& sets) {
    StoreVariableSets(source, family, sets.size(), [&](size_t k) { return sets[k]; });
}

namespace {

// What the lines of a family come to, read once before any is written again.
struct SetSurvey {
    size_t room[3] = {};        // the most bytes their sets take again, by text
    bool prune = false;         // some set loses members or has none
    std::vector<size_t> names;  // the hashes of the sets' name keys
};

// forEachLine hands out lines as ForEachStoredLine does.
template <class ForEachLine>
SetSurvey SurveySets(QORA_SetFamily family, ForEachLine forEachLine,
                     const VariableFinder& variables) {
    SetSurvey survey;
    MemberFilter filter;
    forEachLine([&](std::string_view line) {
        QORA_VariableSet set;
        const std::optional<std::string_view> members = ParseHead(line, set);
        if (!members) return;
        survey.names.push_back(std::hash<std::string>()(NameKey(set.GetName())));
        // A written line drops blanks and leading zeros; at most it gains a
        // blank after "=" and its newline.
        survey.room[TextIndex(family, set)] += line.size() + 2;
        bool any = false;
        filter.ForEachNew(*members, [&](std::string_view member) {
            any = true;
            survey.prune = survey.prune || !NamesVariable(variables, std::string(member));
        });
        survey.prune = survey.prune || !any;
    });
    return survey;
}

// The sets of the lines, written again into the texts of their records one
// line at a time, so that no set is ever held whole; when pruning, without
// the members that name no variable, and without the sets left empty.
template <class ForEachLine>
void WriteSets(QORA_SetFamily family, ForEachLine forEachLine, const SetSurvey& survey,
               const VariableFinder& variables, std::string texts[3]) {
    for (size_t k = 0; k < 3; ++k) texts[k].reserve(survey.room[k]);
    MemberFilter filter;
    forEachLine([&](std::string_view line) {
        QORA_VariableSet set;
        const std::optional<std::string_view> members = ParseHead(line, set);
        if (!members) return;
        std::string& text = TextFor(family, set, texts);
        const size_t start = text.size();
        AppendHead(set, text);
        const size_t head = text.size();
        filter.ForEachNew(*members, [&](std::string_view member) {
            if (survey.prune && !NamesVariable(variables, std::string(member))) return;
            if (text.size() > head) text += ' ';
            text += member;
        });
        if (survey.prune && text.size() == head)
            text.resize(start);
        else
            text += '\n';
    });
}

void ClearFamily(QORA_DataSource& source, QORA_SetFamily family) {
    for (const int32_t type : FamilyTypes(family)) source.SetExtensionContent(type, 1, 0, nullptr);
}

}  // namespace

void TidyStoredSets(QORA_DataSource& source, QORA_SetFamily family, bool rewrite) {
    const std::vector<int32_t> types = FamilyTypes(family);
    if (std::none_of(types.begin(), types.end(),
                     [&](int32_t type) { return source.HasExtension(type); }))
        return;
    // While no line repeats a set's name (no two hashes of names are equal),
    // the sets are the lines as they are, and are written from them.
    const VariableFinder variables(source);
    const auto stored = [&](auto visit) { ForEachStoredLine(source, family, visit); };
    SetSurvey survey = SurveySets(family, stored, variables);
    std::sort(survey.names.begin(), survey.names.end());
    const bool repeated =
        std::adjacent_find(survey.names.begin(), survey.names.end()) != survey.names.end();
    survey.names = {};
    std::string texts[3];
    if (!repeated) {
        if (!survey.prune && !rewrite) return;
        WriteSets(family, stored, survey, variables, texts);
    } else {
        const QORA_SetLines lines = LoadSetLines(source, family);
        const auto merged = [&](auto visit) {
            for (size_t k = 0; k < lines.starts.size(); ++k) visit(lines.Line(k));
        };
        survey = SurveySets(family, merged, variables);
        if (!survey.prune && !rewrite) return;
        WriteSets(family, merged, survey, variables, texts);
    }
    if (survey.prune) ClearFamily(source, family);
    StoreTexts(source, texts);
}

void ReplaceVariableSets(QORA_DataSource& source, QORA_SetFamily family,
                         const QORA_VariableSetList& sets) {
    ClearFamily(source, family);
    StoreVariableSets(source, family, sets);
}
