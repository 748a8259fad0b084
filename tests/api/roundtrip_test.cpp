// Random dictionaries and cases, written through the exported calls: the file
// equals, byte for byte, the one the fixture builder lays out for the same
// dataset (the clock's stamp aside), and it reads back exactly through the
// calls; the builder's file in the other byte order reads back the same.
// Every property a define call can set, long mixed-case names and strings of
// every width included, raw and compressed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "api_handles.h"
#include "codepage.h"
#include "qoraio32.h"
#include "sysfile_builder.h"

namespace {

using fixture::OpenHandle;

const char kProduct[] = "@(#) QORA DATA FILE MS Windows Release 16.0 qoraio32.dll";

struct Spec {
    std::string name;
    int type;
    std::string label;
    int level, alignment, columns;
    int missingCount;
    double missing[3];
    std::string missingText;                    // a short string's one missing value
    std::map<std::string, std::string> labels;  // value as text (%.17g for numbers)
};

std::string NumberKey(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), ::toupper);
    return text;
}

class Generator {
  public:
    explicit Generator(unsigned seed) : fRandom(seed) {}
    int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(fRandom); }
    std::string Text(int length, const char* alphabet) {
        std::string text;
        for (int i = 0; i < length; ++i) text += alphabet[Int(0, int(std::strlen(alphabet)) - 1)];
        return text;
    }
    // Never a reserved word (they are shorter than 5 bytes, and the name
    // starts with two letters and a digit). The first eight bytes are letters
    // and digits, unique in upper case: they are the short name.
    std::string Name(std::set<std::string>& prefixes) {
        for (;;) {
            std::string name = Text(2, "AbCdEfGhXyZ") + std::to_string(Int(0, 9)) +
                               Text(Int(0, 5), "abcdefghijKLMNOPQRST0123456789");
            if (name.size() == 8) name += Text(Int(0, 56), "abcdefghijKLMNOPQRST0123456789_");
            if (prefixes.insert(Upper(name.substr(0, 8))).second) return name;
        }
    }
    Spec Variable(std::set<std::string>& prefixes, int widest) {
        static const int kTypes[] = {0, 0, 0, 1, 8, 9, 20, 255, 256, 600, 2000, 32767};
        int type = kTypes[Int(0, 11)];
        while (type > widest) type = kTypes[Int(0, 11)];
        std::string name = Name(prefixes);
        std::string label = Int(0, 1) ? Text(Int(1, 200), "label text ") : "";
        Spec s{name, type, label, Int(1, 3), Int(0, 2), Int(1, 80), 0, {0, 0, 0}, "", {}};
        if (s.type == 0) {
            s.missingCount = Int(-3, 3);
            if (s.missingCount == -1) s.missingCount = 0;
            for (double& v : s.missing) v = Int(-50, 50);
            if (s.missingCount < 0 && s.missing[0] > s.missing[1])
                std::swap(s.missing[0], s.missing[1]);
            for (int i = Int(0, 3); i > 0; --i) s.labels[NumberKey(Int(-5, 5))] = Text(20, "xyz ");
        } else {
            if (s.type <= 8 && Int(0, 2) == 0) s.missingText = Text(Int(1, s.type), "NA");
            // One label: strings are kept in an order of their own.
            if (Int(0, 1))
                s.labels[Text(std::min(s.type, Int(1, 12)), "ABC")] = Text(Int(0, 60), "pq ");
        }
        return s;
    }

  private:
    std::mt19937 fRandom;
};

struct Dataset {
    std::string label;  // the file label
    int weight;         // index of the weight variable, or -1
    std::vector<Spec> specs;
    std::vector<std::vector<std::string>> rows;  // "" is system-missing or blank
};

