// The public interface: the export table against the header and against what
// the built shared library really exports, every call at the boundary, and
// the header as callers see it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "api_handles.h"
#include "qoraio32.h"
#include "run_tool.h"
#include "sysfile_builder.h"

namespace {

// A probe calls a call with made-up arguments: the given handle as its first
// integer, 30 for other integers (a subtype callers may use, a buffer size),
// 1.0 for doubles and, for pointers, a place of their own holding "ID". The
// outputs (pointers to writable data) are numbered from 0; the one numbered
// nullAt, or every one for kEveryOutput, is left out.
constexpr int kEveryOutput = -2;
alignas(16) char gPlaces[8][1024];

template <typename A>
constexpr bool kIsOutput = std::is_pointer_v<A> && !std::is_const_v<std::remove_pointer_t<A>>;

// Argument of the given position: outputs are counted as they come.
template <typename A>
A Argument(int& position, int& output, int handle, int nullAt) {
    char* place = gPlaces[position++];
    if constexpr (std::is_same_v<A, int>) {
        return position == 1 ? handle : 30;
    } else if constexpr (std::is_same_v<A, double>) {
        return 1.0;
    } else if constexpr (kIsOutput<A>) {
        const int number = output++;
        return number == nullAt || nullAt == kEveryOutput ? nullptr : reinterpret_cast<A>(place);
    } else {
        return reinterpret_cast<A>(place);
    }
}

template <auto call, typename... A>
int Probe([[maybe_unused]] int handle, [[maybe_unused]] int nullAt) {
    for (char* place : gPlaces) std::strcpy(place, "ID");
    [[maybe_unused]] int position = 0, output = 0;
    // A braced list is evaluated in order.
    const std::tuple<A...> arguments{Argument<A>(position, output, handle, nullAt)...};
    return std::apply(call, arguments);
}

// What the declaration of a call tells: its argument bytes as 32-bit stdcall
// counts them, its outputs, whether its first argument is an integer, and
// its probe when it returns a status.
struct Declared {
    int bytes;
    int outputs;
    bool firstIsInt;
    int (*probe)(int handle, int nullAt);
};

template <auto call, typename R, typename... A>
constexpr Declared Declaration(R(QORA_API*)(A...)) {
    Declared declared{
        (0 + ... + (std::is_same_v<A, double> ? 8 : 4)), (0 + ... + int(kIsOutput<A>)),
        std::is_same_v<std::tuple_element_t<0, std::tuple<A..., void>>, int>, nullptr};
    if constexpr (std::is_same_v<R, int>) declared.probe = Probe<call, A...>;
    return declared;
}

struct Call {
    std::string name;
    int bytes;
    std::string plain;
    bool built;
    Declared declared;  // that of the plain name
};

const std::vector<Call> kCalls = {
#define QORA_CALL(name, bytes, plain, state) \
    {#name, bytes, #plain, std::string(#state) == "BUILT", Declaration<&plain>(&plain)},
#include "qoraexports.def"
#undef QORA_CALL
};

TEST(ExportTable, HasEveryCallBuiltOnceUnderItsDecoratedNameAndTheIrregularAlias) {
    ASSERT_EQ(kCalls.size(), 116u);
    std::set<std::string> names, plains, decorated;
    for (const Call& call : kCalls) {
        EXPECT_TRUE(names.insert(call.name).second) << call.name;
        EXPECT_TRUE(plains.insert(call.plain).second) << call.plain;
        decorated.insert(call.name + "@" + std::to_string(call.bytes));
        EXPECT_EQ(call.bytes, call.declared.bytes) << call.name;
        EXPECT_TRUE(call.built) << call.name << " is not built";
        // The one call exported under a name that is not its plain name.
        const bool alias = call.name == "qoraIsCompatibleEncoding";
        EXPECT_EQ(call.plain, alias ? "qoraIsCompatibleEndoding" : call.name);
    }
    for (const char* name :
         {"qoraIsCompatibleEncoding@8", "qoraOpenRead@8", "qoraSysmisVal@0", "qoraConvertTime@24",
          "qoraSetVarNMissingValues@36", "qoraGetVarNValueLabelLong@28", "qoraAddMultRespDefN@28",
          "qoraGetInterfaceEncoding@0"})
        EXPECT_EQ(decorated.count(name), 1u) << name;
}

// The DLL's table is read on the build host (the ExportTable test of the
// Windows build).
#if !defined(_WIN32)
TEST(ExportTable, LibraryExportsExactlyTheBuiltPlainNames) {
    std::set<std::string> built, exported;
    for (const Call& call : kCalls)
        if (call.built) built.insert(call.plain);
    std::istringstream lines(
        fixture::RunTool("nm -D --defined-only '" QORA_LIBRARY_PATH "'").output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (!(fields >> address >> type >> name)) continue;
        EXPECT_EQ(built.count(name), 1u) << "exported but not a built call: " << name;
        EXPECT_TRUE(type == "T" || type == "W") << name << " is not a function";
        exported.insert(name);
    }
    ASSERT_FALSE(exported.empty()) << "nm found nothing in " QORA_LIBRARY_PATH;
    for (const std::string& name : built)
        EXPECT_EQ(exported.count(name), 1u) << "built but not exported: " << name;
}
#endif

// Every call that takes a handle refuses a bad one, and every call refuses
// each output left out, before it looks at anything else: the call's catch-all
// or, where noted, the call's own status.
TEST(ExportTable, EveryCallRefusesABadHandleAndEachOutputLeftOut) {
    fixture::SysFileBuilder b;
    b.Numeric("ID").Label("Number").Missing({9.0});
    b.ValueLabels({{1.0, "one"}}, {b.Slot("ID")});
    b.Case({1.0});
    fixture::OpenHandle read, closed;
    fixture::OpenForRead(b.WriteTemp(), read);
    // A file of its own: Windows refuses to rewrite a file that is open.
    fixture::OpenForRead(b.WriteTemp("closed.qsf"), closed);
    ASSERT_EQ(qoraCloseRead(closed.get()), QORA_STATUS_OK);
    // The value calls look at their output only when a case is loaded.
    ASSERT_EQ(qoraReadCaseRecord(read.get()), QORA_STATUS_OK);
    // Calls whose first integer is not a file handle.
    const std::set<std::string> noHandle = {"qoraConvertDate", "qoraConvertTime",
                                            "qoraSetInterfaceEncoding"};
    const int kIn = QORA_STATUS_READ_FAILED, kOpen = QORA_STATUS_BAD_FILE;
    const int kDate = QORA_STATUS_BAD_DATE, kTime = QORA_STATUS_BAD_TIME;
    const int kString = QORA_STATUS_STRING_REQUIRED;  // "ID" names a number
    // The status for each output left out, where it is not the catch-all 5. A
    // length output and missing values may be left out; the file holds no KIV
    // data, which qoraGetKIVFirst tells before it looks at its buffer.
    // clang-format off
    const std::map<std::string, std::vector<int>> notFive = {
        {"qoraOpenRead", {kOpen}}, {"qoraOpenWrite", {kOpen}}, {"qoraOpenAppend", {kOpen}},
        {"qoraOpenWriteCopy", {kIn}}, {"qoraWholeCaseIn", {kIn}}, {"qoraGetValueNumeric", {kIn}},
        {"qoraGetValueChar", {kString}}, {"qoraHostSysmisVal", {0}}, {"qoraLowHighVal", {0, 0}},
        {"qoraConvertDate", {kDate}}, {"qoraConvertQORADate", {kDate, kDate, kDate}},
        {"qoraConvertTime", {kTime}}, {"qoraConvertQORATime", {kTime, kTime, kTime, kTime}},
        {"qoraGetVarLabelLong", {5, 0}}, {"qoraGetVarNValueLabelLong", {5, 0}},
        {"qoraGetVarCValueLabelLong", {5, kString}}, {"qoraGetVarNMissingValues", {5, 0, 0, 0}},
        {"qoraGetVarCMissingValues", {5, kString, kString, kString}},
        {"qoraGetExtensionDataDesc", {kIn, kIn}}, {"qoraGetExtensionData", {kIn, kIn}},
        {"qoraGetTextInfo", {kIn}}, {"qoraGetKIVGUID", {kIn}}, {"qoraGetKIVInfo", {kIn, kIn}},
        {"qoraGetKIVFirst", {QORA_WARN_NO_KIV_INFO, kIn}}, {"qoraGetKIVNext", {kIn, kIn}},
        {"qoraGetMultRespDefs", {kIn}}, {"qoraGetVariableSets", {kIn}},
        {"qoraGetDateVariables", {kIn, kIn}}};
    // clang-format on
    for (const Call& call : kCalls) {
        if (call.declared.probe == nullptr) continue;  // returns no status
        SCOPED_TRACE(call.name);
        if (call.declared.firstIsInt && noHandle.count(call.name) == 0) {
            for (int bad : {-1, 100, closed.get()})
                EXPECT_EQ(call.declared.probe(bad, -1), QORA_STATUS_BAD_FILE_HANDLE) << bad;
        }
        // The free calls take back nothing from null pointers.
        if (call.name.rfind("qoraFree", 0) == 0) {
            EXPECT_EQ(call.declared.probe(read.get(), kEveryOutput), QORA_STATUS_OK);
            continue;
        }
        const auto own = notFive.find(call.name);
        for (int k = 0; k < call.declared.outputs; ++k) {
            const int expected = own != notFive.end() ? own->second.at(size_t(k)) : 5;
            EXPECT_EQ(call.declared.probe(read.get(), k), expected) << "output " << k;
        }
    }
}

// The definition's layout on this build (412 bytes where pointers take 4).
constexpr size_t kPointer = sizeof(char*);
static_assert(offsetof(qoraMultRespDef, label) == 65);
static_assert(offsetof(qoraMultRespDef, isDichotomy) == 324);
static_assert(offsetof(qoraMultRespDef, isNumeric) == 328);
static_assert(offsetof(qoraMultRespDef, useCategoryLabels) == 332);
static_assert(offsetof(qoraMultRespDef, useFirstVarLabel) == 336);
static_assert(offsetof(qoraMultRespDef, reserved) == 340);
static_assert(offsetof(qoraMultRespDef, numericCountedValue) == 396);
static_assert(offsetof(qoraMultRespDef, countedValue) == 400);
static_assert(offsetof(qoraMultRespDef, varNames) == 400 + kPointer);
static_assert(offsetof(qoraMultRespDef, numVars) == 400 + 2 * kPointer);
static_assert(sizeof(qoraMultRespDef) ==
              (400 + 3 * kPointer + sizeof(int) - 1) / kPointer * kPointer);
static_assert(kPointer != 4 || sizeof(qoraMultRespDef) == 412);

TEST(PublicHeader, CompilesAsStrictC) {
    const std::string data = QORA_TEST_DATA_DIR;  // <source>/tests/data
    const std::string header = data.substr(0, data.rfind("/tests/")) + "/api/qoraio32.h";
    if (std::system("command -v cc >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C compiler";
    const std::string command =
        "cc -std=c99 -pedantic -Wall -Wextra -Werror -fsyntax-only -x c '" + header + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
