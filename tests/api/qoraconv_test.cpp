// The converter as a user runs it: CSV and its JSON dictionary to a system
// file and back unchanged, what it makes of a bare CSV, and each kind of bad
// input stopped with its line, a sentence and no output left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "api_handles.h"
#include "run_tool.h"
#include "sysfile_builder.h"

namespace {

// Joins the converter's path and the arguments with one space and hands the line to RunTool, whose
// exitCode and output the tests check.
fixture::ToolRun Conv(const std::string& arguments) {
    return fixture::RunTool(std::string(QORACONV_PATH) + " " + arguments);
}

// True when the path opens for reading; here it only checks that no ".part" file is left beside an
// output.
bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// The round trip compares text byte for byte, so every cell is already in the form the converter
// writes back: a doubled quote inside a quoted cell, an empty number, a quoted cell holding a
// newline, -1e+100 and empty dates.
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

// Four runs chained, each reading what an earlier one wrote: --dict is read when the input is CSV
// and written when the output is CSV, so one.json and two.json come from the converter itself.
TEST(QoraConv, CsvAndDictionaryComeBackUnchanged) {
    fixture::TempDir dir;
    const std::string base = dir.Path() + "/";
    std::ofstream(base + "in.csv", std::ios::binary) << kCsv;
    std::ofstream(base + "in.json", std::ios::binary) << kDictionary;

    // Names of files under the temporary directory; options is empty when a step passes none.
    struct Step {
        const char* options;
        const char* dict;
        const char* input;
        const char* output;
    };
    // Only the first step passes --compress; later steps read one.qsf, one.csv and two.qsf, so the
    // order of the list cannot change.
    for (const Step& step :
         {Step{"--compress", "in.json", "in.csv", "one.qsf"},
          Step{"", "one.json", "one.qsf", "one.csv"}, Step{"", "one.json", "one.csv", "two.qsf"},
          Step{"", "two.json", "two.qsf", "two.csv"}}) {
        const fixture::ToolRun run =
            Conv(std::string(step.options) + " --dict " + base + step.dict + " " + base +
                 step.input + " " + base + step.output);
        // ASSERT ends the test at the first failing step, since every later step needs its
        // outputs.
        ASSERT_EQ(run.exitCode, 0) << step.input << ": " << run.output;
    }
    // one.csv comes from the compressed file and two.csv from the uncompressed one; both must
    // equal the source CSV exactly.
    EXPECT_EQ(fixture::FileText(base + "one.csv"), kCsv);
    EXPECT_EQ(fixture::FileText(base + "two.csv"), kCsv);
    // The dictionary written from two.qsf matches the one from one.qsf, and qoradump --json prints
    // that same text, so the two tools give one JSON form.
    EXPECT_EQ(fixture::FileText(base + "two.json"), fixture::FileText(base + "one.json"));
    EXPECT_EQ(fixture::RunTool(std::string(QORADUMP_PATH) + " --json " + base + "two.qsf").output,
              fixture::FileText(base + "one.json"));

    // Each property given comes back as given.
    const auto given = nlohmann::json::parse(kDictionary)["variables"];
    // The converter's own dictionary is checked against the hand-written one, not just against
    // itself.
    const auto written = nlohmann::json::parse(fixture::FileText(base + "one.json"));
    // The date variables must come back as the same array, element for element.
    EXPECT_EQ(written["file"]["dateVariables"],
              nlohmann::json::parse(kDictionary)["file"]["dateVariables"]);
    // Eight entries, one per CSV column, though kDictionary describes four; YEAR_, DATE_, Seen and
    // Note get entries the converter makes itself.
    ASSERT_EQ(written["variables"].size(), 8u);
    // For each given variable, found by name, every key it gave must hold the same value; keys the
    // converter adds beyond those are not checked.
    for (const auto& entry : given) {
        const auto match = std::find_if(written["variables"].begin(), written["variables"].end(),
                                        [&](const auto& w) { return w["name"] == entry["name"]; });
        ASSERT_NE(match, written["variables"].end()) << entry["name"];
        for (const auto& item : entry.items())
            EXPECT_EQ((*match)[item.key()], item.value()) << entry["name"] << " " << item.key();
    }
}

// No dictionary here, so each column's type, width and format come from its cells, and header
// texts that cannot stand as names are renamed with a notice.
TEST(QoraConv, ASpreadsheetCsvGetsTypesFromItsCellsAndNamesRepaired) {
    fixture::TempDir dir;
    const std::string csv = dir.Path() + "/in.csv", out = dir.Path() + "/out.qsf";
    // As a spreadsheet saves it: a byte order mark and CRLF line ends.
    std::ofstream(csv, std::ios::binary) << "\xEF\xBB\xBF"
                                            "first name,2nd,Age,age,When,Stamp,with\r\n"
                                            "Ann,x,31,1.25,2020-01-31,2020-01-31 10:20:30,\r\n"
                                            "Bob,\"y, z\",,2,2021-02-28,,\r\n";
    // Only input and output are given, so the converter must detect the comma delimiter and get
    // past the BOM and CRLFs unaided.
    const fixture::ToolRun run = Conv(csv + " " + out);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* notice : {"in.csv line 1: column 1 (\"first name\") is named first_name.\n",
                               "in.csv line 1: column 2 (\"2nd\") is named V2nd.\n",
                               "in.csv line 1: column 4 (\"age\") is named age_2.\n",
                               "in.csv line 1: column 7 (\"with\") is named with_.\n"})
        EXPECT_NE(run.output.find(notice), std::string::npos) << notice << run.output;