Dataset Generate(Generator& g, int variables, int rows, int widest) {
    Dataset d;
    d.label = g.Text(g.Int(0, 64), "file label ");
    d.label.erase(d.label.find_last_not_of(' ') + 1);
    std::set<std::string> prefixes;
    for (int i = 0; i < variables; ++i) d.specs.push_back(g.Variable(prefixes, widest));
    // The first numeric variable weighs the cases, most of the time.
    const auto numeric =
        std::find_if(d.specs.begin(), d.specs.end(), [](const Spec& s) { return s.type == 0; });
    d.weight = numeric != d.specs.end() && g.Int(0, 3) ? int(numeric - d.specs.begin()) : -1;
    d.rows.resize(size_t(rows));
    for (auto& row : d.rows) {
        for (const Spec& s : d.specs) {
            // Strings come back blank-padded, so trailing blanks cannot tell.
            std::string text = s.type == 0
                                   ? (g.Int(0, 4) ? NumberKey(g.Int(-1000, 1000) / 8.0) : "")
                                   : g.Text(g.Int(0, std::min(s.type, 3000)), "ab c\xe9");
            text.erase(text.find_last_not_of(' ') + 1);
            row.push_back(text);
        }
    }
    return d;
}

void Define(int h, const Spec& s) {
    const char* n = s.name.c_str();
    ASSERT_EQ(qoraSetVarName(h, n, s.type), QORA_STATUS_OK) << n;
    if (!s.label.empty()) {
        ASSERT_EQ(qoraSetVarLabel(h, n, s.label.c_str()), QORA_STATUS_OK);
    }
    ASSERT_EQ(qoraSetVarMeasureLevel(h, n, s.level), QORA_STATUS_OK);
    ASSERT_EQ(qoraSetVarAlignment(h, n, s.alignment), QORA_STATUS_OK);
    ASSERT_EQ(qoraSetVarColumnWidth(h, n, s.columns), QORA_STATUS_OK);
    if (s.type == 0) {
        ASSERT_EQ(qoraSetVarNMissingValues(h, n, s.missingCount, s.missing[0], s.missing[1],
                                           s.missing[2]),
                  QORA_STATUS_OK);
    }
    if (!s.missingText.empty()) {
        ASSERT_EQ(qoraSetVarCMissingValues(h, n, 1, s.missingText.c_str(), nullptr, nullptr),
                  QORA_STATUS_OK);
    }
    for (const auto& [value, label] : s.labels) {
        const int status = s.type == 0
                               ? qoraSetVarNValueLabel(h, n, std::stod(value), label.c_str())
                               : qoraSetVarCValueLabel(h, n, value.c_str(), label.c_str());
        ASSERT_EQ(status, QORA_STATUS_OK);
    }
}

// The file's encoding name, which follows the interface's, goes to encoding.
// The encoding and the creation date ("04 Dec 26") the calls give are returned.
void WriteThroughCalls(const std::string& path, const Dataset& d, bool compressed,
                       std::string& encoding, std::string& date) {
    OpenHandle h;
    fixture::OpenForWrite(path, h);
    for (const Spec& s : d.specs) Define(h.get(), s);
    // Any nonzero compression code means compressed.
    ASSERT_EQ(qoraSetCompression(h.get(), compressed ? 5 : 0), QORA_STATUS_OK);
    ASSERT_EQ(qoraSetIdString(h.get(), d.label.c_str()), QORA_STATUS_OK);
    if (d.weight >= 0) {
        ASSERT_EQ(qoraSetCaseWeightVar(h.get(), d.specs[size_t(d.weight)].name.c_str()),
                  QORA_STATUS_OK);
    }
    ASSERT_EQ(qoraCommitHeader(h.get()), QORA_STATUS_OK);
    char name[65] = "";
    ASSERT_EQ(qoraGetFileEncoding(h.get(), name), QORA_STATUS_OK);
    encoding = name;
    char time[9];
    ASSERT_EQ(qoraGetTimeStamp(h.get(), name, time), QORA_STATUS_OK);
    date = name;
    std::replace(date.begin(), date.end(), '-', ' ');
    for (const auto& row : d.rows) {
        for (size_t i = 0; i < d.specs.size(); ++i) {
            const double var = double(i + 1);
            const int status =
                d.specs[i].type == 0
                    ? qoraSetValueNumeric(h.get(), var,
                                          row[i].empty() ? qoraSysmisVal() : std::stod(row[i]))
                    : qoraSetValueChar(h.get(), var, row[i].c_str());
            ASSERT_EQ(status, QORA_STATUS_OK);
        }
        ASSERT_EQ(qoraCommitCaseRecord(h.get()), QORA_STATUS_OK);
    }
    ASSERT_EQ(qoraCloseWrite(h.get()), QORA_STATUS_OK);
    h.Forget();
}

