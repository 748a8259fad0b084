// The dictionary without cases. Formats as a file or a caller gives them,
// judged against the variable's type and repaired only when asked; numeric
// missing values bit for bit; value labels whose string keys read as NaN. The
// case layout and the split after variables are deleted (the very long string
// records delete segments anywhere). The lines of the multiple response and
// variable sets records: forms written and read back, malformed lines, records
// merged, sets losing absent names. The text form of attributes as the records
// hold it: read, written, malformed and mangled, and multibyte names.
#include <cmath>
#include <optional>
#include <random>
#include <string_view>
#include <tuple>

#include "Attributes.h"
#include "api_handles.h"
#include "dictionary_source.h"
#include "dserror.h"
#include "namerules.h"
#include "valuelabelmap.h"
#include "variable.h"

using namespace std::string_literals;

namespace {

using Set = QORA_VariableSet;

std::string Parsed(std::string_view line) {
    const auto set = Set::Parse(line);
    return set ? Describe(*set) : "nothing";
}

// The pruning that tidying the stored sets must match, on whole sets: members
// that name no variable (on their first bytes) go, then sets left empty.
// Returns whether anything went.
bool PruneVariableSets(QORA_VariableSetList& sets, const QORA_DataSource& source) {
    const VariableFinder variables(source);
    QORA_VariableSetList kept;
    bool removed = false;
    for (const Set& set : sets) {
        Set pruned(set.GetCategory());
        pruned.SetFlags(set.GetFlags());
        pruned.SetName(set.GetName());
        pruned.SetLabel(set.GetLabel());
        pruned.SetValue(set.GetValue());
        for (const std::string& name : set.GetVariables()) {
            const std::string cut = mbPrefix(name, kMaxNameBytes);
            if (variables.Find(cut.data(), cut.size()) >= 0) pruned.AddVariable(name);
        }
        removed |= pruned.GetVariables().size() != set.GetVariables().size();
        if (!pruned.GetVariables().empty()) kept.push_back(std::move(pruned));
    }
    removed |= kept.size() != sets.size();
    sets = std::move(kept);
    return removed;
}

bool Parse(Attributes& target, const std::string& text, size_t* pos = nullptr) {
    return target.FromText(text.data(), text.size(), pos);
}

}  // namespace

TEST(DataSourceTest, DeletesKeepTheLayoutExact) {
    DictionaryOnly ds;
    int index = -1;
    for (int type : {0, 12, 0, 30, 9, 0}) ds.NewVariable(type, &index);
    const int split[] = {4, 5};
    ds.SetSplitVars(2, split, true);
    // The front, the last two (the split goes), all but the first, the only one left.
    const std::tuple<int, int, uint32_t> deletes[] = {{0, 0, 2}, {3, 4, 0}, {1, 2, 0}, {0, 0, 0}};
    for (auto [first, last, splitCount] : deletes) {
        SCOPED_TRACE(first);
        ds.DeleteVariables(first, last);
        // The layout must equal the one recomputed from the variables' widths.
        const CaseLayout& layout = ds.Layout();
        int32_t offset = 0;
        for (int i = 0; i < ds.ColumnCount(); ++i) {
            EXPECT_EQ(layout.Offset(i), offset) << "variable " << i;
            offset += ds.GetVariable(i).ValueUnits();
        }
        EXPECT_EQ(layout.Total(), offset);
        const int n = ds.ColumnCount();
        EXPECT_EQ(layout.LastSize(), n ? ds.GetVariable(n - 1).ValueUnits() : 0);
        EXPECT_EQ(ds.SplitVarCount(), splitCount);
        EXPECT_EQ(ds.IsSplitSorted(), splitCount > 0);
    }
    EXPECT_EQ(ds.ColumnCount(), 0);
}

