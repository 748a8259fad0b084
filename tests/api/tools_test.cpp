// The tools as a user runs them, on the example file and on files made for
// the test: the dump's CSV, dictionary text, ranges and errors; the
// converter's CSV and its JSON dictionary to a system file and back
// unchanged, what it makes of a bare CSV, and each kind of bad input stopped
// with its line, a sentence and no output left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "api_handles.h"
#include "run_tool.h"
#include "sample_file.h"

namespace {

using fixture::ToolRun;

ToolRun Conv(const std::string& arguments) {
    return fixture::RunTool(std::string(QORACONV_PATH) + " " + arguments);
}

ToolRun Dump(const std::string& arguments) {
    return fixture::RunTool(std::string(QORADUMP_PATH) + " " + arguments);
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

const std::string kSample = QORA_EXAMPLES_DIR "/sample.qsf";

// A shell line as a user types it, run in a directory of its own beside
// in.csv and in.json, with the dump tool as $D, the converter as $C and the
// example file as $S: it exits as given and says the text given, and leaves
// in.csv as it was and no part of an output behind.
struct ShellLine {
    std::string commands;
    int exitCode;
    std::string output, csv = "", json = "";
};

ToolRun ExpectShellLine(const ShellLine& line) {
    fixture::TempDir dir;
    std::ofstream(dir.Path() + "/in.csv") << line.csv;
    std::ofstream(dir.Path() + "/in.json") << line.json;
    const ToolRun run =
        fixture::RunTool("cd " + dir.Path() + " && D=" + QORADUMP_PATH + " C=" + QORACONV_PATH +
                         " S=" + kSample + " && { " + line.commands + "; }");
    const std::string where = line.commands + "\n" + run.output;
    EXPECT_EQ(run.exitCode, line.exitCode) << where;
    EXPECT_NE(run.output.find(line.output), std::string::npos) << where;
    EXPECT_EQ(fixture::FileText(dir.Path() + "/in.csv"), line.csv) << where;
    EXPECT_FALSE(Exists(dir.Path() + "/o.qsf.part")) << where;
    return run;
}

// The committed example file is the sample the fixture builder makes, byte
// for byte. Run with QORA_REGENERATE_EXAMPLE=1 to rewrite it after a change.
TEST(ExampleFile, CommittedCopyMatchesTheSample) {
    const fixture::Bytes sample = fixture::SampleFile();
    if (const char* flag = std::getenv("QORA_REGENERATE_EXAMPLE"); flag && *flag == '1') {
        std::ofstream out(kSample, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(sample.data()), std::streamsize(sample.size()));
        ASSERT_TRUE(out.good()) << kSample;
    }
    EXPECT_EQ(fixture::FileBytes(kSample), sample)
        << kSample << " is stale: rerun with QORA_REGENERATE_EXAMPLE=1";
}

// A range seeks to its first case and stops after its last.
TEST(QoraDump, CasesAreCsvWithQuotingTrimmingEmptyMissingAndRanges) {
    const ToolRun run = Dump("--cases " + kSample);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string head = "Id,Sex,Score,City,Remark,Born,CountryOfBirth,InterviewerComments\n";
    EXPECT_EQ(run.output.substr(0, head.size()), head);
    EXPECT_NE(run.output.find("\n1,1,87.5,LDN,friendly,1970-01-01,United Kingdom," +
                              std::string(279, '-') + " end of a long remark\n"),
              std::string::npos);
    EXPECT_NE(run.output.find("\n2,2,92,PAR,\"said \"\"no comment\"\"\","), std::string::npos);
    EXPECT_NE(run.output.find("\n3,9,-5,NONE,,,,\n"), std::string::npos);
    EXPECT_NE(run.output.find("\n6,,70,PAR,,1582-10-14,,\n"), std::string::npos);  // date 0
    EXPECT_NE(run.output.find("\n4,1,,LDN,\"late, then left early\","), std::string::npos);
    EXPECT_NE(run.output.find("\n5,2,64.25,ROM,  leading blanks kept,"), std::string::npos);
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 13);

    const ToolRun range = Dump("--cases --from 11 --to 12 " + kSample);
    EXPECT_EQ(range.exitCode, 0) << range.output;
    EXPECT_EQ(range.output, head +
                                "11,1,-1,NONE,refused the test,1968-05-01,,\n"
                                "12,2,79,PAR,the last one,2010-01-02,,\n");
    const ToolRun past = Dump("--cases --from 20 " + kSample);
    EXPECT_EQ(past.exitCode, 0) << past.output;
    EXPECT_EQ(past.output, head);
}

// Every property of the variables, the sets, the date variables and the
// records stored as they are.
TEST(QoraDump, DictionaryShowsEveryProperty) {
    const ToolRun run = Dump("--dict " + kSample);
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
    EXPECT_EQ(output.find("Id,Sex"), std::string::npos);
}

TEST(QoraDump, ErrorsNameTheStatusAndExitNonZero) {
    fixture::TempDir dir;
    const std::string bad = dir.Path() + "/bad.qsf";
    std::ofstream(bad) << "not a system file";
    const ToolRun run = Dump(bad);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("QORA_STATUS_BAD_FILE (6)"), std::string::npos) << run.output;