// The dataset laid out as the writer lays it out: the variables under their
// short names, then a value label record per labelled number or short
// string, then the information records in the writer's order. The long
// value labels record holds the labels of longer strings.
void Describe(fixture::SysFileBuilder& b, const Dataset& d, const std::string& encoding) {
    b.header().product = kProduct;
    b.header().label = d.label;
    std::vector<std::array<int32_t, 3>> display;
    std::vector<std::pair<std::string, std::string>> names;
    std::vector<std::pair<std::string, int>> veryLong;
    std::vector<fixture::LongValueLabels> longLabels;
    std::vector<std::pair<std::vector<std::pair<fixture::Value, std::string>>, int>> shortLabels;
    for (size_t i = 0; i < d.specs.size(); ++i) {
        const Spec& s = d.specs[i];
        const std::string shortName = Upper(s.name.substr(0, 8));
        fixture::Var& v = s.type == 0 ? b.Numeric(shortName) : b.String(shortName, s.type);
        if (int(i) == d.weight) b.Weight(v);
        names.emplace_back(shortName, s.name);
        if (s.type > 255) veryLong.emplace_back(shortName, s.type);
        if (!s.label.empty()) v.Label(s.label);
        if (s.missingCount > 0) v.Missing({s.missing, s.missing + s.missingCount});
        if (s.missingCount == -2) v.MissingRange(s.missing[0], s.missing[1]);
        if (s.missingCount == -3) v.MissingRange(s.missing[0], s.missing[1], s.missing[2]);
        if (!s.missingText.empty()) v.MissingStrings({s.missingText});
        for (int seg = s.type > 255 ? (s.type + 251) / 252 : 1; seg > 0; --seg)
            display.push_back({s.level, s.columns, s.alignment});
        if (s.labels.empty()) continue;
        std::vector<std::pair<fixture::Value, std::string>> pairs;
        fixture::LongValueLabels wide{s.name, s.type, {}};
        for (const auto& [value, label] : s.labels) {
            pairs.emplace_back(s.type ? fixture::Value(value) : std::stod(value), label);
            if (s.type > 8)
                wide.labels.emplace_back(value + std::string(size_t(s.type) - value.size(), ' '),
                                         label);
        }
        // Labels of numbers go in numeric order.
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& x, const auto& y) {
            return !x.first.IsString() && x.first.Number() < y.first.Number();
        });
        if (s.type <= 8) shortLabels.emplace_back(pairs, v.Slot());
        if (s.type > 8) longLabels.push_back(wide);
    }
    for (const auto& [pairs, slot] : shortLabels) b.ValueLabels(pairs, {slot});
    const long codePage = EncodingNameToCodePage(encoding.c_str());
    b.IntegerInfo({16, 0, 0, 720, 1, 1, 2, codePage != 0 ? int32_t(codePage) : 2});
    b.FloatInfo();
    b.DisplayParams(display);
    b.LongNames(names);
    if (!veryLong.empty()) b.VeryLongStrings(veryLong);
    b.CaseCount64(int64_t(d.rows.size()));
    if (!encoding.empty()) b.Encoding(encoding);
    if (!longLabels.empty()) b.LongValueLabelsRecord(longLabels);
    for (const auto& row : d.rows) {
        std::vector<fixture::Value> values;
        for (size_t i = 0; i < d.specs.size(); ++i) {
            if (d.specs[i].type > 0) values.emplace_back(row[i]);
            if (d.specs[i].type == 0)
                values.emplace_back(row[i].empty() ? fixture::kSysmis : std::stod(row[i]));
        }
        b.Case(values);
    }
}

