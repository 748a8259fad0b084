// Case data: the codes both compressing encoders write and malformed
// compressed data; reading the cases of files in both byte orders, raw and
// compressed, in a random walk of reads and seeks against a model. The
// buffered file stream under them: mixed sizes, the end of a short file, and
// append.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <random>

#include "CompressedSystemFile.h"
#include "SystemFileDataSource.h"
#include "case_files.h"
#include "dserror.h"
#include "filestream.h"
#include "sparsefileindex.h"
#include "specialvalues.h"
#include "sysfile_builder.h"

using namespace fixture;

namespace {

const int64_t kHeader = 16;  // bytes before the case data in every test file

// A file holding a header of kHeader bytes and then the data.
struct DataFile {
    explicit DataFile(const Bytes& data = {}) {
        const Bytes header(kHeader, 'h');
        file.Write(header.data(), kHeader);
        if (!data.empty()) file.Write(data.data(), static_cast<uint32_t>(data.size()));
    }
    // The bytes after the header, read through the stream.
    Bytes Data() {
        file.Seek(0, SEEK_END);
        Bytes data(size_t(file.Tell() - kHeader));
        file.Seek(kHeader, SEEK_SET);
        file.Read(data.data(), static_cast<uint32_t>(data.size()));
        return data;
    }
    TempDir dir;
    QORA_FileStream file{(dir.Path() + "/data").c_str(), "w+b"};
    SparseFileIndex index;
};

// Cases are the bytes of their units, one after the other.
Bytes Encode(uint32_t units, const std::vector<Bytes>& cases) {
    DataFile m;
    CompressedSystemFile c(units, &m.index, &m.file, kHeader);
    for (const Bytes& one : cases) c.WriteCase(one.data());
    c.Finish();
    return m.Data();
}

std::vector<Bytes> DecodeAll(uint32_t units, const Bytes& data) {
    DataFile m(data);
    CompressedSystemFile c(units, &m.index, &m.file, kHeader);
    std::vector<Bytes> cases;
    Bytes one(8 * units);
    while (c.ReadCase(one.data(), nullptr) == units) cases.push_back(one);
    return cases;
}

// The library's encoder and the fixture builder's write the expected bytes
// for the cases (numbers and strings of width 8), and they decode back.
void ExpectBothEncoders(const std::vector<std::vector<Value>>& rows, const Bytes& expected) {
    SysFileBuilder b;
    b.Compressed();
    for (size_t i = 0; i < rows.front().size(); ++i)
        rows.front()[i].IsString() ? b.String("V" + std::to_string(i), 8)
                                   : b.Numeric("V" + std::to_string(i));
    std::vector<Bytes> cases;
    for (const auto& row : rows) {
        b.Case(row);
        cases.emplace_back();
        for (const Value& value : row) {
            const Bytes unit = b.Unit(value);
            cases.back().insert(cases.back().end(), unit.begin(), unit.end());
        }
    }
    const Bytes file = b.Build();
    const uint32_t units = uint32_t(rows.front().size());
    EXPECT_EQ(Bytes(file.begin() + long(b.DataStart()), file.end()), expected) << "builder";
    EXPECT_EQ(Encode(units, cases), expected) << "library";
    EXPECT_EQ(DecodeAll(units, expected), cases);
}

// The number and condition of the format error an action raises.
std::string Raised(const std::function<void()>& action) {
    try {
        action();
    } catch (const SystemFileException& e) {
        return std::to_string(e.Number()) + " " + e.Condition();
    }
    return "nothing";
}
const std::string kShort = std::to_string(kErrTooShort) + " ";

double Number(const QORA_InputCaseIterator& it, int index) {
    double value;
    std::memcpy(&value, it.ValuePointer(index), sizeof value);
    return value;
}

class SystemFileIteratorTest : public ::testing::TestWithParam<DataForm> {};
INSTANTIATE_TEST_SUITE_P(Forms, SystemFileIteratorTest, AllDataForms(), DataFormName);

}  // namespace