    EXPECT_EQ(Dump("--from 0 " + kSample).exitCode, 2);
    EXPECT_EQ(Dump("--dict --cases " + kSample).exitCode, 2);
    EXPECT_EQ(Dump("").exitCode, 2);
}

// What every command-line user expects of both tools: help and version on
// standard output, "-" for standard input and output, --opt=value, a full
// disk reported, and the documented exit statuses.
TEST(QoraDump, BothToolsKeepTheCommandLineConventions) {
    QORA_SKIP_WITHOUT_POSIX_SHELL();
    const std::string version = std::to_string(QORAIO32_VERSION_MAJOR) + "." +
                                std::to_string(QORAIO32_VERSION_MINOR) + "." +
                                std::to_string(QORAIO32_VERSION_PATCH);
    EXPECT_EQ(version, QORAIO32_VERSION_STRING);
    const ShellLine lines[] = {
        {"$D --help", 0, "usage: qoradump [OPTION]... FILE\n"},
        {"$C -h 2>/dev/null", 0, "usage: qoraconv [OPTION]... INPUT OUTPUT\n"},
        {"$D --version", 0, "qoradump (qoraio32) " + version + "\n"},
        {"$C --version", 0, "qoraconv (qoraio32) " + version + "\n"},
        {"$D --cases --from=11 --to 11 - < $S", 0, "\n11,1,-1,NONE,refused the test,"},
        {"$C $S - | $C - - | $D --cases -", 0, "\n12,2,79,PAR,the last one,2010-01-02,,\n"},
        {"$D $S > /dev/full", 1, "qoradump: standard output: writing failed (No space left"},
        {"$C $S - > /dev/full", 1, "qoraconv: standard output: writing failed (No space left"},
        {"$C $S", 2, "usage: qoraconv"},
        {"$D --to=x $S", 2, "usage: qoradump"}};
    for (const ShellLine& line : lines) ExpectShellLine(line);
}

TEST(QoraDump, Utf8ShowsAFileInACodePageConverted) {
    fixture::SysFileBuilder b;
    b.String("S", 4).LongName("\xD6\xD0");
    b.Encoding("GBK").LongNames().Case({"\xD6\xD0"});
    const ToolRun run = Dump("--utf8 " + b.WriteTemp());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char* line :
         {"Encoding: GBK\nCode page: 936\n", "1. \xE4\xB8\xAD (string, 12 bytes)",
          "\n\xE4\xB8\xAD\n\xE4\xB8\xAD\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line;
}

const char kCsv[] =
    "YEAR_,DATE_,Id,Score,Born,Seen,City,Note\n"
    "2001,A,1,12.5,1970-01-01,2020-02-29 23:59:59,LDN,\"said \"\"hi\"\", left\"\n"
    "2002,B,2,,1582-10-14,,PAR,\"two\nlines\"\n"
    "2003,C,3,-1e+100,,1999-12-31 00:00:00,NONE,\n";

// Every property a side file can give; Seen and Note keep what the cells say.
// The date variables end with their key, DATE_.
const char kDictionary[] = R"({"file": {"dateVariables": [1, 7, 1, 3, 4, 1, 1, 2, 5, 2, 11, 0]},
 "variables": [
 {"name": "Id", "label": "Respondent", "format": "F4.0", "missingValues": [9, 99],
  "valueLabels": [{"value": 1, "label": "first"}], "level": "nominal", "alignment": "center",
  "columns": 6},
 {"name": "Score", "format": "F8.2", "writeFormat": "COMMA10.2", "missingValues": [999],
  "missingRange": {"low": -99, "high": -1}, "level": "scale"},
 {"name": "Born", "format": "ADATE10"},
 {"name": "City", "type": "string", "width": 8, "missingValues": ["NONE"],
  "valueLabels": [{"value": "LDN", "label": "London"}], "alignment": "right"}
]})";