    // first_name is A3 because "Ann" and "Bob" are 3 bytes; V2nd is 4 because "y, z" loses its
    // quotes; 1.25 makes age_2 F8.2; a renamed column keeps its header as its label; empty cells
    // become missing values.
    const std::string dump = fixture::RunTool(std::string(QORADUMP_PATH) + " " + out).output;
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
    // Both runs share one shell line joined by &&, so the exit code is zero only if the sample
    // converts to s.csv and s.json and those convert back to back.qsf.
    fixture::TempDir dir;
    const std::string base = dir.Path() + "/", sample = QORA_EXAMPLES_DIR "/sample.qsf";
    const fixture::ToolRun run =
        Conv("--dict " + base + "s.json " + sample + " " + base + "s.csv && " + QORACONV_PATH +
             " --quiet --dict " + base + "s.json " + base + "s.csv " + base + "back.qsf");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("s.json line 2: the library refuses the date variables"),
              std::string::npos);
    // dumps[0] is the sample, dumps[1] the rebuilt file.
    std::string dumps[2];
    for (int i = 0; i < 2; ++i) {
        dumps[i] = fixture::RunTool(std::string(QORADUMP_PATH) + " --dict " +
                                    (i ? base + "back.qsf" : sample))
                       .output;
        // Text from "Date variables:" up to "Extension record" is cut from each dump; if the
        // second is not found, find gives npos and erase removes everything to the end.
        const size_t date = dumps[i].find("Date variables:");
        if (date != std::string::npos)
            dumps[i].erase(date, dumps[i].find("Extension record") - date);
    }
    // With the date variables cut away, every other record of the dictionary must dump
    // identically.
    EXPECT_EQ(dumps[1], dumps[0]);
    // The written s.json without dateVariables must equal back.qsf's JSON; comparing parsed values
    // ignores spacing and the order of keys.
    auto written = nlohmann::json::parse(fixture::FileText(base + "s.json"));
    written["file"].erase("dateVariables");
    EXPECT_EQ(
        nlohmann::json::parse(
            fixture::RunTool(std::string(QORADUMP_PATH) + " --json " + base + "back.qsf").output),
        written);
}