TEST(VariableSetLine, LinesGiveTheirFieldsOrNothing) {
    const char* lines[] = {
        // clang-format off
        "$a C 1 L x", "plain set without equals",  // no "="
        "$a=X 1 L x", "$a=", "$a=C1 L x",          // an unknown type, none, no blank after it
        "$a=E", "$a=E 1",                          // no blank after E, flag digits never end
        "$a=D0  0  x", "$a=D-1 1 0  x",            // a zero or signed value length
        "$a=D9 1 0  x", "$a=C 99 L x",             // a value or label longer than the line
        "$a=C 99999999999999999999999999 L x",     // a length beyond any integer
        "$a=C x L y", "$a=C  L y",                 // a length not a number, or empty
        "$a=C 1 Lx", "$a=C 1 L",                   // no blank, or nothing, after the label
        "$a=D1 1", "$a=D1 1x0  v",                 // nothing, or no blank, after the value
        // clang-format on
    };
    for (const char* line : lines) EXPECT_EQ(Parsed(line), "nothing") << line;
    // Flags, a left-out label that reads back empty, blanks and "=" in counted texts.
    const std::pair<const char*, const char*> good[] = {
        {"$d=E 11 1 1 0  tea\n", "2|$d|1||3|tea "},
        {"$d=D1 1 0  tea\n", "2|$d|1||0|tea "},
        {"$x=D10 yes please 8 a = b  c v1 v2\n", "2|$x|yes please|a = b  c|0|v1 v2 "}};
    for (auto [line, fields] : good) EXPECT_EQ(Parsed(line), fields) << line;
    // The length claims bytes that lie beyond the view's end in memory.
    const std::string memory = "$a=C 5 L xyz tail";
    EXPECT_EQ(Parsed(std::string_view(memory).substr(0, 10)), "nothing");
}

// Tidying the stored records a line at a time gives the records that loading
// the sets whole, pruning them and storing them again gives: random lines
// of every kind, malformed ones, repeated set names and members repeated in
// other cases.
TEST(VariableSetTidy, AsTheWholeSetsWouldBe) {
    std::mt19937 random(26);
    // Members are matched on their first 64 bytes.
    const std::string longName(64, 'L'), longMember = std::string(64, 'l') + "tail";
    const auto pick = [&](std::initializer_list<const char*> choices) {
        return std::string(choices.begin()[random() % choices.size()]);
    };
    for (int round = 0; round < 300; ++round) {
        DictionaryOnly source;
        for (const char* name : {"a", "B", "c1", longName.c_str()}) source.Add(0, name);
        for (int32_t type :
             {kVariableSetExtension, kMultRespExtension, kExtendedMultRespExtension}) {
            std::string text;
            for (int line = int(random() % 4); line > 0; --line) {
                text += pick({"$s", "S", "t", "$T", "x"}) +
                        pick({"= ", "=C 1 L ", "=D1 1 0  ", "=E 11 2 10 0  ", "=C 9 ", "=Q "});
                for (int member = int(random() % 4); member > 0; --member)
                    text += pick({"a", "A", "b", "C1", "gone", "", longMember.c_str()}) +
                            pick({" ", "  "});
                text += pick({"\n", "\r\n"});
            }
            if (!text.empty())
                source.SetExtensionContent(type, 1, int32_t(text.size()), text.data());
        }
        for (const auto family :
             {QORA_SetFamily::kVariableSets, QORA_SetFamily::kMultipleResponse}) {
            for (const bool rewrite : {false, true}) {
                DictionaryOnly tidied(source), whole(source);
                TidyStoredSets(tidied, family, rewrite);
                QORA_VariableSetList sets = LoadVariableSets(whole, family);
                if (PruneVariableSets(sets, whole))
                    ReplaceVariableSets(whole, family, sets);
                else if (rewrite)
                    StoreVariableSets(whole, family, sets);
                for (int32_t type :
                     {kVariableSetExtension, kMultRespExtension, kExtendedMultRespExtension}) {
                    EXPECT_EQ(tidied.GetExtension(type).Impl()->Content(),
                              whole.GetExtension(type).Impl()->Content())
                        << round << " " << type;
                    // The other family's records are left as they were.
                    if ((type == kVariableSetExtension) !=
                        (family == QORA_SetFamily::kVariableSets)) {
                        EXPECT_EQ(tidied.GetExtension(type).Impl()->Content(),
                                  source.GetExtension(type).Impl()->Content())
                            << round << " " << type;
                    }
                }
            }
        }
    }
}