TEST(QoraConv, CsvAndDictionaryComeBackUnchanged) {
    fixture::TempDir dir;
    const std::string base = dir.Path() + "/";
    std::ofstream(base + "in.csv", std::ios::binary) << kCsv;
    std::ofstream(base + "in.json", std::ios::binary) << kDictionary;

    // Dictionary, input and output of each step; the first compresses.
    const char* const steps[][3] = {{"in.json", "in.csv", "one.qsf"},
                                    {"one.json", "one.qsf", "one.csv"},
                                    {"one.json", "one.csv", "two.qsf"},
                                    {"two.json", "two.qsf", "two.csv"}};
    for (const auto& [dict, input, output] : steps) {
        const ToolRun run =
            Conv((std::string(input) == "in.csv" ? "--compress --dict " : "--dict ") + base + dict +
                 " " + base + input + " " + base + output);
        ASSERT_EQ(run.exitCode, 0) << input << ": " << run.output;
    }
    EXPECT_EQ(fixture::FileText(base + "one.csv"), kCsv);
    EXPECT_EQ(fixture::FileText(base + "two.csv"), kCsv);
    EXPECT_EQ(fixture::FileText(base + "two.json"), fixture::FileText(base + "one.json"));
    EXPECT_EQ(Dump("--json " + base + "two.qsf").output, fixture::FileText(base + "one.json"));

    // Each property given comes back as given.
    const auto given = nlohmann::json::parse(kDictionary);
    const auto written = nlohmann::json::parse(fixture::FileText(base + "one.json"));
    EXPECT_EQ(written["file"]["dateVariables"], given["file"]["dateVariables"]);
    ASSERT_EQ(written["variables"].size(), 8u);
    for (const auto& entry : given["variables"]) {
        const auto match = std::find_if(written["variables"].begin(), written["variables"].end(),
                                        [&](const auto& w) { return w["name"] == entry["name"]; });
        ASSERT_NE(match, written["variables"].end()) << entry["name"];
        for (const auto& item : entry.items())
            EXPECT_EQ((*match)[item.key()], item.value()) << entry["name"] << " " << item.key();
    }
}