// CSV as programs export it: each row's file converted with its options,
// then dumped; the text must be in what the converter and the dump say.
TEST(QoraConv, ReadsTheDialectsOfRealCsv) {
    // The runs need cd, && and braces, so the test skips where no POSIX shell exists.
    QORA_SKIP_WITHOUT_POSIX_SHELL();
    // Each case checks only that its output text appears somewhere in the combined output of both
    // tools. Row 1: ";" is detected, " 1,5 " reads as 1.5, a lone CR ends a row and day-first
    // dates become ISO. Row 2: both --na values and NaN become empty. Row 3: the .25 seconds give
    // the whole column two decimals, so 10:20 shows 10:20:00.00. Row 4: DMY makes 1/2/2021 the
    // first of February and "1,5" stays a quoted string. Row 9: a single Windows-1252 byte comes
    // back as two UTF-8 bytes.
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
    // A fresh directory per case, so no file of one case is seen by the next.
    for (const auto& c : cases) {
        fixture::TempDir dir;
        std::ofstream(dir.Path() + "/in.csv") << c.csv;
        // The braces make the two tools one command, giving one exit code and one output to
        // search.
        const fixture::ToolRun run =
            fixture::RunTool("cd " + dir.Path() + " && { " + QORACONV_PATH + " " + c.options +
                             " in.csv o.qsf && " + QORADUMP_PATH + " --utf8 o.qsf; }");
        EXPECT_EQ(run.exitCode, 0) << c.csv << "\n" << run.output;
        EXPECT_NE(run.output.find(c.output), std::string::npos) << c.csv << "\n" << run.output;
        // Every case without --quiet must print some notice about column 1, and the one with
        // --quiet must print none.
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
    // Numbers with blanks, signs, more digits than a double holds exactly, rounding edges and the
    // ends of the double range, plus a bare leading or trailing point.
    const char* const numbers[] = {"0",
                                   "-0",
                                   "+7",
                                   " 42 ",
                                   "\t-3.5\t",
                                   "123456789012345",
                                   "1234567890123456",
                                   "18446744073709551617",
                                   "9007199254740993",
                                   "0.1",
                                   "0.30000000000000004",
                                   "1e22",
                                   "1e23",
                                   "1.5E-7",
                                   "-2.5e+300",
                                   "4.9e-324",
                                   "1.7976931348623157e308",
                                   ".5",
                                   "5.",
                                   "000123.4500",
                                   "+0.001",
                                   "0.0001",
                                   "123456.7890123",
                                   "100000",
                                   "1200000",
                                   "-0.00012"};
    // Each text beside the fields qoraConvertDate and qoraConvertTime are given for it: a leap day
    // in three orders, 1900 with no 29 February, a one-digit month, blanks, a T separator and a
    // time without seconds.
    const struct {
        const char* text;
        int day, month, year, hour, minute;
        double second;
    } dates[] = {{"2020-02-29", 29, 2, 2020, 0, 0, 0},
                 {"29.02.2000", 29, 2, 2000, 0, 0, 0},
                 {"2/29/2004", 29, 2, 2004, 0, 0, 0},
                 {"1582-10-14", 14, 10, 1582, 0, 0, 0},
                 {"9999-12-31", 31, 12, 9999, 0, 0, 0},
                 {"1900-02-28", 28, 2, 1900, 0, 0, 0},
                 {"2021-4-30", 30, 4, 2021, 0, 0, 0},
                 {" 2021-01-31 ", 31, 1, 2021, 0, 0, 0},
                 {"2020-12-31T23:59:59", 31, 12, 2020, 23, 59, 59},
                 {"2019-03-01 00:00", 1, 3, 2019, 0, 0, 0},
                 {"1999-12-31 12:30:15", 31, 12, 1999, 12, 30, 15}};
    // The second dialect gives no delimiter, so ';' must be detected; the third quotes every
    // number cell.
    const struct {
        const char* options;
        char delimiter, point;
        bool quoted;
    } dialects[] = {
        {"", ',', '.', false}, {"--decimal ,", ';', ',', false}, {"--delimiter=,", ',', '.', true}};
    for (const auto& dialect : dialects) {
        std::string csv = "n" + std::string(1, dialect.delimiter) + "d\r\n";
        std::vector<double> want;
        // 64 rows cycle the 26 numbers and 11 dates; row r puts r blanks before its number, so row
        // 63 has 63, and odd rows end in LF, even ones in CRLF.
        for (size_t row = 0; row < 64; ++row) {
            std::string number = numbers[row % std::size(numbers)];
            // The dialect's decimal sign replaces the point, so "-2.5e+300" becomes "-2,5e+300"
            // under --decimal.
            std::replace(number.begin(), number.end(), '.', dialect.point);
            const auto& date = dates[row % std::size(dates)];
            const std::string cell = std::string(row, ' ') + number;
            csv += dialect.quoted ? "\"" + cell + "\"" : cell;
            csv += std::string(1, dialect.delimiter) + date.text + (row % 2 ? "\n" : "\r\n");
            // Blanks and a leading + aside, the text as from_chars reads it.
            std::string plain = numbers[row % std::size(numbers)];
            // from_chars takes neither blanks nor a leading '+', so they are cut: " 42 " becomes
            // "42", "+7" becomes "7", and "\t-3.5\t" keeps its minus.
            plain.erase(0, plain.find_first_not_of(" \t+"));
            plain.erase(plain.find_last_not_of(" \t") + 1);
            double value = 0;
            std::from_chars(plain.data(), plain.data() + plain.size(), value);
            want.push_back(value);
        }
        fixture::TempDir dir;
        const std::string base = dir.Path() + "/";
        std::ofstream(base + "in.csv", std::ios::binary) << csv;
        // Only the way in uses the dialect's options; the way back has none, so o.csv is written
        // with comma and point.
        ASSERT_EQ(
            Conv(dialect.options + std::string(" ") + base + "in.csv " + base + "o.qsf").exitCode,
            0)
            << csv;
        ASSERT_EQ(Conv(base + "o.qsf " + base + "o.csv").exitCode, 0);
        std::istringstream back(fixture::FileText(base + "o.csv"));
        std::string line;
        // Drops the header line before the rows are compared.
        std::getline(back, line);
        // The library reads the file directly, so the stored doubles are checked, not just their
        // text.
        fixture::OpenHandle file;
        fixture::OpenForRead(base + "o.qsf", file);
        for (size_t row = 0; row < want.size(); ++row) {
            const auto& date = dates[row % std::size(dates)];
            double number = 0, when = 0, day = 0, time = 0;
            ASSERT_EQ(qoraReadCaseRecord(file.get()), QORA_STATUS_OK);
            ASSERT_EQ(qoraGetValueNumeric(file.get(), 1, &number), QORA_STATUS_OK);
            ASSERT_EQ(qoraGetValueNumeric(file.get(), 2, &when), QORA_STATUS_OK);
            // The expected date is the library's day number plus a time of day of zero days and
            // the given clock.
            ASSERT_EQ(qoraConvertDate(date.day, date.month, date.year, &day), QORA_STATUS_OK);
            ASSERT_EQ(qoraConvertTime(0, date.hour, date.minute, date.second, &time),
                      QORA_STATUS_OK);
            // Exact equality; signbit is compared apart because -0 equals 0, and "-0" must keep
            // its sign.
            EXPECT_EQ(number, want[row]) << numbers[row % std::size(numbers)];
            EXPECT_EQ(std::signbit(number), std::signbit(want[row]));
            EXPECT_EQ(when, day + time) << date.text;

            // to_chars with no format writes the shortest text that reads back the same: 1e22
            // gives "1e+22", 100000 stays "100000".
            char text[64];
            const std::string shown(text, std::to_chars(text, text + sizeof text, number).ptr);
            // Every date comes back with a time, so "2020-02-29" is expected as "2020-02-29
            // 00:00:00".
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year, date.month,
                          date.day, date.hour, date.minute, int(date.second));
            std::getline(back, line);
            EXPECT_EQ(line, shown + "," + text) << numbers[row % std::size(numbers)];
        }
    }
}