// A variable keeps the key its name had when set, whether or not the key is
// the name in ASCII upper case, and a changed copy leaves the original's
// name, key and missing values alone.
TEST(VariableTest, KeysAndMissingValuesFollowTheirOwnCopy) {
    fixture::Utf8Mode utf8;
    // A name as long as a key is its own key in upper case, and no longer.
    std::vector<std::string> names = {"", "v1", "ABC", "caf\xc3\xa9", "\xc3\xa9t\xc3\xa9_x"};
    names.insert(names.end(), {std::string(kKeySize, 'q'), std::string(200, 'q')});
    const std::string other = "Other\xc3\xa9";
    const double one = 1, two = 2;
    for (const std::string& name : names) {
        QORA_Variable var(0);
        var.SetName(name.data(), name.size());
        var.SetMissingNumbers(&one, nullptr, nullptr);
        QORA_Variable copy = var;
        copy.SetName(other.data(), other.size());
        copy.SetMissingNumbers(&two, &one, nullptr);
        EXPECT_EQ(var.GetKey(), MakeLookupKey(name.data(), name.size())) << name;
        EXPECT_EQ(copy.GetKey(), MakeLookupKey(other.data(), other.size()));
        copy.SetName(name.data(), name.size());
        EXPECT_EQ(copy.GetKey(), var.GetKey()) << name;
        double v[3] = {};
        EXPECT_EQ(var.GetMissingValues(&v[0], &v[1], &v[2]), 1);
        EXPECT_EQ(v[0], 1.0);
        EXPECT_EQ(v[1], 0.0);
        EXPECT_EQ(copy.GetMissingValues(&v[0], &v[1], &v[2]), 2);
        EXPECT_EQ(v[0], 2.0);
    }
}

// Retyping to the type a variable has keeps the formats it was given; a
// new type takes the formats that suit it.
TEST(VariableTest, RetypingKeepsTheFormatsOnlyOfTheSameType) {
    QORA_Variable var(0);
    var.SetPrintFormat({5, 10, 3});
    var.SetType(0);
    EXPECT_EQ(var.GetPrintFormat(), (QORA_Format{5, 10, 3}));
    var.SetType(8);
    EXPECT_EQ(var.GetPrintFormat(), DefaultFormat(8));
}

TEST(VLMapTest, KeysThatReadAsNaNStayFindable) {
    // String chunks whose top bytes are FF read as NaNs; every key must still
    // be found and none stored twice.
    QORA_VLMap map(8);
    const char* texts[] = {"\xff\xff\xff\xff\xff\xff\xff\xff", "a\xff\xff\xff\xff\xff\xff\xff",
                           "abc\0\0\0\0\0", "\x01\x02\x03\x04\x05\x06\xf8\xff", "zzz\0\0\0\0\0"};
    for (int round = 0; round < 2; ++round)
        for (const char* t : texts) map.Insert(std::string(t, 8).data(), t);
    EXPECT_EQ(map.Count(), 5);
    for (const char* t : texts)
        EXPECT_EQ(map.Lookup(std::string(t, 8).data()), std::optional<std::string_view>(t));
    map.Insert(std::nan(""), "nan");
    EXPECT_EQ(*map.Lookup(std::nan("")), "nan");
    // The two zeros are two keys, whichever comes first.
    QORA_VLMap zeros(0);
    for (double zero : {0.0, -0.0, 0.0}) zeros.Insert(zero, std::signbit(zero) ? "-" : "+");
    EXPECT_EQ(zeros.Count(), 2);
    EXPECT_EQ(std::string(*zeros.Lookup(-0.0)) + std::string(*zeros.Lookup(0.0)), "-+");
}