// The dictionary as the calls report it, in one comparable text per variable.
std::string Described(int h, const Spec& s) {
    const char* n = s.name.c_str();
    std::string out = s.name + "|" + std::to_string(s.type);
    std::vector<char> label(1024);
    qoraGetVarLabelLong(h, n, label.data(), int(label.size()), nullptr);
    int level = -1, alignment = -1, columns = -1;
    qoraGetVarMeasureLevel(h, n, &level);
    qoraGetVarAlignment(h, n, &alignment);
    qoraGetVarColumnWidth(h, n, &columns);
    char compat[9] = "";
    qoraGetVarCompatName(h, n, compat);
    out += "|" + std::string(compat) + "|" + std::string(label.data()) + "|" +
           std::to_string(level) + std::to_string(alignment) + "|" + std::to_string(columns);
    std::map<std::string, std::string> labels;
    char** texts = nullptr;
    int count = 0;
    if (s.type == 0) {
        int code = 0;
        double v[3] = {0, 0, 0};
        qoraGetVarNMissingValues(h, n, &code, &v[0], &v[1], &v[2]);
        out += "|" + std::to_string(code);
        for (int i = 0; i < std::abs(code); ++i) out += " " + NumberKey(v[i]);
        double* values = nullptr;
        if (qoraGetVarNValueLabels(h, n, &values, &texts, &count) == QORA_STATUS_OK) {
            for (int i = 0; i < count; ++i) labels[NumberKey(values[i])] = texts[i];
            qoraFreeVarNValueLabels(values, texts, count);
        }
    } else {
        char missing[3][9] = {};
        if (s.type <= 8 &&
            qoraGetVarCMissingValues(h, n, &count, missing[0], missing[1], missing[2]) ==
                QORA_STATUS_OK &&
            count == 1) {
            std::string text = missing[0];
            out += "|" + text.erase(text.find_last_not_of(' ') + 1);
        }
        char** values = nullptr;
        if (qoraGetVarCValueLabels(h, n, &values, &texts, &count) == QORA_STATUS_OK) {
            for (int i = 0; i < count; ++i) {
                std::string value = values[i];
                value.erase(value.find_last_not_of(' ') + 1);
                labels[value] = texts[i];
            }
            qoraFreeVarCValueLabels(values, texts, count);
        }
    }
    for (const auto& [value, text] : labels) out += "|" + value + "=" + text;
    return out;
}

std::string Expected(const Spec& s) {
    std::string out = s.name + "|" + std::to_string(s.type) + "|" + Upper(s.name.substr(0, 8)) +
                      "|" + s.label + "|" + std::to_string(s.level) + std::to_string(s.alignment) +
                      "|" + std::to_string(s.columns);
    if (s.type == 0) {
        out += "|" + std::to_string(s.missingCount);
        for (int i = 0; i < std::abs(s.missingCount); ++i) out += " " + NumberKey(s.missing[i]);
    }
    if (!s.missingText.empty()) out += "|" + s.missingText;
    for (const auto& [value, text] : s.labels) out += "|" + value + "=" + text;
    return out;
}

void ExpectReadsBack(const std::string& path, const Dataset& d, bool compressed) {
    OpenHandle h;
    fixture::OpenForRead(path, h);
    char text[65];
    ASSERT_EQ(qoraGetIdString(h.get(), text), QORA_STATUS_OK);
    EXPECT_EQ(text, d.label);  // without the blanks that pad the field
    ASSERT_EQ(qoraGetSystemString(h.get(), text), QORA_STATUS_OK);
    EXPECT_STREQ(text, kProduct + 20);  // after "@(#) QORA DATA FILE "
    EXPECT_EQ(qoraGetCaseWeightVar(h.get(), text), d.weight < 0 ? QORA_WARN_NO_WEIGHT : 0);
    EXPECT_EQ(text, d.weight < 0 ? "" : d.specs[size_t(d.weight)].name);
    int count = -1;
    ASSERT_EQ(qoraGetCompression(h.get(), &count), QORA_STATUS_OK);
    EXPECT_EQ(count, compressed ? 1 : 0);
    ASSERT_EQ(qoraGetNumberofVariables(h.get(), &count), QORA_STATUS_OK);
    ASSERT_EQ(count, int(d.specs.size()));
    ASSERT_EQ(qoraGetNumberofCases(h.get(), &count), QORA_STATUS_OK);
    EXPECT_EQ(count, int(d.rows.size()));
    for (const Spec& s : d.specs) EXPECT_EQ(Described(h.get(), s), Expected(s));
    std::vector<char> value(32768);
    for (const auto& row : d.rows) {
        ASSERT_EQ(qoraReadCaseRecord(h.get()), QORA_STATUS_OK);
        for (size_t i = 0; i < d.specs.size(); ++i) {
            std::string got;
            if (d.specs[i].type == 0) {
                double number = 0;
                ASSERT_EQ(qoraGetValueNumeric(h.get(), double(i + 1), &number), QORA_STATUS_OK);
                got = number == qoraSysmisVal() ? "" : NumberKey(number);
            } else {
                ASSERT_EQ(qoraGetValueChar(h.get(), double(i + 1), value.data(), int(value.size())),
                          QORA_STATUS_OK);
                got = value.data();
                got.erase(got.find_last_not_of(' ') + 1);
            }
            ASSERT_EQ(got, row[i]) << d.specs[i].name;
        }
    }
    EXPECT_EQ(qoraReadCaseRecord(h.get()), QORA_WARN_END_OF_FILE);
}