TEST(QoraConv, ASpreadsheetCsvGetsTypesFromItsCellsAndNamesRepaired) {
    fixture::TempDir dir;
    const std::string csv = dir.Path() + "/in.csv", out = dir.Path() + "/out.qsf";
    // As a spreadsheet saves it: a byte order mark and CRLF line ends.
    std::ofstream(csv, std::ios::binary) << "\xEF\xBB\xBF"
                                            "first name,2nd,Age,age,When,Stamp,with\r\n"
                                            "Ann,x,31,1.25,2020-01-31,2020-01-31 10:20:30,\r\n"
                                            "Bob,\"y, z\",,2,2021-02-28,,\r\n";
    const ToolRun run = Conv(csv + " " + out);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* notice : {"in.csv line 1: column 1 (\"first name\") is named first_name.\n",
                               "in.csv line 1: column 2 (\"2nd\") is named V2nd.\n",
                               "in.csv line 1: column 4 (\"age\") is named age_2.\n",
                               "in.csv line 1: column 7 (\"with\") is named with_.\n"})
        EXPECT_NE(run.output.find(notice), std::string::npos) << notice << run.output;

    const std::string dump = Dump(out).output;
    for (const char* line :
         {"1. first_name (string, 3 bytes)\n    label: first name\n    print format: A3\n",
          "2. V2nd (string, 4 bytes)\n    label: 2nd\n",
          "3. Age (numeric)\n    print format: F8.0\n",
          "4. age_2 (numeric)\n    label: age\n    print format: F8.2\n",
          "5. When (numeric)\n    print format: DATE11\n",
          "6. Stamp (numeric)\n    print format: DATETIME20\n",
          "first_name,V2nd,Age,age_2,When,Stamp,with_\n"
          "Ann,x,31,1.25,2020-01-31,2020-01-31 10:20:30,\n"
          "Bob,\"y, z\",,2,2021-02-28,,\n"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << dump;
}

// Every kind of record of the example file travels through CSV and JSON and
// back: the dump of the dictionary and the JSON come back the same, but for
// the date variables, which name no YEAR_ (or other date) variable and which
// the library therefore does not take back, and says so.
TEST(QoraConv, EveryKindOfRecordComesBackThroughCsvAndJson) {
    fixture::TempDir dir;
    const std::string base = dir.Path() + "/";
    const ToolRun run =
        Conv("--dict " + base + "s.json " + kSample + " " + base + "s.csv && " + QORACONV_PATH +
             " --quiet --dict " + base + "s.json " + base + "s.csv " + base + "back.qsf");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("s.json line 2: the library refuses the date variables"),
              std::string::npos);
    std::string dumps[2];
    for (int i = 0; i < 2; ++i) {
        dumps[i] = Dump("--dict " + (i ? base + "back.qsf" : kSample)).output;
        const size_t date = dumps[i].find("Date variables:");
        if (date != std::string::npos)
            dumps[i].erase(date, dumps[i].find("Extension record") - date);
    }
    EXPECT_EQ(dumps[1], dumps[0]);
    auto written = nlohmann::json::parse(fixture::FileText(base + "s.json"));
    written["file"].erase("dateVariables");
    EXPECT_EQ(nlohmann::json::parse(Dump("--json " + base + "back.qsf").output), written);
}

// CSV as programs export it: each row's file converted with its options,
// then dumped; the converter tells the columns' types unless told not to.
TEST(QoraConv, ReadsTheDialectsOfRealCsv) {
    QORA_SKIP_WITHOUT_POSIX_SHELL();
    const struct {
        std::string csv, options, output;
    } cases[] = {
        {"Name;Wert;Datum\r\nA; 1,5 ;31.12.2020\rB;+2;01.02.2021\r\n", "--decimal ,",
         "Name,Wert,Datum\nA,1.5,2020-12-31\nB,2,2021-02-01\n"},
        {"a\tb\n1\tNaN\n-\t2\n.\t3\n", "--na - --na=.", "a,b\n1,\n,2\n,3\n"},
        {"t|d\n2020-01-31T10:20:30.25|12/31/2020\n2020-01-31 10:20|1/2/2021\n", "",
         "t,d\n2020-01-31 10:20:30.25,2020-12-31\n2020-01-31 10:20:00.00,2021-01-02\n"},
        {"d,e\n1/2/2021,\"1,5\"\n", "--date-order=DMY --delimiter=,", "d,e\n2021-02-01,\"1,5\"\n"},
        {"n\n1\n2\nn/a\n", "",
         "column 1 n: string A3, though 2 of its 3 cells are numbers; the first that is not is "
         "\"n/a\" on line 4.\n"},
        {",x y\n1,2\n", "--quiet", "1. v1 (numeric)\n    print format: F8.0\n"},
        {"x\n1.\n2.5\n", "", "1. x (numeric)\n    print format: F8.1\n"},
        {",x y\n1,2\n", "", "2. x_y (numeric)\n    label: x y\n"},
        {"Stadt;Wert\nK\xf6ln;1,5\n", "--encoding=windows-1252 --decimal ,",
         "Stadt,Wert\nK\xc3\xb6ln,1.5\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = ExpectShellLine(
            {"$C " + c.options + " in.csv o.qsf && $D --utf8 o.qsf", 0, c.output, c.csv});
        EXPECT_EQ(c.options == "--quiet",
                  run.output.find("in.csv: column 1 ") == std::string::npos);
    }
}

