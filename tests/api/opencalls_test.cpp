// Opening and closing through the exported calls, the access rules of read,
// write and append handles, and failing writes. Then whole write, append,
// copy and read sessions with the Nth call to the device failing, for every N
// the session reaches: the failure is reported, nothing crashes or leaks, an
// append that failed keeps the cases that were there, and no file claims
// cases it lacks; and the same sessions in several threads at once (run
// under ThreadSanitizer by `make tsan`).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api_handles.h"
#include "case_files.h"
#include "qorafile.h"
#include "sysfile_builder.h"

namespace {

using fixture::OpenHandle;

// A file of two variables, a number and a string of width 8, and its cases.
std::string BuiltFile(fixture::SysFileBuilder& b, int cases) {
    b.Numeric("X");
    b.String("CODE", 8);
    for (int i = 0; i < cases; ++i) b.Case({i * 1.5, "c" + std::to_string(i)});
    return b.WriteTemp();
}

// Refusals leave no handle; the table holds a hundred files, hands out the
// lowest free number and then refuses, and a close takes any mode once.
TEST(OpenAndClose, RefusalsLeaveNoHandleAndTheLowestFreeNumberComesBack) {
    fixture::SysFileBuilder b;
    const std::string file = BuiltFile(b, 0);
    const std::string shortFile = b.WriteTemp(fixture::Truncated(b.Build(), 100), "short.qsf");
    for (const char* path : {"/nonexistent/absent.qsf", shortFile.c_str(), (const char*)nullptr}) {
        int handle = 3;
        EXPECT_EQ(qoraOpenRead(path, &handle), QORA_STATUS_BAD_FILE);
        EXPECT_EQ(handle, -1);
    }
    std::vector<std::unique_ptr<OpenHandle>> handles;
    for (int expected = 0; expected < 100; ++expected) {
        handles.push_back(std::make_unique<OpenHandle>());
        fixture::OpenForRead(file, *handles.back());
        ASSERT_EQ(handles.back()->get(), expected);
    }
    int extra = 12;
    EXPECT_EQ(qoraOpenRead(file.c_str(), &extra), QORA_STATUS_TOO_MANY_FILES);
    EXPECT_EQ(extra, -1);
    // A full table makes qoraOpenWrite report 1, and leave no file behind.
    fixture::TempDir dir;
    const std::string out = dir.Path() + "/new.qsf";
    EXPECT_EQ(qoraOpenWrite(out.c_str(), &extra), QORA_STATUS_CANNOT_OPEN);
    EXPECT_FALSE(std::filesystem::exists(out));
    for (int closed : {37, 5}) {
        EXPECT_EQ(qoraCloseWrite(closed), QORA_STATUS_OK);  // any close takes any mode
        handles[size_t(closed)]->Forget();
    }
    OpenHandle five, thirtySeven;
    fixture::OpenForRead(file, five);
    fixture::OpenForRead(file, thirtySeven);
    EXPECT_EQ(five.get() * 100 + thirtySeven.get(), 537);
}

// A count beyond the range of an int is unknown to callers, as a negative one is.
TEST(OpenRead, ACountBeyondAnIntIsUnknown) {
    fixture::SysFileBuilder b;
    b.Numeric("X");
    b.header().caseCount = -1;
    b.CaseCount64(int64_t{1} << 32);
    OpenHandle h;
    fixture::OpenForRead(b.WriteTemp(), h);
    int count = 0;
    EXPECT_EQ(qoraGetNumberofCases(h.get(), &count), QORA_STATUS_OK);
    EXPECT_EQ(count, -1);
}

TEST(OpenWrite, GivesAnUncommittedWriteHandleAndCreatesNothingYet) {
    fixture::TempDir dir;
    const std::string path = dir.Path() + "/out.qsf";
    OpenHandle h;
    fixture::OpenForWrite(path, h);
    int value = 5;
    EXPECT_EQ(qoraGetNumberofCases(h.get(), &value), QORA_STATUS_NOT_OPENED_FOR_READING);
    EXPECT_EQ(value, -1);
    value = 5;
    EXPECT_EQ(qoraGetCaseSize(h.get(), &value), QORA_STATUS_DICT_NOT_COMMITTED);
    EXPECT_EQ(value, 0);
    char** names = nullptr;
    int* types = nullptr;
    EXPECT_EQ(qoraGetVarNames(h.get(), &value, &names, &types), QORA_STATUS_BAD_FILE);
    ASSERT_EQ(qoraSetVarName(h.get(), "a", 0), QORA_STATUS_OK);
    ASSERT_EQ(qoraSetVarName(h.get(), "b", 20), QORA_STATUS_OK);
    EXPECT_EQ(qoraGetNumberofVariables(h.get(), &value), QORA_STATUS_OK);
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(OpenWrite, RefusesUnwritablePathsAndLeavesExistingFilesAlone) {
    fixture::TempDir dir;
    const std::string missing = dir.Path() + "/no/such/dir/x.qsf";
    for (const char* path : {missing.c_str(), dir.Path().c_str(), (const char*)nullptr}) {
        int handle = 4;
        EXPECT_EQ(qoraOpenWrite(path, &handle), QORA_STATUS_CANNOT_OPEN) << (path ? path : "null");
        EXPECT_EQ(handle, -1);
    }
    int handle = 4;
    const std::string absent = dir.Path() + "/absent.qsf";
    EXPECT_EQ(qoraOpenWriteCopy((dir.Path() + "/c.qsf").c_str(), absent.c_str(), &handle),
              QORA_STATUS_CANNOT_OPEN);

    const std::string existing = dir.Path() + "/existing.qsf";
    const std::string writeOnly = dir.Path() + "/writeonly.qsf";
    std::ofstream(existing) << "keep me";
    std::ofstream(writeOnly) << "data";
    ::chmod(writeOnly.c_str(), 0200);
    {
        OpenHandle h, w;
        fixture::OpenForWrite(existing, h);
        fixture::OpenForWrite(writeOnly, w);
    }
    EXPECT_EQ(fixture::FileText(existing), "keep me");
    ::chmod(writeOnly.c_str(), 0600);
    EXPECT_EQ(fixture::FileText(writeOnly), "data");  // unreadable: neither truncated nor removed
}

TEST(WriteAccess, StatusesFollowModeAndCommitment) {
    fixture::TempDir dir;
    fixture::SysFileBuilder b;
    const std::string path = BuiltFile(b, 1);
    OpenHandle read, fresh, committed, append;
    fixture::OpenForRead(path, read);
    fixture::OpenForWrite(dir.Path() + "/b.qsf", fresh);
    fixture::OpenForWrite(dir.Path() + "/c.qsf", committed);
    ASSERT_EQ(qoraSetVarName(committed.get(), "x", 0), QORA_STATUS_OK);
    ASSERT_EQ(qoraCommitHeader(committed.get()), QORA_STATUS_OK);
    // A file open for reading denies others write access: append to a copy.
    const std::string copy = b.WriteTemp("copy.qsf");
    ASSERT_EQ(qoraOpenAppend(copy.c_str(), append.out()), QORA_STATUS_OK);
    const struct {
        const char* call;
        int (*run)(int);
        int read, fresh, committed, append;
    } rules[] = {
        {"CommitHeader", [](int h) { return qoraCommitHeader(h); }, 8, 11, 30, 30},
        {"SetVarName", [](int h) { return qoraSetVarName(h, "y", 0); }, 8, 0, 30, 30},
        {"SetVarLabel", [](int h) { return qoraSetVarLabel(h, "x", "l"); }, 8, 12, 30, 30},
        {"SetVarNValueLabel", [](int h) { return qoraSetVarNValueLabel(h, "x", 1, "l"); }, 8, 12,
         30, 30},
        {"SetCompression", [](int h) { return qoraSetCompression(h, 1); }, 8, 0, 30, 30},
        {"SetTextInfo", [](int h) { return qoraSetTextInfo(h, "t"); }, 8, 0, 30, 30},
        {"SetVariableSets", [](int h) { return qoraSetVariableSets(h, "S= x\n"); }, 8, 0, 30, 30},
        {"SetMultRespDefs", [](int h) { return qoraSetMultRespDefs(h, "$m=C 1 m x y\n"); }, 8, 0,
         30, 30},
        {"SetKIVFirst", [](int h) { return qoraSetKIVFirst(h, "k", 1); }, 8, 0, 30, 30},
        {"SetKIVGUID", [](int h) { return qoraSetKIVGUID(h, "{g}"); }, 8, 0, 30, 30},
        {"SetExtensionData", [](int h) { return qoraSetExtensionData(h, 30, 1, 1, "e"); }, 8, 0, 30,
         30},
        {"SetValueNumeric", [](int h) { return qoraSetValueNumeric(h, 1.0, 2.0); }, 8, 31, 0, 0},
        {"CommitCaseRecord", [](int h) { return qoraCommitCaseRecord(h); }, 8, 31, 0, 0},
        {"ReadCaseRecord", [](int h) { return qoraReadCaseRecord(h); }, 0, 9, 9, 9},
        {"GetReleaseInfo", [](int h) { return qoraGetReleaseInfo(h, std::array<int, 3>().data()); },
         41, 0, 0, 41},
    };
    // The fresh handle last: its define calls change it.
    for (const auto& rule : rules) {
        EXPECT_EQ(rule.run(read.get()), rule.read) << rule.call;
        EXPECT_EQ(rule.run(committed.get()), rule.committed) << rule.call;
        EXPECT_EQ(rule.run(append.get()), rule.append) << rule.call;
    }
    for (const auto& rule : rules) EXPECT_EQ(rule.run(fresh.get()), rule.fresh) << rule.call;

    char name[9] = "x";
    EXPECT_EQ(qoraGetVarCompatName(fresh.get(), "y", name), QORA_STATUS_DICT_NOT_COMMITTED);
    EXPECT_EQ(qoraGetVarCompatName(committed.get(), "x", name), QORA_STATUS_OK);
    EXPECT_STREQ(name, "X");
    EXPECT_EQ(qoraSetValueChar(append.get(), 2.0, "123456789"), QORA_STATUS_STRING_TOO_LONG);
    EXPECT_EQ(qoraSetValueChar(append.get(), 1.0, "1"), QORA_STATUS_STRING_REQUIRED);
    int compression = 0;
    EXPECT_EQ(qoraGetCompression(-1, &compression), QORA_STATUS_BAD_FILE_HANDLE);
    EXPECT_EQ(compression, 1) << "the default stays when the handle is bad";
}

// The set calls refuse what names no variable, or one of the other type,
// both when the call starts a case and when one is under way; a file
// without variables takes no case, as none could be read back.
TEST(WriteAccess, SetCallsCheckTheVariable) {
    fixture::SysFileBuilder b, none;
    OpenHandle append, empty;
    ASSERT_EQ(qoraOpenAppend(BuiltFile(b, 0).c_str(), append.out()), QORA_STATUS_OK);
    for (double bad : {0.99, -0.5, 3.0, 4294967297.0, HUGE_VAL, std::nan("")}) {
        ASSERT_EQ(qoraCommitCaseRecord(append.get()), QORA_STATUS_OK);  // no case under way
        for (int call = 0; call < 2; ++call) {
            EXPECT_EQ(qoraSetValueNumeric(append.get(), bad, 1.0), QORA_STATUS_BAD_VAR_HANDLE);
            EXPECT_EQ(qoraSetValueChar(append.get(), bad, "a"), QORA_STATUS_BAD_VAR_HANDLE);
        }
    }
    EXPECT_EQ(qoraSetValueNumeric(append.get(), 2.9, 1.0), QORA_STATUS_NUMERIC_REQUIRED);
    EXPECT_EQ(qoraSetValueChar(append.get(), 1.9, "a"), QORA_STATUS_STRING_REQUIRED);
    ASSERT_EQ(qoraOpenAppend(none.WriteTemp().c_str(), empty.out()), QORA_STATUS_OK);
    const double unit = 0;
    EXPECT_EQ(qoraCommitCaseRecord(empty.get()), QORA_STATUS_NO_VARIABLES);
    EXPECT_EQ(qoraWholeCaseOut(empty.get(), &unit), QORA_STATUS_NO_VARIABLES);
}

// Failing writes give the calls' statuses; closing never crashes and never
// leaves a count above the cases in the file.
TEST(WriteFailures, FailedWritesReportTheirStatus) {
    fixture::TempDir dir;
    const std::string gone = dir.Path() + "/gone";
    ASSERT_TRUE(std::filesystem::create_directory(gone));
    OpenHandle h;
    fixture::OpenForWrite(gone + "/x.qsf", h);
    ASSERT_EQ(qoraSetVarName(h.get(), "x", 0), QORA_STATUS_OK);
    ASSERT_TRUE(std::filesystem::remove(gone));
    EXPECT_EQ(qoraCommitHeader(h.get()), QORA_STATUS_BAD_FILE_HANDLE);
    EXPECT_EQ(qoraSetVarName(h.get(), "y", 0), QORA_STATUS_OK);  // still uncommitted

#if !defined(_WIN32)  // Windows has no device whose every write fails
    OpenHandle full;  // every write of the device fails once its buffer fills
    fixture::OpenForWrite("/dev/full", full);
    ASSERT_EQ(qoraSetVarName(full.get(), "x", 0), QORA_STATUS_OK);
    ASSERT_EQ(qoraCommitHeader(full.get()), QORA_STATUS_OK);
    int status = QORA_STATUS_OK;
    for (int i = 0; i < 100000 && status == QORA_STATUS_OK; ++i)
        status = qoraCommitCaseRecord(full.get());
    EXPECT_EQ(status, QORA_STATUS_WRITE_FAILED);
    EXPECT_EQ(qoraCommitCaseRecord(full.get()), QORA_STATUS_WRITE_FAILED);
    // The close reports what the file lacks, and frees the slot all the same.
    EXPECT_EQ(qoraCloseWrite(full.get()), QORA_STATUS_WRITE_FAILED);
    EXPECT_EQ(qoraCloseWrite(full.get()), QORA_STATUS_BAD_FILE_HANDLE);
    full.Forget();
#endif

    // A half-built case is dropped at the close.
    fixture::SysFileBuilder b;
    const std::string half = BuiltFile(b.Compressed(), 3);
    OpenHandle append;
    ASSERT_EQ(qoraOpenAppend(half.c_str(), append.out()), QORA_STATUS_OK);
    EXPECT_EQ(qoraSetValueNumeric(append.get(), 1.0, 5.0), QORA_STATUS_OK);
    EXPECT_EQ(qoraCloseAppend(append.get()), QORA_STATUS_OK);
    append.Forget();
    OpenHandle read;
    fixture::OpenForRead(half, read);
    int count = 0;
    EXPECT_EQ(qoraGetNumberofCases(read.get(), &count), QORA_STATUS_OK);
    EXPECT_EQ(count, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(qoraReadCaseRecord(read.get()), QORA_STATUS_OK);
    EXPECT_EQ(qoraReadCaseRecord(read.get()), QORA_WARN_END_OF_FILE);
}

// Appending, whether the header knows the count or not and whether the
// 64-bit case count record is there or not: the new cases follow the last
// one and both counts take them, so the file becomes byte for byte the one
// built with all of them. A file of the other byte order is refused and left
// as it was.
class Append : public ::testing::TestWithParam<fixture::DataForm> {};

TEST_P(Append, NewCasesFollowTheLastAndTheCountsTakeThemAll) {
    const auto [endian, compressed] = GetParam();
    const struct {
        int32_t headerCount;
        bool record;
    } files[] = {{3, false}, {-1, false}, {-1, true}};
    for (const auto& file : files) {
        fixture::SysFileBuilder b(endian), all(endian);
        fixture::StandardCases(b.Compressed(compressed), 3).header().caseCount = file.headerCount;
        fixture::StandardCases(all.Compressed(compressed), 5);
        if (file.record) {
            b.CaseCount64(3);
            all.CaseCount64(5);
        }
        const std::string path = b.WriteTemp();
        OpenHandle append;
        if (endian == fixture::Endian::Swapped) {
            EXPECT_EQ(qoraOpenAppend(path.c_str(), append.out()), QORA_STATUS_CANNOT_APPEND);
            EXPECT_EQ(fixture::FileBytes(path), b.Build());
            continue;
        }
        ASSERT_EQ(qoraOpenAppend(path.c_str(), append.out()), QORA_STATUS_OK);
        for (int i = 3; i < 5; ++i) {
            double units[4] = {fixture::ExpectedX(i), 0, 0, fixture::ExpectedY(i)};
            std::memcpy(&units[1], fixture::ExpectedS(i).append(4, ' ').data(), 16);
            EXPECT_EQ(qoraWholeCaseOut(append.get(), units), QORA_STATUS_OK);
        }
        EXPECT_EQ(qoraCloseAppend(append.get()), QORA_STATUS_OK);
        append.Forget();
        EXPECT_EQ(fixture::FileBytes(path), all.Build())
            << file.headerCount << (file.record ? " with" : " without");
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, Append, fixture::AllDataForms(), fixture::DataFormName);

// Cases of the file an append extends: 41 of 6 units leave the last
// compressed block partly filled (six of its eight codes).
constexpr int kBefore = 41;
constexpr int kAdded = 300;  // cases a session writes: several buffers' worth

// Values of their own in every thread, so that no case can pass for another's.
thread_local int tThread = 0;
double Number(int i) { return tThread * 1000 + i * 0.25; }
std::string Text(int i) {
    return std::to_string(tThread) + " case " + std::to_string(i) +
           std::string(size_t(i % 20), '*');
}

// Even cases value by value, odd ones as whole cases. A caller may go on
// after a failure; no case may then land out of its place.
bool WriteCases(int h, int from, int count) {
    bool ok = true;
    for (int i = from; i < from + count; ++i) {
        char record[48];
        const double number = Number(i);
        std::memcpy(record, &number, 8);
        std::memcpy(record + 8, (Text(i) + std::string(40, ' ')).data(), 40);
        ok = (i % 2 ? qoraWholeCaseOut(h, record) == 0
                    : qoraSetValueNumeric(h, 1.0, number) == 0 &&
                          qoraSetValueChar(h, 2.0, Text(i).c_str()) == 0 &&
                          qoraCommitCaseRecord(h) == 0) &&
             ok;
    }
    return ok;
}

// Opens the file and reads every case it gives, each checked against what
// was written. Returns the cases read, or -1 when the file does not open;
// claimed is the count the file states.
int ReadBack(const std::string& path, int& claimed) {
    claimed = -1;
    int h = -1;
    if (qoraOpenRead(path.c_str(), &h) != 0) return -1;
    qoraGetNumberofCases(h, &claimed);
    int read = 0;
    for (; qoraReadCaseRecord(h) == 0; ++read) {
        double number = 0;
        char text[41] = {};
        EXPECT_EQ(qoraGetValueNumeric(h, 1.0, &number), 0);
        EXPECT_EQ(qoraGetValueChar(h, 2.0, text, sizeof text), 0);
        EXPECT_EQ(number, Number(read)) << path << " case " << read;
        EXPECT_EQ(std::string(text).substr(0, Text(read).size()), Text(read)) << read;
    }
    qoraCloseRead(h);
    return read;
}

struct Session {
    const char* name;
    // Run before the fault is armed: the files the session starts from.
    std::function<void(const std::string& dir)> prepare;
    // True when every call succeeded.
    std::function<bool(const std::string& dir)> run;
    int keptCases;  // cases that must survive a failure (-1: the file may be lost)
    int allCases;   // cases the file holds when every call succeeded
};

// Writes a new file of the given cases; closing counts as a call.
bool WriteFile(const std::string& path, bool compressed, int cases) {
    int h = -1;
    if (qoraOpenWrite(path.c_str(), &h) != 0) return false;
    const bool ok = qoraSetVarName(h, "n", 0) == 0 && qoraSetVarName(h, "s", 40) == 0 &&
                    qoraSetVarLabel(h, "n", "A number") == 0 &&
                    qoraSetCompression(h, compressed ? 1 : 0) == 0 && qoraCommitHeader(h) == 0 &&
                    WriteCases(h, 0, cases);
    return qoraCloseWrite(h) == 0 && ok;
}

// A session writes the file "out.qsf" in dir; closing counts as a call.
std::vector<Session> Sessions(bool compressed) {
    auto write = [compressed](const std::string& dir) {
        return WriteFile(dir + "/out.qsf", compressed, kAdded);
    };
    auto source = [compressed](const std::string& dir) {
        ASSERT_TRUE(WriteFile(dir + "/out.qsf", compressed, kBefore));
    };
    auto append = [](const std::string& dir) {
        int h = -1;
        if (qoraOpenAppend((dir + "/out.qsf").c_str(), &h) != 0) return false;
        const bool ok = WriteCases(h, kBefore, kAdded);
        return qoraCloseAppend(h) == 0 && ok;
    };
    auto dictionary = [compressed](const std::string& dir) {
        ASSERT_TRUE(WriteFile(dir + "/dict.qsf", compressed, 1));
    };
    auto copy = [](const std::string& dir) {
        int h = -1;
        const std::string out = dir + "/out.qsf", dict = dir + "/dict.qsf";
        if (qoraOpenWriteCopy(out.c_str(), dict.c_str(), &h) != 0) return false;
        const bool ok = qoraCommitHeader(h) == 0 && WriteCases(h, 0, kAdded);
        return qoraCloseWrite(h) == 0 && ok;
    };
    auto read = [](const std::string& dir) {
        int h = -1;
        if (qoraOpenRead((dir + "/out.qsf").c_str(), &h) != 0) return false;
        int cases = 0;
        while (qoraReadCaseRecord(h) == 0) ++cases;
        return qoraCloseRead(h) == 0 && cases == kBefore;
    };
    return {{"write", [](const std::string&) {}, write, -1, kAdded},
            {"append", source, append, kBefore, kBefore + kAdded},
            {"copy", dictionary, copy, -1, kAdded},
            {"read", source, read, kBefore, kBefore}};
}

void Sweep(const Session& session, const qora::FileFault& kind) {
    for (int64_t n = 1;; ++n) {
        fixture::TempDir dir;
        session.prepare(dir.Path());
        qora::FileFault fault = kind;
        fault.failAt = n;
        qora::InjectFileFault(fault);
        const bool ok = session.run(dir.Path());
        const bool fired = qora::CountedFileCalls() >= n;
        qora::InjectFileFault({});
        const std::string where = std::string(session.name) + " call " + std::to_string(n);
        EXPECT_TRUE(ok || fired) << where;
        // A failure the library can work around (a probe that meets no file)
        // may leave the session whole; then the file must be too.
        int claimed = -1;
        const int read = ReadBack(dir.Path() + "/out.qsf", claimed);
        if (ok) {
            EXPECT_EQ(read, session.allCases) << where;
            EXPECT_EQ(claimed, session.allCases) << where;
        } else {
            EXPECT_GE(read, session.keptCases) << where;
            EXPECT_TRUE(read < 0 || claimed <= read) << where << ": claims " << claimed;
        }
        if (!fired || ::testing::Test::HasFailure()) return;
    }
}

TEST(FaultSweep, EveryFailingDeviceCallIsReportedAndLosesNothingWritten) {
    const qora::FileFault kinds[] = {
        {qora::kFileOpen | qora::kFileRead | qora::kFileWrite | qora::kFileSeek, 0, EIO, false},
        {qora::kFileWrite, 0, ENOSPC, true},
    };
    for (bool compressed : {false, true}) {
        for (const Session& session : Sessions(compressed)) {
            for (const qora::FileFault& kind : kinds) {
                SCOPED_TRACE(std::string(session.name) + (compressed ? " compressed" : " raw") +
                             (kind.shortWrite ? " short write" : " I/O error"));
                Sweep(session, kind);
            }
        }
    }
    // Reading writes nothing: armed for writes, the fault counts no call of a
    // reading session; armed for reads, it fails the session's first read.
    const std::vector<Session> sessions = Sessions(false);
    for (const unsigned calls : {unsigned(qora::kFileWrite), unsigned(qora::kFileRead)}) {
        fixture::TempDir dir;
        sessions.back().prepare(dir.Path());
        qora::InjectFileFault({calls, 1, EIO, false});
        EXPECT_EQ(sessions.back().run(dir.Path()), calls == qora::kFileWrite);
        EXPECT_EQ(qora::CountedFileCalls() > 0, calls == qora::kFileRead);
        qora::InjectFileFault({});
    }
}

// Each thread appends to a file of its own and reads it back, while the
// process-wide tables serve every thread.
TEST(Threads, EachThreadWritesAppendsAndReadsItsOwnFiles) {
    std::vector<std::thread> threads;
    for (int t = 1; t <= 4; ++t) {
        threads.emplace_back([t] {
            tThread = t;
            for (bool compressed : {false, true, false}) {
                const fixture::TempDir dir;
                const Session append = Sessions(compressed)[1];  // "append"
                append.prepare(dir.Path());
                EXPECT_TRUE(append.run(dir.Path())) << "thread " << t;
                int claimed = -1;
                EXPECT_EQ(ReadBack(dir.Path() + "/out.qsf", claimed), append.allCases);
                EXPECT_EQ(claimed, append.allCases);
                double date = 0;
                EXPECT_EQ(qoraConvertDate(6, 12, 2026, &date), QORA_STATUS_OK);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
}

}  // namespace