// A long name whose two-byte character would end at byte 65 is cut before it.
TEST(LongNames, AreCutAtAWholeCharacter) {
    fixture::Utf8Mode utf8;
    fixture::SysFileBuilder b(fixture::Endian::Swapped);
    b.Numeric("M").LongName(std::string(63, 'm') + "\xC3\xA9o");
    b.LongNames();
    OpenHandle h;
    fixture::OpenForRead(b.WriteTemp(), h);
    char name[65];
    int type = -1;
    ASSERT_EQ(qoraGetVarInfo(h.get(), 0, name, &type), QORA_STATUS_OK);
    EXPECT_EQ(name, std::string(63, 'm'));
}

// Seeds 1 to 8 are small datasets with strings of every width; seed 9 is a
// large one (several of the writer's buffers) without the widest strings.
// The seeds between them cover both forms, and the builder's file in the
// other byte order gives its count only in the 64-bit record for some.
class RoundTrip : public ::testing::TestWithParam<unsigned> {};
INSTANTIATE_TEST_SUITE_P(Seeds, RoundTrip, ::testing::Range(1u, 10u));

TEST_P(RoundTrip, WrittenFileMatchesTheBuilderAndBothReadBack) {
    const unsigned seed = GetParam();
    Generator g(seed);
    const bool compressed = seed % 2 == 0;
    const Dataset d =
        seed < 9 ? Generate(g, g.Int(1, 24), g.Int(0, 12), 32767) : Generate(g, 400, 1000, 600);
    fixture::TempDir dir;
    const std::string path = dir.Path() + "/rt.qsf";
    std::string encoding, date;
    WriteThroughCalls(path, d, compressed, encoding, date);
    fixture::Bytes written = fixture::FileBytes(path);
    ASSERT_GT(written.size(), 176u);
    fixture::SysFileBuilder b;
    // The clock's stamp is the one field the builder cannot know; the calls tell it.
    EXPECT_EQ(std::string(written.begin() + 92, written.begin() + 101), date);
    fixture::Patch(written, 92, fixture::Bytes(b.header().date.begin(), b.header().date.end()));
    fixture::Patch(written, 101, fixture::Bytes(b.header().time.begin(), b.header().time.end()));
    b.Compressed(compressed);
    Describe(b, d, encoding);
    const fixture::Bytes expected = b.Build();
    ASSERT_EQ(written.size(), expected.size());
    for (size_t at = 0; at < written.size(); ++at)
        ASSERT_EQ(written[at], expected[at])
            << "first difference at byte " << at << "\n"
            << std::string(written.begin() + long(at) - 60, written.begin() + long(at) + 20) << "\n"
            << std::string(expected.begin() + long(at) - 60, expected.begin() + long(at) + 20);
    ExpectReadsBack(path, d, compressed);

    fixture::SysFileBuilder other(fixture::Endian::Swapped);
    other.Compressed(compressed);
    Describe(other, d, encoding);
    if (seed % 3 == 0) other.header().caseCount = -1;
    ExpectReadsBack(other.WriteTemp(), d, compressed);
}

}  // namespace