// A date and time format that claims more decimals than any format can have
// (16) shows 16, in either byte order.
TEST(QoraConv, AFormatOfTooManyDecimalsShowsSixteen) {
    // The same file is built in each byte order, so the format word must be read the same way in
    // both.
    for (const fixture::Endian endian : {fixture::Endian::Native, fixture::Endian::Swapped}) {
        fixture::SysFileBuilder b(endian);
        b.Numeric("t").Formats(fixture::FormatWord(22, 40, 255), fixture::FormatWord(22, 40, 255));
        b.Case({13171161600.5});
        const std::string in = b.WriteTemp(), out = in + ".csv";
        ASSERT_EQ(Conv(in + " " + out).exitCode, 0);
        // The half second is written with 16 decimals.
        EXPECT_EQ(fixture::FileText(out), "t\n2000-02-29 00:00:00.5000000000000000\n");
    }
}

// An earlier file with known text stands at the output path: each bad input must exit with 1,
// print its message, leave that text as it was and leave no .part file.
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
        // --dict is passed only when the case has a dictionary; in.json is written every time.
        const fixture::ToolRun run =
            Conv((c.dictionary.empty() ? "" : "--dict " + base + "in.json ") + base + "in.csv " +
                 base + "old.qsf");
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
    // A quoted cell holding a doubled quote and a CRLF, a CRLF row end, then a row ended by a lone
    // CR.
    const std::string row = "2,\"p\"\"q\r\nr\"\r\nz,s\r";
    struct Case {
        std::string csv, back, notice;  // the CSV, as it comes back, and a line of the summary
    };
    std::vector<Case> cases;
    // The head is filled to 2^20 - shift bytes, so the buffer edge falls shift bytes into the row.
    for (size_t shift = 0; shift < row.size(); ++shift) {
        std::string head = "a,b\n";
        long lines = 1;
        // Lines are 1003 bytes while more than 2006 remain, then one line takes the rest, 1004 to
        // 2006 bytes; lines starts at 1 for the header and ends as the last head line's number.
        for (size_t rest = (1 << 20) - shift - head.size(); rest > 0; ++lines) {
            const size_t line = rest > 2006 ? 1003 : rest;
            head += "1," + std::string(line - 3, 'x') + "\n";
            rest -= line;
        }
        // Column a reads 1, 2, z, so "z" is its first non-number; it sits on line lines + 3 only
        // if the CRLF in the cell and the one ending the row each count once. On the way back only
        // the cell keeps its CRLF.
        cases.push_back({head + row, head + "2,\"p\"\"q\r\nr\"\nz,s\n",
                         "is \"z\" on line " + std::to_string(lines + 3) + ".\n"});
    }
    // Inserting at index 1 from b39 down builds the header a,b0,...,b39; the row's 40 cells of
    // 30000 bytes make it wider than the 1 MiB buffer.
    std::string wide = "a\na";
    for (int i = 0; i < 40; ++i) wide.insert(1, ",b" + std::to_string(39 - i));
    for (int i = 0; i < 40; ++i) wide += "," + std::string(30000, 'w');
    cases.push_back({wide + "\n", wide + "\n", "b39: string A30000.\n"});
    for (const Case& c : cases) {
        fixture::TempDir dir;
        const std::string base = dir.Path() + "/";
        std::ofstream(base + "in.csv", std::ios::binary) << c.csv;
        const fixture::ToolRun run = Conv(base + "in.csv " + base + "o.qsf");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ASSERT_EQ(Conv(base + "o.qsf " + base + "o.csv").exitCode, 0);
        // EXPECT_TRUE on == keeps a failure from printing megabytes of text; the size is printed
        // instead.
        EXPECT_TRUE(fixture::FileText(base + "o.csv") == c.back) << c.csv.size();
        EXPECT_NE(run.output.find(c.notice), std::string::npos) << c.notice << run.output;
    }
}