TEST(CompressedCodes, BothEncodersWriteTheCodesOfTheLayout) {
    const double inf = std::numeric_limits<double>::infinity();
    // clang-format off
    const std::pair<Value, int> codes[] = {{0.0, 100}, {-99.0, 1}, {151.0, 251}, {100.0, 200},
        {1.0, 101}, {kSysmis, 255}, {"", 254}, {"ABCDEFGH", 253}, {"A", 253}, {0.5, 253},
        {-0.0, 253}, {-100.0, 253}, {152.0, 253}, {255.0, 253}, {1.0000001, 253}, {-1.5, 253},
        {1e300, 253}, {-1e300, 253}, {-99.5, 253}, {-100.5, 253}, {151.5, 253}, {inf, 253},
        {-inf, 253}, {std::numeric_limits<double>::quiet_NaN(), 253}, {-2147483648.0, 253},
        {4294967297.0, 253}, {5e-324, 253}};
    // clang-format on
    // Each alone, then all in one case: whole blocks are coded eight units at a time.
    std::vector<Value> row;
    Bytes all;
    for (size_t i = 0, block = 0; i < std::size(codes); ++i) {
        const auto& [value, code] = codes[i];
        SCOPED_TRACE(value.IsString() ? value.Text() : std::to_string(value.Number()));
        const Bytes raw = code == 253 ? SysFileBuilder().Unit(value) : Bytes();
        Bytes expected = {uint8_t(code), 0, 0, 0, 0, 0, 0, 0};
        expected.insert(expected.end(), raw.begin(), raw.end());
        ExpectBothEncoders({{value}}, expected);
        row.push_back(value);
        if (i % 8 == 0) {  // a block's control bytes, then the raws of its codes
            block = all.size();
            all.resize(block + 8, 0);
        }
        all[block + i % 8] = uint8_t(code);
        all.insert(all.end(), raw.begin(), raw.end());
    }
    ExpectBothEncoders({row}, all);
    ExpectBothEncoders({{1.0, 2.0, 3.0, "ABCDEFGH"}},
                       {101, 102, 103, 253, 0, 0, 0, 0, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'});
    // Nine cells make one full block and one padded one.
    ExpectBothEncoders(std::vector<std::vector<Value>>(9, {1.0}),
                       {101, 101, 101, 101, 101, 101, 101, 101, 101, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(Encode(3, {}).empty());
}

// Every coder writes the bytes the one-unit-at-a-time coder writes, and
// they decode back: random cases of random widths (some wider than the
// blocks staged at once) and string or numeric columns, values weighted to
// the edges of the codes, cases starting at every offset of a block.
TEST(CompressedCodes, EveryCoderWritesTheBytesOfThePortableOne) {
    const auto bits = [](double x) {
        uint64_t u;
        std::memcpy(&u, &x, 8);
        return u;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // clang-format off
    const uint64_t numbers[] = {bits(-99.0), bits(151.0), bits(-100.0), bits(152.0), bits(0.0),
        bits(-0.0), bits(inf), bits(-inf), 0x7FF8000000000000ull, 0xFFF8000000000001ull,
        0x7FF0000000000001ull, kSysmisBits, kSysmisBits - 1, bits(1.0) + 1, bits(1.0) - 1,
        bits(151.0) + 1, bits(-99.0) + 1, bits(2147483648.0), bits(-2147483649.0), 1};
    // clang-format on
    // Spaces, partly, and the bytes of 1.0 (coded as the number) in a string.
    const char* const strings[] = {"        ", "AB      ", "       A", "ABCDEFGH",
                                   "\0\0\0\0\0\0\xF0?"};
    std::mt19937_64 random(26);
    const CompressedSystemFile::Coder reference = CompressedSystemFile::Coder::kPortable;
    for (int round = 0; round < 300; ++round) {
        const uint32_t units = round % 10 == 0 ? 500 + random() % 800 : 1 + random() % 30;
        std::vector<bool> text(units);
        for (uint32_t u = 0; u < units; ++u) text[u] = random() % 4 == 0;
        std::vector<Bytes> cases(random() % 20);
        for (Bytes& one : cases) {
            one.resize(8 * units);
            for (uint32_t u = 0; u < units; ++u) {
                const uint64_t pick = random() % 8;
                uint64_t unit = pick < 3   ? bits(double(int(random() % 260) - 105))
                                : pick < 7 ? numbers[random() % std::size(numbers)]
                                           : random();
                if (text[u] && pick < 7)
                    std::memcpy(&unit, strings[random() % std::size(strings)], 8);
                std::memcpy(one.data() + 8 * u, &unit, 8);
            }
        }
        ASSERT_TRUE(CompressedSystemFile::UseCoder(reference));
        const Bytes expected = Encode(units, cases);
        EXPECT_EQ(DecodeAll(units, expected), cases) << round;
        for (const auto coder :
             {CompressedSystemFile::Coder::kSse2, CompressedSystemFile::Coder::kAvx2,
              CompressedSystemFile::Coder::kAvx512}) {
            if (CompressedSystemFile::UseCoder(coder)) {
                EXPECT_EQ(Encode(units, cases), expected) << round << " " << int(coder);
            }
        }
    }
    EXPECT_TRUE(CompressedSystemFile::UseCoder(CompressedSystemFile::BestCoder()));
}

// The cases decoded, or the error raised. 252 at the start, in the middle and
// at the end of blocks ends them; the codes after it (253 among them) have no
// raw values. Code 0 fills no cell, also where a whole case of eight cells
// could be taken from one block.
TEST(CompressedRead, Code252EndsTheDataAndDataCutShortRaiseTooShort) {
    Bytes at252 = {101, 252, 253, 253, 102, 102, 102, 102, 252, 253, 253, 253,
                   253, 253, 253, 253, 103, 253, 104, 105, 106, 107, 108, 252};
    const Bytes quarter = SysFileBuilder().Unit(0.25);
    at252.insert(at252.end(), quarter.begin(), quarter.end());
    Bytes raws = {253, 253, 0, 0, 0, 0, 0, 0};  // two raws announced, 1.5 present
    raws.insert(raws.end(), 12, 0);
    const std::tuple<uint32_t, Bytes, std::vector<double>, std::string> rows[] = {
        {1, at252, {1, 3, 0.25, 4, 5, 6, 7, 8}, "nothing"},
        {8,
         {101, 104, 105, 0, 106, 107, 108, 101, 103, 252, 0, 0, 0, 0, 0, 0},
         {1, 4, 5, 6, 7, 8, 1, 3},
         "nothing"},
        {2, Bytes(64, 0), {}, "nothing"},
        {2, Bytes(64, 252), {}, "nothing"},
        // The data stop after 3 of a case's 5 cells.
        {5, {101, 102, 103, 0, 0, 0, 0, 0}, {}, kShort + "iCell == 0"},
        {5, {101, 102, 103, 252, 101, 101, 101, 101}, {}, kShort + "iCell == 0"},
        // Control bytes cut short, at the start and after whole cases.
        {1, {101, 102, 103}, {}, kShort + "nRead == 0"},
        {1, {101, 101, 101, 101, 101, 101, 101, 101, 101}, {}, kShort + "nRead == 0"},
        {1, raws, {}, kShort + "nRead == nu*sizeof(OBS)"}};
    for (const auto& [units, data, numbers, raised] : rows) {
        std::vector<Bytes> cases, expected(numbers.size() / units);
        for (size_t i = 0; i < numbers.size(); ++i) {
            const Bytes unit = SysFileBuilder().Unit(numbers[i]);
            expected[i / units].insert(expected[i / units].end(), unit.begin(), unit.end());
        }
        EXPECT_EQ(raised, Raised([&] { cases = DecodeAll(units, data); })) << units;
        EXPECT_EQ(expected, cases) << units;
    }

    DataFile m({101, 0, 0, 0, 0, 0, 0, 0});
    CompressedSystemFile c(1, &m.index, &m.file, kHeader);
    EXPECT_EQ(kShort + "nRead", Raised([&] { c.Seek(11); }));  // no block there
}

// Positioning steps over whole blocks by their control bytes alone, many
// cases at a time and runs of plain blocks at once, with every coder's way:
// wherever code 0, code 252 or the end of the data falls, it finds the case,
// or raises the error, that decoding every case before it does. Some data
// cross the read-ahead; cases of few cells start at every offset of a block.
TEST(CompressedRead, PositioningAgreesWithDecodingEveryCase) {
    std::mt19937 rng(3);
    const unsigned char codes[] = {101, 255, 254, 1, 251, 253, 0, 252};
    const CompressedSystemFile::Coder coders[] = {
        CompressedSystemFile::Coder::kPortable, CompressedSystemFile::Coder::kSse2,
        CompressedSystemFile::Coder::kAvx2, CompressedSystemFile::Coder::kAvx512};
    for (int round = 0; round < 300; ++round) {
        if (!CompressedSystemFile::UseCoder(coders[rng() % 4])) continue;
        // Most blocks plain, so that runs of them form, or none.
        const int special = round % 3 == 0 ? 0 : int(rng() % 3) + 1;
        Bytes data;
        for (int block = int(rng() % (round % 10 == 0 ? 12000 : 150)); block > 0; --block) {
            Bytes control(8);
            const bool plain = rng() % 4 != 0;
            for (auto& code : control) code = codes[rng() % (plain ? 5 : 5 + special)];
            const auto end = std::find(control.begin(), control.end(), 252);
            data.insert(data.end(), control.begin(), control.end());
            data.insert(data.end(), 8 * std::count(control.begin(), end, 253), 7);
        }
        if (round % 4 == 0) data.resize(rng() % (data.size() + 1));
        const uint32_t units = 1 + rng() % (round % 2 ? 97 : 12);
        Bytes one(8 * units);
        std::vector<Bytes> cases;
        DataFile all(data);
        CompressedSystemFile sequential(units, &all.index, &all.file, kHeader);
        const std::string end = Raised([&] {
            while (sequential.ReadCase(one.data(), nullptr) == units) cases.push_back(one);
        });
        // Every case of short data, some of long, and beyond the end.
        std::vector<size_t> targets;
        const size_t step = 1 + cases.size() / 150;
        for (size_t k = 0; k <= cases.size() + 1; k += k + 3 > cases.size() ? 1 : step)
            targets.push_back(k);
        targets.push_back(cases.size() + 1000);
        for (const size_t k : targets) {
            DataFile m(data);
            CompressedSystemFile c(units, &m.index, &m.file, kHeader);
            c.SetRequestedCase(int64_t(k));
            uint32_t got = 0;
            const std::string raised = Raised([&] { got = c.ReadCase(one.data(), nullptr); });
            EXPECT_EQ(k < cases.size() ? "nothing" : end, raised) << round << " " << k;
            if (k < cases.size()) {
                EXPECT_EQ(cases[k], one) << round << " " << k;
            }
            EXPECT_EQ(k < cases.size() ? units : 0, got) << round << " " << k;
            // Beyond the end, the last case is the one before.
            if (k >= cases.size() && end == "nothing" && !cases.empty()) {
                EXPECT_EQ(int64_t(cases.size()), c.CurrentCase()) << round << " " << k;
                c.SetRequestedCase(c.CurrentCase() - 1);
                EXPECT_EQ(units, c.ReadCase(one.data(), nullptr)) << round << " " << k;
                EXPECT_EQ(cases.back(), one) << round << " " << k;
            }
        }
    }
    EXPECT_TRUE(CompressedSystemFile::UseCoder(CompressedSystemFile::BestCoder()));
}

// A random walk of reads and seeks against a model of where the iterator
// stands, over every kind of header count: exact, unknown, too high, too low
// (the header's case size lies alike: the dictionary's is the one read).
// Enough cases to cross the read-ahead and to fill the sparse index.
TEST_P(SystemFileIteratorTest, RandomWalkOfReadsAndSeeksFollowsTheModel) {
    const int n = 9000;
    std::mt19937 random(7);
    for (int32_t claimed : {n, -1, n + 3, 3}) {
        SCOPED_TRACE(claimed);
        SysFileBuilder b(std::get<0>(GetParam()));
        b.Compressed(std::get<1>(GetParam()));
        StandardCases(b, n);
        b.header().caseCount = claimed;
        b.header().caseSize = claimed;
        const auto source = std::make_unique<SystemFileDataSource>(b.WriteTemp().c_str());
        const std::unique_ptr<QORA_InputCaseIterator> it(source->NewIterator(nullptr));
        EXPECT_TRUE(it->CanSeek());
        EXPECT_EQ(source->CaseCount(), claimed);
        for (int i = 0; i < n; ++i) ASSERT_TRUE(it->ReadCase()) << i;
        EXPECT_EQ(source->CaseCount(), claimed);
        int64_t at = n, current = n - 1;  // the model: next case, case in the buffer
        for (int step = 0; step < 400; ++step) {
            const int op = int(random() % 4);
            if (op == 0) {
                // Beyond the end, before the first case, the last case, the case just
                // read again, or anywhere.
                const int64_t targets[] = {int64_t{1} << 40, -1, n - 1, current,
                                           int64_t(random() % (n + 20))};
                const int64_t to = targets[std::min<uint64_t>(random() % 8, 4)];
                ASSERT_EQ(it->SeekCase(to), to >= 0);
                if (to >= 0) at = to;
                ASSERT_EQ(it->TellCase(), at);
            } else if (op == 3) {
                double record[4];
                ASSERT_EQ(it->ReadCaseInto(record), at < n) << at;
                if (at >= n) continue;
                EXPECT_EQ(record[0], ExpectedX(int(at)));
                EXPECT_EQ(std::string(reinterpret_cast<char*>(&record[1]), 16),
                          ExpectedS(int(at)) + "    ");
                ++at;
                EXPECT_EQ(Number(*it, 0), ExpectedX(int(current)));
            } else if (at < n) {
                current = at++;
                ASSERT_TRUE(it->ReadCase()) << current;
                EXPECT_EQ(Number(*it, 0), ExpectedX(int(current)));
                EXPECT_EQ(std::string(static_cast<const char*>(it->ValuePointer(1)), 16),
                          ExpectedS(int(current)) + "    ");
                EXPECT_EQ(Number(*it, 2), ExpectedY(int(current)));
            } else {
                ASSERT_FALSE(it->ReadCase()) << at;
                ASSERT_FALSE(it->ReadCase()) << at;
                ASSERT_EQ(source->CaseCount(), n);
            }
        }
    }
}

// Seeking to cases in a random order, back and forth, reads what reading
// from the start reads: cases of every width from one unit on (starting at
// every offset of a block), of coded and raw numbers, blanks and strings,
// in runs of coded ones, across the read-ahead.
TEST_P(SystemFileIteratorTest, SeekingToAnyCaseReadsItsValues) {
    std::mt19937 random(11);
    for (const int width : {1, 3, 7, 13}) {
        SysFileBuilder b(std::get<0>(GetParam()));
        b.Compressed(std::get<1>(GetParam())).String("S", 8);
        for (int v = 1; v < width; ++v) b.Numeric("N" + std::to_string(v));
        std::vector<Bytes> expected(60000 / width);  // each case's units in this machine's order
        for (Bytes& units : expected) {
            std::vector<Value> row = {random() % 16 ? "" : "AB"};
            for (int v = 1; v < width; ++v)
                row.push_back(random() % 32 ? Value(int(random() % 200) - 99)
                                            : Value(random() % 2 ? random() * 0.5 : kSysmis));
            b.Case(row);
            for (const Value& value : row) {
                const Bytes unit = SysFileBuilder().Unit(value);
                units.insert(units.end(), unit.begin(), unit.end());
            }
        }
        const auto source = std::make_unique<SystemFileDataSource>(b.WriteTemp().c_str());
        const std::unique_ptr<QORA_InputCaseIterator> it(source->NewIterator(nullptr));
        Bytes record(8 * width);
        for (int step = 0; step < 300; ++step) {
            const size_t k = random() % (expected.size() + 2);
            ASSERT_TRUE(it->SeekCase(int64_t(k)));
            ASSERT_EQ(it->ReadCaseInto(record.data()), k < expected.size()) << width << " " << k;
            if (k < expected.size()) {
                EXPECT_EQ(expected[k], record) << width << " " << k;
            }
        }
    }
}

TEST(FileStream, WriteReadBackMixedSizes) {
    fixture::TempDir dir;
    const std::string path = dir.Path() + "/m";
    std::vector<char> expect;
    {
        QORA_FileStream s(path.c_str(), "w+b");
        for (size_t n : {3u, 4093u, 1u, 9000u, 4096u, 200u, 4095u, 5000u}) {
            std::vector<char> part(n);
            for (size_t i = 0; i < n; ++i) part[i] = static_cast<char>((i * 7 + n) % 251);
            ASSERT_EQ(n, s.Write(part.data(), static_cast<uint32_t>(n)));
            expect.insert(expect.end(), part.begin(), part.end());
        }
        // Seek from the end counts the buffered bytes past the device's end.
        ASSERT_EQ(0, s.Seek(0, SEEK_END));
        EXPECT_EQ(int64_t(expect.size()), s.Tell());
        // Rewrite inside data already on the device, then read everything back.
        s.Seek(4000, SEEK_SET);
        s.Write("xyz", 3);
        std::memcpy(expect.data() + 4000, "xyz", 3);
        s.Seek(0, SEEK_SET);
        std::vector<char> back(expect.size() + 10);
        EXPECT_EQ(expect.size(), s.Read(back.data(), static_cast<uint32_t>(back.size())));
        back.resize(expect.size());
        EXPECT_EQ(expect, back);
        // Inside a block and just short of a buffer: the read takes two refills.
        const uint32_t n = QORA_FileStream::kBufferSize - 1;
        s.Seek(100, SEEK_SET);
        ASSERT_EQ(n, s.Read(back.data(), n));
        EXPECT_TRUE(std::equal(back.begin(), back.begin() + n, expect.begin() + 100));
    }
    EXPECT_EQ(std::string(expect.begin(), expect.end()), fixture::FileText(path));
}

// A short file read twice: the second read finds the block at 0 again, so the
// stream is not at its end. Appending starts at the end of what is there.
TEST(FileStream, ShortFileReadTwiceThenAppendedTo) {
    fixture::TempDir dir;
    const std::string path = dir.Path() + "/three";
    std::ofstream(path, std::ios::binary) << "abc";
    {
        QORA_FileStream s(path.c_str(), "rb");
        char buffer[10];
        EXPECT_EQ(s.Read(buffer, 10), 3u);
        EXPECT_EQ(s.Read(buffer, 10), 0u);
        EXPECT_FALSE(s.AtEnd());
        EXPECT_EQ(3, s.Tell());
    }
    {
        QORA_FileStream s(path.c_str(), "ab");
        EXPECT_EQ(3, s.Tell());
        s.Write("end", 3);
    }
    EXPECT_EQ(fixture::FileText(path), "abcend");
}