// Number and date cells at the edges of the converter's own reading and
// writing: in each dialect the file holds what from_chars reads from the
// text (dates what qoraConvertDate makes of them) and the CSV made of it
// again what to_chars writes (dates in ISO form). Blanks before some cells
// put their stops at every byte of a 64-byte block.
TEST(QoraConv, CellsReadAndWriteAsTheStandardCallsDo) {
    // Blanks are part of the cells.
    std::vector<std::string> numbers;
    std::istringstream list(
        "0|-0|+7| 42 |\t-3.5\t|123456789012345|1234567890123456|18446744073709551617|"
        "9007199254740993|0.1|0.30000000000000004|1e22|1e23|1.5E-7|-2.5e+300|4.9e-324|"
        "1.7976931348623157e308|.5|5.|000123.4500|+0.001|0.0001|123456.7890123|100000|1200000|"
        "-0.00012");
    for (std::string cell; std::getline(list, cell, '|');) numbers.push_back(cell);
    // A date cell and the same date as the CSV written back shows it.
    const std::pair<const char*, const char*> dates[] = {
        {"2020-02-29", "2020-02-29 00:00:00"},          {"29.02.2000", "2000-02-29 00:00:00"},
        {"2/29/2004", "2004-02-29 00:00:00"},           {"1582-10-14", "1582-10-14 00:00:00"},
        {"9999-12-31", "9999-12-31 00:00:00"},          {"1900-02-28", "1900-02-28 00:00:00"},
        {"2021-4-30", "2021-04-30 00:00:00"},           {" 2021-01-31 ", "2021-01-31 00:00:00"},
        {"2020-12-31T23:59:59", "2020-12-31 23:59:59"}, {"2019-03-01 00:00", "2019-03-01 00:00:00"},
        {"1999-12-31 12:30:15", "1999-12-31 12:30:15"}};
    const struct {
        const char* options;
        char delimiter, point;
        bool quoted;
    } dialects[] = {
        {"", ',', '.', false}, {"--decimal ,", ';', ',', false}, {"--delimiter=,", ',', '.', true}};
    for (const auto& dialect : dialects) {
        std::string csv = "n" + std::string(1, dialect.delimiter) + "d\r\n";
        for (size_t row = 0; row < 64; ++row) {
            std::string cell = std::string(row, ' ') + numbers[row % numbers.size()];
            std::replace(cell.begin(), cell.end(), '.', dialect.point);
            csv += dialect.quoted ? "\"" + cell + "\"" : cell;
            csv += dialect.delimiter + std::string(dates[row % std::size(dates)].first) +
                   (row % 2 ? "\n" : "\r\n");
        }
        fixture::TempDir dir;
        const std::string base = dir.Path() + "/";
        std::ofstream(base + "in.csv", std::ios::binary) << csv;
        ASSERT_EQ(Conv(dialect.options + (" " + base) + "in.csv " + base + "o.qsf").exitCode, 0)
            << csv;
        ASSERT_EQ(Conv(base + "o.qsf " + base + "o.csv").exitCode, 0);
        std::istringstream back(fixture::FileText(base + "o.csv"));
        std::string line;
        std::getline(back, line);
        fixture::OpenHandle file;
        fixture::OpenForRead(base + "o.qsf", file);
        for (size_t row = 0; row < 64; ++row) {
            // Blanks and a leading + aside, the text as from_chars reads it.
            std::string plain = numbers[row % numbers.size()];
            plain.erase(0, plain.find_first_not_of(" \t+"));
            plain.erase(plain.find_last_not_of(" \t") + 1);
            const auto& [text, iso] = dates[row % std::size(dates)];
            int year, month, day, hour, minute, second;
            ASSERT_EQ(
                std::sscanf(iso, "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second),
                6);
            double want = 0, number = 0, when = 0, date = 0, time = 0;
            std::from_chars(plain.data(), plain.data() + plain.size(), want);
            ASSERT_EQ(qoraReadCaseRecord(file.get()), QORA_STATUS_OK);
            ASSERT_EQ(qoraGetValueNumeric(file.get(), 1, &number), QORA_STATUS_OK);
            ASSERT_EQ(qoraGetValueNumeric(file.get(), 2, &when), QORA_STATUS_OK);
            ASSERT_EQ(qoraConvertDate(day, month, year, &date), QORA_STATUS_OK);
            ASSERT_EQ(qoraConvertTime(0, hour, minute, second, &time), QORA_STATUS_OK);
            EXPECT_EQ(number, want) << plain;
            EXPECT_EQ(std::signbit(number), std::signbit(want));
            EXPECT_EQ(when, date + time) << text;
            char shown[64];
            std::getline(back, line);
            EXPECT_EQ(line, std::string(shown, std::to_chars(shown, std::end(shown), number).ptr) +
                                "," + iso);
        }
    }
}

// A date and time format that claims more decimals than any format can have
// (16) shows 16, in either byte order.
TEST(QoraConv, AFormatOfTooManyDecimalsShowsSixteen) {
    for (const fixture::Endian endian : {fixture::Endian::Native, fixture::Endian::Swapped}) {
        fixture::SysFileBuilder b(endian);
        b.Numeric("t").Formats(fixture::FormatWord(22, 40, 255), fixture::FormatWord(22, 40, 255));
        b.Case({13171161600.5});
        const std::string in = b.WriteTemp(), out = in + ".csv";
        ASSERT_EQ(Conv(in + " " + out).exitCode, 0);
        EXPECT_EQ(fixture::FileText(out), "t\n2000-02-29 00:00:00.5000000000000000\n");
    }
}

TEST(QoraConv, BadInputStopsAtItsLineAndLeavesNoOutput) {
    struct Case {
        std::string csv;
        std::string dictionary;  // none when empty
        std::string message;
    };
    const Case cases[] = {
        {"a,b\n1,2\n3\n", "",
         "in.csv line 3: the row has 1 cell where the first line names 2 columns."},
        {"a,b\n1,\"2\n3,4\n", "", "in.csv line 2: a quoted cell has no closing quote."},
        {"a\nok\n" + std::string(32768, 'x') + "\n", "",
         "in.csv line 3: a cell is wider than any string can be (32767 bytes)."},
        {"a\n1\n -Inf\n", "", "in.csv line 3: \" -Inf\" in column a is not a finite number"},
        {"a,b\n1,2\n", "{\"variables\": [\n {\"name\": \"a\"},\n {\"name\": \"zz\"}\n]}",
         "in.json line 3: variable zz is no column of the CSV file."},
        {"a,b\n1,2\n", "{\"variables\": [\n {\"name\": \"a\",\n \"level\": 3}\n]}",
         "in.json line 2: a property of a has the wrong kind of value"},
        {"a\n1\n", "{\"variables\": [],\n\"file\": {\"colour\": 1}}",
         "in.json line 2: \"colour\" is not a property of the file."},
        {"a\n1\n",
         "{\"file\": {\"extensionRecords\": [{\"subtype\": 30, \"data\": \"AQA\"}]}, "
         "\"variables\": []}",
         "in.json line 1: \"extensionRecords\" of the file has the wrong kind of value"},
        {"a\n1\n",
         "{\"file\": {\"extensionRecords\": [{\"subtype\": 30, \"elementSize\": 4, "
         "\"data\": \"AQA=\"}]}, \"variables\": []}",
         "in.json line 1: \"data\" of an extension record is base64 text of whole elements"},
        {"a\n1\nx\n", "{\"variables\": [{\"name\": \"a\", \"type\": \"numeric\"}]}",
         "in.csv line 3: \"x\" in column a is not a number."},
        {"a\nabcdef\n", "{\"variables\": [{\"name\": \"a\", \"type\": \"string\", \"width\": 3}]}",
         "in.csv line 2: the cell of a has 6 bytes, more than its width of 3."},
        {"d\n2020-02-29\n2019-02-29\n",
         "{\"variables\": [{\"name\": \"d\", \"type\": \"numeric\", \"format\": \"DATE11\"}]}",
         "in.csv line 3: \"2019-02-29\" in column d is not a date"},
    };
    for (const Case& c : cases) {
        fixture::TempDir dir;
        const std::string base = dir.Path() + "/";
        std::ofstream(base + "in.csv", std::ios::binary) << c.csv;
        std::ofstream(base + "in.json", std::ios::binary) << c.dictionary;
        std::ofstream(base + "old.qsf") << "an earlier file";
        const ToolRun run = Conv((c.dictionary.empty() ? "" : "--dict " + base + "in.json ") +
                                 base + "in.csv " + base + "old.qsf");
        EXPECT_EQ(run.exitCode, 1) << c.message;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.message << "\n" << run.output;
        EXPECT_EQ(fixture::FileText(base + "old.qsf"), "an earlier file") << c.message;
        EXPECT_FALSE(Exists(base + "old.qsf.part")) << c.message;
    }
}

// The reader takes the file a mebibyte at a time: a row cut by that edge at
// any of its bytes (within a quoted cell, between the two quotes of a pair,
// between CR and LF) reads as a whole one, its lines counted once, and so
// does a row wider than the buffer.
TEST(QoraConv, RowsAcrossTheReadBufferReadWhole) {
    const std::string row = "2,\"p\"\"q\r\nr\"\r\nz,s\r";
    struct Case {
        std::string csv, back, notice;  // the CSV, as it comes back, and a line of the summary
    };
    std::vector<Case> cases;
    for (size_t shift = 0; shift < row.size(); ++shift) {
        std::string head = "a,b\n";
        long lines = 1;
        for (size_t rest = (1 << 20) - shift - head.size(); rest > 0; ++lines) {
            const size_t line = rest > 2006 ? 1003 : rest;
            head += "1," + std::string(line - 3, 'x') + "\n";
            rest -= line;
        }
        cases.push_back({head + row, head + "2,\"p\"\"q\r\nr\"\nz,s\n",
                         "is \"z\" on line " + std::to_string(lines + 3) + ".\n"});
    }
    std::string wide = "a\na";
    for (int i = 0; i < 40; ++i) wide.insert(1, ",b" + std::to_string(39 - i));
    for (int i = 0; i < 40; ++i) wide += "," + std::string(30000, 'w');
    cases.push_back({wide + "\n", wide + "\n", "b39: string A30000.\n"});
    for (const Case& c : cases) {
        fixture::TempDir dir;
        const std::string base = dir.Path() + "/";
        std::ofstream(base + "in.csv", std::ios::binary) << c.csv;
        const ToolRun run = Conv(base + "in.csv " + base + "o.qsf");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ASSERT_EQ(Conv(base + "o.qsf " + base + "o.csv").exitCode, 0);
        EXPECT_TRUE(fixture::FileText(base + "o.csv") == c.back) << c.csv.size();
        EXPECT_NE(run.output.find(c.notice), std::string::npos) << c.notice << run.output;
    }
}

// What a user has stays as it was; /dev/fd/1 is the pipe read from.
TEST(QoraConv, WritesOnlyWhereItIsAsked) {
    QORA_SKIP_WITHOUT_POSIX_SHELL();
    const ShellLine lines[] = {
        {"$C in.csv o.qsf && $C o.qsf /dev/fd/1", 0, "a,b\n1,\"x\ry\"\n3,z\n",
         "a,b\r1,\"x\ry\"\r\n3,z\n"},
        {"$C --utf8 in.csv o.qsf && $C --utf8 o.qsf /dev/fd/1", 0,
         "café,CAFÉ_2,x,X_2,x_3\n1,2,3,4,5\n", "café,CAFÉ,x,X,x\n1,2,3,4,5\n"},
        {"$C in.csv o.qsf && ! $C o.qsf o.qsf && ! $C in.csv ./in.csv && head -c 4 o.qsf", 0,
         "./in.csv is the input in.csv; the output must be another file.\n$FL2", "a\n1\n"},
        {"ln -s d/x l && mkdir d && $C in.csv l && test -L l && $C d/x /dev/fd/1", 0, "a\n1\n",
         "a\n1\n"},
        {"$C --encoding UTF-8 in.csv o.qsf", 1,
         "in.csv: the bytes at offset 2 are no UTF-8 text.\n", "a\n\xff\n"},
        {"$C in.csv o.qsf", 1, "in.csv line 2: a cell holds a NUL byte",
         std::string("a\nab\0cd\n", 9)},
        {"$C --dict in.json in.csv o.qsf", 1, "in.json line 2: a text holds a NUL byte", "a\n1\n",
         "{\"variables\": [\n{\"name\": \"a\", \"label\": \"ab\\u0000cd\"}]}"}};
    for (const ShellLine& line : lines) ExpectShellLine(line);
}

}  // namespace
