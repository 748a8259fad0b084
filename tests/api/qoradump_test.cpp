// The dump tool on the example file: its CSV, its dictionary text, its
// ranges and its error reports, as a user sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>

#include "qoraio32.h"
#include "run_tool.h"
#include "sysfile_builder.h"

namespace {

using DumpResult = fixture::ToolRun;

DumpResult Dump(const std::string& arguments) {
    return fixture::RunTool(std::string(QORADUMP_PATH) + " " + arguments);
}

const std::string kSample = QORA_EXAMPLES_DIR "/sample.qsf";

TEST(QoraDump, CasesAreCsvWithQuotingTrimmingAndEmptyMissing) {
    const DumpResult run = Dump("--cases " + kSample);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Only the first line is compared, so this checks the header row in isolation from the case
    // rows.
    EXPECT_EQ(run.output.substr(0, run.output.find('\n')),
              "Id,Sex,Score,City,Remark,Born,CountryOfBirth,InterviewerComments");
    // Case 1's last cell is 279 dashes plus the 21 bytes of " end of a long remark", 300 bytes in
    // all, which fills the 300-byte InterviewerComments string exactly.
    EXPECT_NE(run.output.find("\n1,1,87.5,LDN,friendly,1970-01-01,United Kingdom," +
                              std::string(279, '-') + " end of a long remark\n"),
              std::string::npos);
    // A cell holding quotes is wrapped in quotes, and each inner quote is doubled.
    EXPECT_NE(run.output.find("\n2,2,92,PAR,\"said \"\"no comment\"\"\","), std::string::npos);
    // Sex 9 and Score -5 are declared missing values, and City "NONE" is a declared missing
    // string, yet all three print as stored. The trailing empty cells are blank strings.
    EXPECT_NE(run.output.find("\n3,9,-5,NONE,,,,\n"), std::string::npos);
    // A date value of 0 prints as 1582-10-14, and a system-missing Sex prints as an empty cell.
    EXPECT_NE(run.output.find("\n6,,70,PAR,,1582-10-14,,\n"), std::string::npos);  // date 0
    // A comma inside a cell forces quoting, while a system-missing Score stays an empty, unquoted
    // cell.
    EXPECT_NE(run.output.find("\n4,1,,LDN,\"late, then left early\","), std::string::npos);
    // Leading blanks are kept and do not by themselves cause quoting.
    EXPECT_NE(run.output.find("\n5,2,64.25,ROM,  leading blanks kept,"), std::string::npos);
    // The 13 newlines are the header plus one line for each of the 12 cases, so every line, the
    // last included, ends in a newline.
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 13);
}

TEST(QoraDump, RangeSeeksToTheFirstCaseAndStopsAfterTheLast) {
    // The range is 1-based and inclusive at both ends: --from 11 --to 12 gives exactly cases 11
    // and 12.
    const DumpResult run = Dump("--cases --from 11 --to 12 " + kSample);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output,
              "Id,Sex,Score,City,Remark,Born,CountryOfBirth,InterviewerComments\n"
              "11,1,-1,NONE,refused the test,1968-05-01,,\n"
              "12,2,79,PAR,the last one,2010-01-02,,\n");

    // A start past the last case (12) is not an error: the run exits 0 and prints only the header,
    // so the output holds exactly one newline.
    const DumpResult past = Dump("--cases --from 20 " + kSample);
    EXPECT_EQ(past.exitCode, 0) << past.output;
    EXPECT_EQ(std::count(past.output.begin(), past.output.end(), '\n'), 1);
}

// Every property of the variables, the sets, the date variables and the
// records stored as they are.
TEST(QoraDump, DictionaryShowsEveryProperty) {
    const DumpResult run = Dump("--dict " + kSample);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string& output = run.output;
    // clang-format off
    for (const char* line : {
             "Variables: 8\n", "Cases: 12\n", "Case size: 400 bytes\n",
             "attribute: Source = \"fixture builder\"\n", "2. Sex (numeric)\n",
             "    label: Sex of respondent\n", "    missing values: 9\n",
             "    value label: 2 = \"Female\"\n", "    missing values: -99 thru -1\n",
             "4. City (string, 6 bytes)\n", "    missing values: \"NONE\"\n",
             "    value label: \"LDN\" = \"London\"\n", "    print format: DATE11\n",
             "    measurement level scale, alignment right, column width 8\n",
             "    attribute: Unit = \"points\"\n", "7. CountryOfBirth (string, 20 bytes)\n",
             "    value label: \"France\" = \"Born in France\"\n",
             "8. InterviewerComments (string, 300 bytes)\n",
             "Multiple response set $ones (dichotomy, counted value \"1\"), label \"Ones\": Id Sex\n",
             "Multiple response set $scores (categories), label \"Scores\": Id Score\n",
             "Variable set: Answers= Sex Score City\n", "Date variables: 1, numbers 0 1 1 1\n",
             "    value position 1, type 2, value 1\n", "Extension record 30: 3 elements of 4 bytes\n"})
        // clang-format on
        EXPECT_NE(output.find(line), std::string::npos) << line;
    // A dictionary dump must contain no case CSV, which would begin with the header row "Id,Sex".
    EXPECT_EQ(output.find("Id,Sex"), std::string::npos);
}

