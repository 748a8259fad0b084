// The dictionary extras through the calls: every item written, read back,
// appended to and copied; their statuses; stored data read piece by piece.
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "api_handles.h"
#include "sysfile_builder.h"

using fixture::OpenHandle;

namespace {

// The two 8-wide string variables from Define: the members of the category set $cat, and in
// Statuses the members of a set whose counted value is empty.
const char* const kStrings[] = {"s1", "s2"};
// The numeric variables q1 and q2, members of the dichotomy set $dich and of the numeric sets
// tried in Statuses.
const char* const kNumbers[] = {"q1", "q2"};
// YEAR_ at unit 1, an empty entry, and the key DATE_ at unit 6 (after a
// dichotomy pair and a category pair).
const std::vector<int> kDates = {0, 1, 2, 3, 4, 1, 1, 2, 1, 0, 0, 0, 6, 11, 1};
// One 4-byte element written under subtype 30; ReadExtras reads it into a three-int buffer, so the
// expected "1:7,0" shows one element came back and raw[1] kept its zero.
const int32_t kRaw = 7;

// Declares the six variables in a fixed order: YEAR_, q1, q2 numeric, s1 and s2 of width 8, DATE_
// of width 10. A failed ASSERT here returns only from Define, so the caller goes on.
void Define(int h) {
    for (const auto& [name, type] : std::vector<std::pair<const char*, int>>{
             {"YEAR_", 0}, {"q1", 0}, {"q2", 0}, {"s1", 8}, {"s2", 8}, {"DATE_", 10}})
        ASSERT_EQ(qoraSetVarName(h, name, type), QORA_STATUS_OK) << name;
}

// Every extras item is set through the calls on one new file, then the header and one case are
// committed; the closing of h when it leaves scope ends the file.
void WriteExtras(const std::string& path, bool compressed, int documents) {
    OpenHandle h;
    fixture::OpenForWrite(path, h);
    const int w = h.get();
    Define(w);
    // Note[3] to Note[9] stay empty: they are not handed out. Setting the
    // first value keeps the second.
    const char* const attributeNames[] = {"Note[2]", "Note[1]", "Note[10]", "Owner", ""};
    // The entry with the empty name never comes back: kExtras holds no "skipped". The names given
    // out of order come back ordered by subscript as Note[01], Note[02], Note[10].
    const char* const attributeTexts[] = {"b", "a", "c", "me", "skipped"};
    // A braced list runs its calls in the order written, so the header is committed only after
    // every item is set, and the case after the header. The key-value data goes in as 4, 1 and 3
    // bytes, eight in all.
    const int statuses[] = {qoraSetCompression(w, compressed),
                            qoraCopyDocuments(documents, w),
                            qoraSetTextInfo(w, "text info"),
                            qoraSetKIVGUID(w, "{guid}"),
                            qoraSetKIVFirst(w, "abcd", 4),
                            qoraSetKIVNext(w, "\x01", 1),
                            qoraSetKIVNext(w, "\0\0\0", 3),
                            qoraAddMultRespDefC(w, "$cat", "Categories", 0, nullptr, kStrings, 2),
                            qoraAddMultRespDefN(w, "$dich", "Yes", 1, 1, kNumbers, 2),
                            qoraSetVariableSets(w, "Both= q1 s1\n"),
                            qoraSetDateVariables(w, int(kDates.size()), kDates.data()),
                            qoraSetFileAttributes(w, attributeNames, attributeTexts, 5),
                            qoraAddFileAttribute(w, "$CreationDate", -1, "2026"),
                            qoraAddVarAttribute(w, "q1", "Unit", -1, "kg"),
                            qoraAddVarAttribute(w, "q1", "Unit", 2, "g"),
                            qoraSetExtensionData(w, 30, 4, 1, &kRaw),
                            qoraCommitHeader(w),
                            qoraCommitCaseRecord(w)};
    // The index names the failing call, counted from 0 in the list above.
    for (size_t i = 0; i < std::size(statuses); ++i) EXPECT_EQ(statuses[i], 0) << "call " << i;
}

// A set as "name:dichotomy,numeric,counted:members".
std::string Definition(int r, int index) {
    // Returns "missing" when the index has no set; otherwise the struct is formatted and freed
    // before returning.
    qoraMultRespDef* def = nullptr;
    if (qoraGetMultRespDefByIndex(r, index, &def) != QORA_STATUS_OK) return "missing";
    std::ostringstream out;
    // A null counted value prints as nothing, so $cat reads "0,0,:" while $dich reads "1,1,1".
    out << def->name << ':' << def->isDichotomy << ',' << def->isNumeric << ','
        << (def->countedValue ? def->countedValue : "") << ':';
    for (int i = 0; i < def->numVars; ++i) out << def->varNames[i] << ' ';
    qoraFreeMultRespDefStruct(def);
    return out.str();
}

// The status comes first, then each name=text pair; the arrays are freed here, so the caller must
// not touch names or texts afterwards.
std::string Listed(int status, char** names, char** texts, int count) {
    std::string listed = std::to_string(status);
    for (int i = 0; i < count; ++i) listed += std::string(names[i]) + "=" + texts[i] + ";";
    qoraFreeAttributes(names, texts, count);
    return listed;
}

// Every extras item of the file as the reading calls hand it out, each after
// the status of its call.
std::string ReadExtras(const std::string& path) {
    OpenHandle h;
    fixture::OpenForRead(path, h);
    const int r = h.get();
    int n = 0, m = 0, status = 0;
    char text[257], *sets = nullptr, **names = nullptr, **texts = nullptr;
    int* dates = nullptr;
    int32_t raw[3] = {};
    std::ostringstream out;
    // Since C++17 each operand of << is evaluated left to right, so every n or m printed is read
    // after the call before it has filled it. GetKIVFirst with a 5-byte buffer hands out
    // "abcd\x01", and GetKIVNext the 3 bytes left.
    out << qoraQueryType7(r, 0, &n) << n << '|' << qoraGetTextInfo(r, text) << text << '|'
        << qoraGetKIVGUID(r, text) << text << '|' << qoraGetKIVInfo(r, &n, &m) << n << ',' << m
        << '|' << qoraGetKIVFirst(r, text, 5, &n) << std::string(text, size_t(n)) << '|'
        << qoraGetKIVNext(r, text, 5, &n) << n << '|' << qoraGetMultRespCount(r, &n) << n << '|'
        << Definition(r, 0) << '|' << Definition(r, 1) << '|' << qoraGetVariableSets(r, &sets)
        << sets << '|' << qoraGetDateVariables(r, &n, &dates) << ':';
    // The 15 integers written by WriteExtras come back unchanged.
    for (int i = 0; i < n; ++i) out << dates[i] << ' ';
    qoraFreeVariableSets(sets);
    qoraFreeDateVariables(dates);
    // $CreationDate, added after SetFileAttributes, is listed after the list that call set.
    status = qoraGetFileAttributes(r, &names, &texts, &n);
    out << '|' << Listed(status, names, texts, n);
    // "Q1" finds the variable defined as q1. The attribute added with index -1 reads back as
    // Unit[1], and the one added at 2 as Unit[2].
    status = qoraGetVarAttributes(r, "Q1", &names, &texts, &n);
    // The description of subtype 30 gives element size 4 and count 1; a 12-byte buffer takes that
    // one element.
    out << '|' << Listed(status, names, texts, n) << '|' << qoraGetExtensionDataDesc(r, 30, &m, &n)
        << m << ',' << n << '|' << qoraGetExtensionData(r, 30, sizeof raw, &n, raw) << n << ':'
        << raw[0] << ',' << raw[1];
    return out.str();
}

// Each field is a status of 0 followed by what the call gave, in the order ReadExtras prints them.
const std::string kExtras =
    "01|0text info|0{guid}|08,1|0abcd\x01|03|02|$cat:0,0,:s1 s2 |$dich:1,1,1:q1 q2 |0Both= q1 "
    "s1\n|0:0 1 2 3 4 1 1 2 1 0 0 0 6 11 1 "
    "|0Note[01]=a;Note[02]=b;Note[10]=c;Owner=me;$CreationDate=2026;|0Unit[1]=kg;Unit[2]=g;"
    "|04,1|01:7,0";

// The parameter turns compression off or on for the written file.
class Extras : public ::testing::TestWithParam<bool> {};

TEST_P(Extras, SurviveWritingAppendingAndCopying) {
    fixture::SysFileBuilder b;
    b.Numeric("x");
    // The documents of this file are copied into the written one through its read handle.
    b.Documents({"a note", "   (Entered 05 Mar 1999)", ""});
    OpenHandle documents;
    fixture::OpenForRead(b.WriteTemp("documents.qsf"), documents);
    fixture::TempDir dir;
    const std::string path = dir.Path() + "/extras.qsf", copy = dir.Path() + "/copy.qsf";
    WriteExtras(path, GetParam(), documents.get());
    ASSERT_EQ(qoraCloseRead(documents.get()), QORA_STATUS_OK);
    // The handle was closed just above; Forget keeps OpenHandle from closing it a second time.
    documents.Forget();
    EXPECT_EQ(ReadExtras(path), kExtras);
    {
        OpenHandle h;
        // Appending one case and closing must leave every extras item as it was.
        ASSERT_EQ(qoraOpenAppend(path.c_str(), h.out()), QORA_STATUS_OK);
        EXPECT_EQ(qoraCommitCaseRecord(h.get()), QORA_STATUS_OK);
    }
    EXPECT_EQ(ReadExtras(path), kExtras);
    {
        OpenHandle h;
        ASSERT_EQ(qoraOpenWriteCopy(copy.c_str(), path.c_str(), h.out()), QORA_STATUS_OK);
        // The copy already holds $cat from its source; "$CAT" differs only in case and is refused.
        EXPECT_EQ(qoraAddMultRespDefC(h.get(), "$CAT", "", 0, nullptr, kNumbers, 2),
                  QORA_STATUS_DUPLICATE_MRSET);
        EXPECT_EQ(qoraCommitHeader(h.get()), QORA_STATUS_OK);
    }
    // No file is left open: the dictionary's handle went with the copy's.
    EXPECT_EQ(qoraSetInterfaceEncoding(qoraGetInterfaceEncoding()), QORA_STATUS_OK);
    EXPECT_EQ(ReadExtras(copy), kExtras);
}

INSTANTIATE_TEST_SUITE_P(Forms, Extras, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Compressed" : "Raw"; });

TEST(ExtrasCalls, Statuses) {
    fixture::SysFileBuilder b;
    b.Numeric("q1");
    const std::string path = b.WriteTemp();
    OpenHandle read, write, append;
    fixture::OpenForRead(path, read);
    fixture::OpenForWrite(path + ".new", write);
    // A file open for reading denies others write access: append to a copy.
    ASSERT_EQ(qoraOpenAppend(b.WriteTemp("copy.qsf").c_str(), append.out()), QORA_STATUS_OK);
    Define(write.get());
    const int r = read.get(), w = write.get(), a = append.get();
    int x = 0, y = 0;
    char* out = nullptr;
    // A pointer that is not null, so the row def == nullptr shows that the failing
    // GetMultRespDefByIndex cleared it.
    qoraMultRespDef* def = reinterpret_cast<qoraMultRespDef*>(&x);
    const char* const once[] = {"q1", nullptr};
    // The same variable again, differing only in case and a leading space.
    const char* const twice[] = {"q1", " Q1"};
    const char* const mixed[] = {"q1", "s1"};
    const char *const badSubscript[] = {"a[x]"}, *const lastSubscript[] = {"a[65535]"};
    const char* const fileOnly[] = {"$VD.SRule"};  // reserved for the file's list only
    char** names = nullptr;
    qoraMultRespDef disagreeing{};
    // Four bytes copied; the rest of name stays zero from the value-initialisation above.
    std::string("$bad").copy(disagreeing.name, 4);
    qoraMultRespDef labelled = disagreeing;
    labelled.useCategoryLabels = 1;
    disagreeing.varNames = const_cast<char**>(once);
    // numVars says five while varNames holds two entries; the call refuses the set with 70.
    disagreeing.numVars = 5;
    using Ints = std::vector<int>;
    // 39 integers are six setting elements and eleven triples.
    Ints elevenDates(39);  // one date variable more than the record holds
    elevenDates[2] = 11;
    // The rows are evaluated in order as a braced list, so a row may read what an earlier call
    // left in x, def or names.
    const struct {
        int status, expected;
    } rows[] = {
        {qoraSetExtensionData(w, 13, 1, 1, "x"), 57},
        {qoraSetExtensionData(w, 41, 1, 1, "x"), 57},
        {qoraSetExtensionData(-1, 22, 1, 1, "x"), 57},
        {qoraSetExtensionData(w, 30, 1, -1, "x"), 57},
        {qoraGetExtensionDataDesc(w, 30, &x, &y), 9},
        {qoraQueryType7(r, 41, &x), 73},
        {qoraGetMultRespDefs(r, &out), -13},
        {qoraGetVariableSets(r, &out), -7},
        {qoraGetDateVariables(r, &x, reinterpret_cast<int**>(&out)), -11},
        {qoraGetKIVInfo(r, &x, &y), -14},
        {qoraSetKIVNext(r, "x", 1), 8},
        {qoraSetKIVNext(w, nullptr, 4), 0},
        {qoraGetMultRespDefByIndex(r, 0, &def), 77},
        {def == nullptr, 1},
        {qoraAddMultRespDefC(r, "$r", "", 0, nullptr, kNumbers, 2), 8},
        {qoraAddMultRespDefC(a, "$a", "", 0, nullptr, kNumbers, 2), 30},
        {qoraAddMultRespDefC(w, "cat", "", 0, nullptr, kNumbers, 2), 71},
        {qoraAddMultRespDefC(w, "$one", "", 0, nullptr, kNumbers, 1), 70},
        {qoraAddMultRespDefC(w, "$mix", "", 0, nullptr, mixed, 2), 70},
        {qoraAddMultRespDefC(w, "$twice", "", 0, nullptr, twice, 2), 70},
        {qoraAddMultRespDefC(w, "$empty", "", 1, "", kStrings, 2), 70},
        {qoraAddMultRespDefExt(w, &disagreeing), 70},
        {qoraAddMultRespDefExt(w, &labelled), 70},
        {qoraAddMultRespDefN(w, "$c", "", 0, 0, kNumbers, 2), 0},
        {qoraAddMultRespDefN(w, "$d", "", 1, 1, kNumbers, 2), 0},
        {qoraAddMultRespDefN(w, "$D", "", 1, 1, kNumbers, 2), 72},
        {qoraAddFileAttribute(w, "x", 0, "t"), 76},
        {qoraAddFileAttribute(w, "x", 70000, "t"), 76},
        {qoraAddFileAttribute(w, "$Other", -1, "t"), 75},
        {qoraAddVarAttribute(w, "q1", "$ODBC.Type", -1, "t"), 0},
        {qoraSetFileAttributes(w, nullptr, nullptr, 1), 76},
        {qoraSetFileAttributes(w, badSubscript, badSubscript, 1), 75},
        {qoraSetFileAttributes(w, lastSubscript, lastSubscript, 1), 0},
        {qoraSetFileAttributes(w, fileOnly, fileOnly, 1), 0},
        {qoraSetVarAttributes(w, "q1", fileOnly, fileOnly, 1), 75},
        {qoraGetVarAttributes(r, "nope", &names, &names, &x), 12},
        {(x = 5, qoraGetFileAttributes(r, &names, &names, &x)), 0},
        {x, 0},
        {qoraSetDateVariables(w, 5, kDates.data()), 45},
        {qoraSetDateVariables(w, 9, Ints{0, 1, 1, 1, 1, 1, 99, 2, 1}.data()), 45},
        {qoraSetDateVariables(w, 9, Ints{0, 1, 1, 1, 1, 1, 2, 2, 1}.data()), 45},
        {qoraSetDateVariables(w, 12, Ints{0, 1, 1, 1, 1, 1, 1, 2, 1, 1, 2, 1}.data()), 45},
        {qoraSetDateVariables(w, 39, elevenDates.data()), 45},
        {qoraSetDateVariables(a, 12, kDates.data()), 30},
    };
    // Each row is checked with its index so a mismatch names the call.
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(rows[i].status, rows[i].expected) << "row " << i;
    EXPECT_EQ(qoraGetMultRespCount(w, &x), QORA_STATUS_OK);
    // Every other set given to the write handle was refused, $D among them for differing from $d
    // only in case.
    EXPECT_EQ(x, 2) << "only $c and $d were added";
}

// The date setting without date variables is written as it was given: the
// record's frame and its six elements. Key-value data given in larger
// elements and added to is written as bytes, and so are variable sets.
TEST(ExtrasCalls, DateSettingWithoutVariablesIsWrittenAsGiven) {
    fixture::TempDir dir;
    const std::string path = dir.Path() + "/setting.qsf";
    // Six elements and no variable triples: the setting alone.
    const int elements[] = {1, 2, 0, 3, 4, 0};
    {
        OpenHandle h;
        fixture::OpenForWrite(path, h);
        EXPECT_EQ(qoraSetVarName(h.get(), "x", 0), QORA_STATUS_OK);
        EXPECT_EQ(qoraSetDateVariables(h.get(), 6, elements), QORA_STATUS_OK);
        EXPECT_EQ(qoraSetExtensionData(h.get(), 8, 4, 1, "abcd"), QORA_STATUS_OK);
        EXPECT_EQ(qoraSetKIVNext(h.get(), "ef", 2), QORA_STATUS_OK);
        EXPECT_EQ(qoraSetVariableSets(h.get(), "S= x\n"), QORA_STATUS_OK);
        EXPECT_EQ(qoraCommitHeader(h.get()), QORA_STATUS_OK);
    }
    const std::string bytes = fixture::FileText(path);
    // The date record expected in the file: the four integers 7, 6, 4 and 6, then the six elements
    // as given.
    const fixture::Bytes record = fixture::SysFileBuilder().Int32s({7, 6, 4, 6, 1, 2, 0, 3, 4, 0});
    EXPECT_NE(bytes.find(std::string(record.begin(), record.end())), std::string::npos);
    // With frame {7, 8, 1, 6}, the 4 bytes of subtype 8 and the 2 key-value bytes added to them
    // are written as six 1-byte elements; the variable sets are written as five bytes with the
    // name in upper case.
    for (const auto& [frame, text] :
         {std::pair{std::vector{7, 8, 1, 6}, "abcdef"}, {{7, 5, 1, 5}, "S= X\n"}}) {
        const fixture::Bytes head = fixture::SysFileBuilder().Int32s(frame);
        EXPECT_NE(bytes.find(std::string(head.begin(), head.end()) + text), std::string::npos)
            << text;
    }
}

// 600 bytes read through a 256-byte buffer come out as 256, 256 and 88, then 0 at the end, after
// which reading starts again from the top with 256.
TEST(ExtrasCalls, StoredDataIsHandedOutInWholeElements) {
    fixture::SysFileBuilder b;
    b.Numeric("x");
    b.TextExtension(10, std::string(600, 't'));
    b.Extension(30, 4, b.Int32s({1, 2}));
    OpenHandle h;
    fixture::OpenForRead(b.WriteTemp(), h);
    std::vector<int> counts;
    char buffer[256];
    for (int i = 0; i < 5; ++i) {
        int n = -1;
        EXPECT_EQ(qoraGetExtensionData(h.get(), 10, sizeof buffer, &n, buffer), QORA_STATUS_OK);
        counts.push_back(n);
    }
    EXPECT_EQ(counts, (std::vector<int>{256, 256, 88, 0, 256}));
    int n = -1;
    // The elements of subtype 30 are 4 bytes wide, so a 3-byte buffer takes none, and the status
    // is still OK.
    EXPECT_EQ(qoraGetExtensionData(h.get(), 30, 3, &n, buffer), QORA_STATUS_OK);
    EXPECT_EQ(n, 0) << "no element fits in 3 bytes";
}

}  // namespace