// What a user has stays as it was: each row a shell line run beside in.csv
// and in.json, the converter as $C; /dev/fd/1 is the pipe read from.
TEST(QoraConv, WritesOnlyWhereItIsAsked) {
    // The commands need a POSIX shell with symlinks and /dev/fd.
    QORA_SKIP_WITHOUT_POSIX_SHELL();
    // Row 2: names match without regard to case, so CAFÉ, X and the second x get _2 and _3. Row 3:
    // both ways of naming the input as the output fail, and o.qsf still starts with its first four
    // bytes. Row 4: l is a dangling link to d/x; the converter writes through it and l stays a
    // link. Row 5: offset 2 is the byte after "a\n". Row 6 needs the explicit length 9 to hold its
    // NUL.
    const struct {
        std::string csv, json, commands;
        int exitCode;
        std::string output;
    } cases[] = {
        {"a,b\r1,\"x\ry\"\r\n3,z\n", "", "$C in.csv o.qsf && $C o.qsf /dev/fd/1", 0,
         "a,b\n1,\"x\ry\"\n3,z\n"},
        {"café,CAFÉ,x,X,x\n1,2,3,4,5\n", "", "$C --utf8 in.csv o.qsf && $C --utf8 o.qsf /dev/fd/1",
         0, "café,CAFÉ_2,x,X_2,x_3\n1,2,3,4,5\n"},
        {"a\n1\n", "",
         "$C in.csv o.qsf && ! $C o.qsf o.qsf && ! $C in.csv ./in.csv && head -c 4 o.qsf", 0,
         "./in.csv is the input in.csv; the output must be another file.\n$FL2"},
        {"a\n1\n", "", "ln -s d/x l && mkdir d && $C in.csv l && test -L l && $C d/x /dev/fd/1", 0,
         "a\n1\n"},
        {"a\n\xff\n", "", "$C --encoding UTF-8 in.csv o.qsf", 1,
         "in.csv: the bytes at offset 2 are no UTF-8 text.\n"},
        {std::string("a\nab\0cd\n", 9), "", "$C in.csv o.qsf", 1,
         "in.csv line 2: a cell holds a NUL byte"},
        {"a\n1\n", "{\"variables\": [\n{\"name\": \"a\", \"label\": \"ab\\u0000cd\"}]}",
         "$C --dict in.json in.csv o.qsf", 1, "in.json line 2: a text holds a NUL byte"},
    };
    for (const auto& c : cases) {
        fixture::TempDir dir;
        std::ofstream(dir.Path() + "/in.csv") << c.csv;
        std::ofstream(dir.Path() + "/in.json") << c.json;
        // C is set in the shell, so each command names the converter as $C.
        const fixture::ToolRun run = fixture::RunTool(
            "cd " + dir.Path() + " && C=" + QORACONV_PATH + " && { " + c.commands + "; }");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.commands << "\n" << run.output;
        EXPECT_NE(run.output.find(c.output), std::string::npos) << c.commands << "\n" << run.output;
        // in.csv must keep its text after every case, including those that try to write over it.
        EXPECT_EQ(fixture::FileText(dir.Path() + "/in.csv"), c.csv) << c.commands;
        EXPECT_FALSE(Exists(dir.Path() + "/o.qsf.part")) << c.commands;
    }
}

}  // namespace