// Adding pairs at once is adding them one by one, looked up on the way or
// not: a repeated key keeps its last label, with few pairs and with many,
// and a copy that shared the map keeps what it had. The labels' lengths
// cross what a pair holds in itself, both ways.
TEST(VLMapTest, InsertAllIsInsertOneByOne) {
    for (int count : {3, 16, 17, 40}) {
        QORA_VLMap all(8), single(8);
        all.Insert("before", -1, "b");
        single.Insert("before", -1, "b");
        const QORA_VLMap copy = all;
        std::vector<QORA_VLMapImpl::Pair> pairs;
        for (int i = 0; i < count; ++i) {
            const std::string key = all.KeyFromText(std::to_string(i * 7 % 11).c_str(), -1);
            const std::string label =
                "l" + std::to_string(i) + std::string(size_t(i * 7 % 20), '.');
            pairs.emplace_back(key, label);
            single.Insert(key.data(), label);
            if (i % 5 == 0) {
                EXPECT_EQ(*single.Lookup(key.data()), label) << i;
            }
        }
        all.InsertAll(pairs);
        EXPECT_TRUE(all == single) << count;
        EXPECT_EQ(copy.Count(), 1) << count;
    }
}

TEST(AttributesTest, TextFormBytesAndRoundTrip) {
    Attributes a;
    a.Set("Size", {"1", "2"});
    a.Set("Empty", {});
    a.Set("Note", {"line\nbreak", ""});
    const std::string text = a.ToText();
    EXPECT_EQ(text, "Size('1'\n'2'\n)Note('linebreak'\n''\n)");
    Attributes b;
    size_t pos = 99;
    ASSERT_TRUE(Parse(b, text, &pos));
    EXPECT_EQ(pos, text.size());
    EXPECT_EQ(b.ToText(), text);
    EXPECT_TRUE(b.FromText(nullptr, 5));
    EXPECT_EQ(b.Size(), 0);
}

// Entries made when first asked for read as those made at once (a repeated
// name has them made at once), in copies taken before either, which keep
// their entries when the original changes.
TEST(AttributesTest, EntriesMadeLaterReadAsMadeAtOnce) {
    const std::pair<const char*, const char*> cases[] = {
        {"a('1'\n'2'\n)B('3'\n)", "a('1'\n'2'\n)B('3'\n)"},
        {"a('1'\n)b('3'\n)A('2'\n)", "A('2'\n)b('3'\n)"}};
    for (const auto& [text, entries] : cases) {
        SCOPED_TRACE(text);
        Attributes parsed;
        ASSERT_TRUE(Parse(parsed, text));
        Attributes copy(parsed), assigned;
        assigned = parsed;
        EXPECT_EQ(copy.ChangeCount(), parsed.ChangeCount() + 1);
        parsed.Set("b", {"changed"});
        EXPECT_EQ(parsed.ValuesOf("B")[0], "changed");
        for (const Attributes* a : {&copy, &assigned}) {
            EXPECT_EQ(a->Size(), 2);
            EXPECT_EQ(a->IndexOf("B"), 1);
            EXPECT_EQ(a->ToText(), entries);
        }
    }
}

// A text read into a set that holds kept('v'): where the parse stopped and the
// set after it, replaced whole, or unchanged when the text is malformed.
TEST(AttributesTest, ReadingReplacesTheSetOrLeavesItUnchanged) {
    const std::string kept = "kept('v'\n)";
    const std::tuple<std::string, size_t, std::string> cases[] = {
        // clang-format off
        {"a('1'\n)/b('2'\n)", 7, "a('1'\n)"},  // "/" ends the text
        {"a('x\0y'\n)"s, 9, "a('x\0y'\n)"s},
        // Names failing the rules are dropped.
        {"dot.('1'\n)under_('2'\n)9x('3'\n)$Own('4'\n)ok('5'\n)none()", 54,
         "$Own('4'\n)ok('5'\n)"},
        // No closing quote before the newline; no newline; the newline or "(" is the last byte.
        {"a('1\n)", 2, kept}, {"a('1'", 2, kept}, {"a('1'\n", 2, kept}, {"a(", 0, kept},
        // An empty name; no "("; no opening quote; a newline right after it.
        {"('1'\n)", 0, kept}, {"abc", 0, kept}, {"a(x'\n)", 2, kept}, {"a('\n)", 2, kept},
        {"a('1'\n'2'\n", 6, kept}, {"a('1'\n)b", 7, kept},  // no ")"; a name without "("
        // clang-format on
    };
    for (const auto& [text, where, after] : cases) {
        SCOPED_TRACE(text);
        Attributes target;
        target.Set("kept", {"v"});
        size_t pos = 999;
        EXPECT_EQ(Parse(target, text, &pos), after != kept);
        EXPECT_EQ(pos, where);
        EXPECT_EQ(target.ToText(), after);
    }
}