TEST(QoraDump, ErrorsNameTheStatusAndExitNonZero) {
    fixture::TempDir dir;
    const std::string bad = dir.Path() + "/bad.qsf";
    std::ofstream(bad) << "not a system file";
    const DumpResult run = Dump(bad);
    // Exit status 1 marks a file the library refuses, and the report names the status together
    // with its number.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("QORA_STATUS_BAD_FILE (6)"), std::string::npos) << run.output;

    // Usage errors exit with 2: a --from of 0 (ranges start at 1), --dict together with --cases,
    // and no file given at all.
    EXPECT_EQ(Dump("--from 0 " + kSample).exitCode, 2);
    EXPECT_EQ(Dump("--dict --cases " + kSample).exitCode, 2);
    EXPECT_EQ(Dump("").exitCode, 2);
}

// What every command-line user expects of both tools: help and version on
// standard output, "-" for standard input and output, --opt=value, a full
// disk reported, and the documented exit statuses.
TEST(QoraDump, BothToolsKeepTheCommandLineConventions) {
    // The cases rely on shell redirection, pipes and /dev/full, so the test is skipped where no
    // POSIX shell is available.
    QORA_SKIP_WITHOUT_POSIX_SHELL();
    const std::string version = std::to_string(QORAIO32_VERSION_MAJOR) + "." +
                                std::to_string(QORAIO32_VERSION_MINOR) + "." +
                                std::to_string(QORAIO32_VERSION_PATCH);
    // The three version parts joined with dots must match the version string that both tools
    // print.
    EXPECT_EQ(version, QORAIO32_VERSION_STRING);
    // Each case gives a shell line, its expected exit status and a text that must appear somewhere
    // in its output.
    const struct {
        std::string commands;
        int exitCode;
        std::string output;
    } cases[] = {
        {"$D --help", 0, "usage: qoradump [OPTION]... FILE\n"},
        {"$C -h 2>/dev/null", 0, "usage: qoraconv [OPTION]... INPUT OUTPUT\n"},
        {"$D --version", 0, "qoradump (qoraio32) " + version + "\n"},
        {"$C --version", 0, "qoraconv (qoraio32) " + version + "\n"},
        {"$D --cases --from=11 --to 11 - < $S", 0, "\n11,1,-1,NONE,refused the test,"},
        {"$C $S - | $C - - | $D --cases -", 0, "\n12,2,79,PAR,the last one,2010-01-02,,\n"},
        {"$D $S > /dev/full", 1, "qoradump: standard output: writing failed (No space left"},
        {"$C $S - > /dev/full", 1, "qoraconv: standard output: writing failed (No space left"},
        {"$C $S", 2, "usage: qoraconv"},
        {"$D --to=x $S", 2, "usage: qoradump"},
    };
    for (const auto& c : cases) {
        // Assignments with no command set shell variables for the rest of the line, so each case
        // can refer to the tools and the sample as $D, $C and $S.
        const fixture::ToolRun run =
            fixture::RunTool(std::string("D=") + QORADUMP_PATH + " C=" + QORACONV_PATH +
                             " S=" + kSample + " && { " + c.commands + "; }");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.commands << "\n" << run.output;
        EXPECT_NE(run.output.find(c.output), std::string::npos) << c.commands << "\n" << run.output;
    }
}

TEST(QoraDump, Utf8ShowsAFileInACodePageConverted) {
    fixture::SysFileBuilder b;
    // The long name and the one case value are the same two GBK bytes, and the file's encoding
    // record says GBK.
    b.String("S", 4).LongName("\xD6\xD0");
    b.Encoding("GBK").LongNames().Case({"\xD6\xD0"});
    // With --utf8 the dump converts from the file's code page: the 4-byte string is reported as 12
    // bytes, and the name and the value both appear as the three-byte UTF-8 sequence expected
    // below.
    const DumpResult run = Dump("--utf8 " + b.WriteTemp());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char* line :
         {"Encoding: GBK\nCode page: 936\n", "1. \xE4\xB8\xAD (string, 12 bytes)",
          "\n\xE4\xB8\xAD\n\xE4\xB8\xAD\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line;
}

}  // namespace