TEST(AttributesTest, MangledTextNeverReadsOutside) {
    // Every prefix and random byte changes of a valid text: the parse either
    // succeeds or fails, within the bytes it was given (checked under ASan).
    Attributes source;
    source.Set("First", {"one", "two"});
    source.Set("$Sys", {"x"});
    const std::string good = source.ToText();
    std::mt19937 rng(7);
    const char alphabet[] = "()'\n/$a.";
    for (size_t round = 0; round < good.size() + 500; ++round) {
        std::string text = good.substr(0, std::min(round, good.size()));
        if (round > good.size())
            for (int k = 0; k < 3; ++k)
                text[rng() % text.size()] = alphabet[rng() % (sizeof alphabet - 1)];
        std::vector<char> bytes(text.begin(), text.end());  // exact size for ASan
        Attributes a;
        size_t pos = 0;
        a.FromText(bytes.data(), bytes.size(), &pos);
        EXPECT_LE(pos, bytes.size());
    }
}

// Small sets are searched in order, large ones through an index: both find
// a name ignoring case (beyond ASCII too), keep a namesake in the first one's
// place, set a value by position in place and find every name after a removal.
// Multibyte names are checked whole.
TEST(AttributesTest, SmallAndLargeSetsFindMultibyteNamesAlike) {
    fixture::Utf8Mode utf8;
    auto lower = [](int i) { return "n" + std::to_string(i) + "\xc3\xa9"; };
    auto upper = [](int i) { return "N" + std::to_string(i) + "\xc3\x89"; };
    for (int n : {3, 40}) {
        SCOPED_TRACE(n);
        Attributes a;
        for (int i = 0; i < n; ++i) a.Set(lower(i), {"v"});
        a.Set(upper(1), {"w"});
        a.SetValueAt(upper(2), 2, "z");
        a.SetValueAt("new", 1, "x");
        ASSERT_EQ(a.Size(), n + 1);
        EXPECT_EQ(a.NameAt(1), upper(1));
        EXPECT_EQ(a.ValuesAt(2), (Attributes::Values{"v", "", "z"}));
        EXPECT_EQ(a.ValuesOf("NEW"), (Attributes::Values{"", "x"}));
        Attributes b;
        ASSERT_TRUE(Parse(b, a.ToText() + lower(1) + "('q'\n)"));
        EXPECT_EQ(b.IndexOf(upper(1)), 1);
        EXPECT_EQ(b.ValuesAt(1), Attributes::Values{"q"});
        EXPECT_TRUE(a.Remove(upper(0)));
        for (int i = 1; i < n; ++i) EXPECT_EQ(a.IndexOf(lower(i)), i - 1);
        EXPECT_EQ(a.IndexOf(lower(0)), -1);
    }
    // A name with a character cut short or a stray trail byte is refused, and
    // dropped when read.
    auto check = [](const std::string& s) { return Attributes::CheckName(s.data(), s.size()); };
    EXPECT_EQ(check("\xc3\xa9t\xc3\xa9"), 0);
    EXPECT_EQ(check("a\xc3"), 4);
    EXPECT_EQ(check("a\xa9"), 4);
    Attributes a;
    EXPECT_TRUE(Parse(a, "\xc3\xa9t\xc3\xa9('1'\n)a\xc3('2'\n)"));
    EXPECT_EQ(a.ToText(), "\xc3\xa9t\xc3\xa9('1'\n)");
}
