// Prints a system file: its header facts, its dictionary and its cases as
// CSV, through the public interface of the shared library only.
//
//   qoradump [--utf8] [--dict | --cases] [--from N] [--to M] FILE
//   qoradump [--utf8] --json FILE
//
// FILE "-" is standard input.
// With --utf8 every text comes in UTF-8, whatever the file's encoding;
// otherwise in the code page of the locale. Cases are numbered from 1; --from and --to bound the
// cases printed, both included. System-missing values print as empty fields; string values lose
// their trailing blanks.
#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "casetext.h"
#include "commandline.h"
#include "dictionary.h"
#include "dictjson.h"
#include "formats.h"
#include "qoraio32.h"
#include "status.h"

namespace {

void Report(const char* fileName, const Failure& failure) {
    std::fprintf(stderr, "qoradump: %s: %s\n", fileName, FailureText(failure).c_str());
}

// dict and cases both start true, so without --dict or --cases both parts print. --dict clears
// cases and --cases clears dict, so giving both clears both, which ParseOptions rejects.
struct Options {
    bool utf8 = false;
    bool dict = true;
    bool cases = true;
    bool json = false;  // the dictionary as the JSON side file of qoraconv
    long from = 1;
    long to = -1;  // no limit
    // Points into argv, which outlives every use.
    const char* fileName = nullptr;
};

bool ParseCount(const char* text, long& out) {
    const char* end = text + std::strlen(text);
    auto [last, error] = std::from_chars(text, end, out);
    // The whole text must parse and give at least 1. "5" passes, while "+5", "5x", "0", "" and
    // values beyond long all fail.
    return error == std::errc() && last == end && out >= 1;
}

const char kUsage[] =
    "usage: qoradump [OPTION]... FILE\n"
    "Prints a system file (\"-\" for standard input): its header facts, its\n"
    "dictionary and its cases as CSV.\n"
    "  --utf8      show every text in UTF-8 (else in the locale's code page)\n"
    "  --dict      print the header facts and the dictionary only\n"
    "  --cases     print the cases only, as CSV\n"
    "  --from N    start at case N (cases are numbered from 1)\n"
    "  --to M      stop after case M\n"
    "  --json      print the dictionary as JSON only (the side file of qoraconv)\n"
    "  -h, --help  print this text and exit\n"
    "  --version   print the version and exit\n"
    "Exit status: 0 done, 1 bad input or a failure, 2 a wrong command line.\n";

Action ParseOptions(int argc, char** argv, Options& options) {
    enum { kFrom = 256, kTo, kVersionOption };
    const option longOptions[] = {{"utf8", no_argument, nullptr, 'u'},
                                  {"dict", no_argument, nullptr, 'd'},
                                  {"cases", no_argument, nullptr, 'c'},
                                  {"json", no_argument, nullptr, 'j'},
                                  {"from", required_argument, nullptr, kFrom},
                                  {"to", required_argument, nullptr, kTo},
                                  {"help", no_argument, nullptr, 'h'},
                                  {"version", no_argument, nullptr, kVersionOption},
                                  {nullptr, 0, nullptr, 0}};
    for (int c; (c = getopt_long(argc, argv, "h", longOptions, nullptr)) != -1;) {
        if (c == 'h') return kHelp;
        if (c == kVersionOption) return kVersion;
        if (c == 'u') options.utf8 = true;
        if (c == 'd') options.cases = false;
        if (c == 'c') options.dict = false;
        if (c == 'j') options.json = true;
        // '?' is tested here along with bad --from and --to counts; any of them makes the command
        // line wrong.
        if ((c == kFrom && !ParseCount(optarg, options.from)) ||
            (c == kTo && !ParseCount(optarg, options.to)) || c == '?')
            return kWrongUsage;
    }
    // One operand must remain, and --dict with --cases leaves nothing to print. --json alone
    // passes because both flags are still true.
    if (optind + 1 != argc || !(options.dict || options.cases)) return kWrongUsage;
    options.fileName = argv[optind];
    return kRun;
}

// Attribute lines of the file (varName null) or of a variable.
void PrintAttributes(int handle, const char* varName, const char* indent) {
    char** names = nullptr;
    char** texts = nullptr;
    int count = 0;
    // A null varName selects the file's attributes. Both arrays come from the library and go back
    // through qoraFreeAttributes.
    const int status = varName ? qoraGetVarAttributes(handle, varName, &names, &texts, &count)
                               : qoraGetFileAttributes(handle, &names, &texts, &count);
    // When Check hands back a nonzero status rather than throwing, nothing was allocated, so the
    // function returns without freeing.
    if (Check(status, "reading the attributes") != 0) return;
    for (int i = 0; i < count; ++i)
        std::printf("%sattribute: %s = \"%s\"\n", indent, names[i], texts[i]);
    qoraFreeAttributes(names, texts, count);
}

void PrintHeader(int handle, const std::vector<Variable>& variables) {
    int cases = 0, caseSize = 0;
    Check(qoraGetNumberofCases(handle, &cases), "counting the cases");
    Check(qoraGetCaseSize(handle, &caseSize), "asking for the case size");
    std::printf("Variables: %zu\n", variables.size());
    // A negative count means the file does not record how many cases it holds.
    if (cases < 0)
        std::printf("Cases: unknown\n");
    else
        std::printf("Cases: %d\n", cases);
    std::printf("Case size: %d bytes\n", caseSize);
    char encoding[65];
    int codePage = 0;
    Check(qoraGetFileEncoding(handle, encoding), "asking for the encoding");
    std::printf("Encoding: %s\n", encoding);
    // A status other than OK is not treated as an error here; the line just says none.
    if (qoraGetFileCodePage(handle, &codePage) == QORA_STATUS_OK)
        std::printf("Code page: %d\n", codePage);
    else
        std::printf("Code page: none\n");
    PrintAttributes(handle, nullptr, "");
}

// The getter for the print or the write format, and the format it reports.
using FormatGetter = int(QORA_API*)(int, const char*, int*, int*, int*);

// The getter yields type, decimals and width in that order, but FormatText takes type, width and
// decimals, which is why the braces reorder them.
void PrintFormat(int handle, const Variable& var, const char* what, FormatGetter get) {
    int type = 0, decimals = 0, width = 0;
    Check(get(handle, var.name.c_str(), &type, &decimals, &width),
          std::string("reading the ") + what + " format of " + var.name);
    std::printf("    %s format: %s\n", what, FormatText({type, width, decimals}).c_str());
}

void PrintNumericMissing(int handle, const Variable& var) {
    const NumericMissing missing = NumericMissingValues(handle, var);
    const int count = missing.count;
    if (count == 0) return;
    std::printf("    missing values:");
    // A negative count marks a range: values[0] thru values[1], then discrete values up to -count.
    // With count -3 this prints "a thru b c"; with count 2 it prints values[0] and values[1].
    if (count < 0)
        std::printf(" %s thru %s", NumberText(missing.values[0]).c_str(),
                    NumberText(missing.values[1]).c_str());
    for (int i = count < 0 ? 2 : 0; i < (count < 0 ? -count : count); ++i)
        std::printf(" %s", NumberText(missing.values[i]).c_str());
    std::printf("\n");
}

void PrintStringMissing(int handle, const Variable& var) {
    const std::vector<std::string> missing = StringMissingValues(handle, var);
    if (missing.empty()) return;
    std::printf("    missing values:");
    for (const std::string& value : missing) std::printf(" \"%s\"", value.c_str());
    std::printf("\n");
}

void PrintValueLabels(int handle, const Variable& var) {
    // A type of 0 is numeric; any other type is a string whose width in bytes is the type itself.
    if (var.type == 0) {
        for (const auto& [value, label] : NumericValueLabels(handle, var))
            std::printf("    value label: %s = \"%s\"\n", NumberText(value).c_str(), label.c_str());
    } else {
        for (const auto& [value, label] : StringValueLabels(handle, var))
            std::printf("    value label: \"%s\" = \"%s\"\n", value.c_str(), label.c_str());
    }
}

void PrintVariable(int handle, int index, const Variable& var) {
    const char* name = var.name.c_str();
    if (var.type == 0)
        std::printf("%d. %s (numeric)\n", index + 1, name);
    else
        std::printf("%d. %s (string, %d bytes)\n", index + 1, name, var.type);

    std::vector<char> label(4096);
    // The label prints only when Check returns 0; any other status it passes back skips it.
    if (Check(qoraGetVarLabelLong(handle, name, label.data(), int(label.size()), nullptr),
              "reading the label of " + var.name) == 0)
        std::printf("    label: %s\n", label.data());

    PrintFormat(handle, var, "print", qoraGetVarPrintFormat);
    PrintFormat(handle, var, "write", qoraGetVarWriteFormat);

    if (var.type == 0)
        PrintNumericMissing(handle, var);
    else
        PrintStringMissing(handle, var);
    PrintValueLabels(handle, var);

    int level = 0, alignment = 0, columns = 0;
    Check(qoraGetVarMeasureLevel(handle, name, &level),
          "reading the measurement level of " + var.name);
    Check(qoraGetVarAlignment(handle, name, &alignment), "reading the alignment of " + var.name);
    Check(qoraGetVarColumnWidth(handle, name, &columns), "reading the column width of " + var.name);
    std::printf("    measurement level %s, alignment %s, column width %d\n", LevelWord(level),
                AlignmentWord(alignment), columns);
    PrintAttributes(handle, name, "    ");
}

void PrintMultipleResponseSets(int handle) {
    int count = 0;
    Check(qoraGetMultRespCount(handle, &count), "counting the multiple response sets");
    for (int i = 0; i < count; ++i) {
        qoraMultRespDef* def = nullptr;
        Check(qoraGetMultRespDefByIndex(handle, i, &def), "reading a multiple response set");
        std::printf("Multiple response set %s", def->name);
        if (def->isDichotomy)
            std::printf(" (dichotomy, counted value \"%s\")", def->countedValue);
        else
            std::printf(" (categories)");
        if (def->label[0] != '\0') std::printf(", label \"%s\"", def->label);
        std::printf(":");
        for (int k = 0; k < def->numVars; ++k) std::printf(" %s", def->varNames[k]);
        std::printf("\n");
        qoraFreeMultRespDefStruct(def);
    }
}

// One line per set, as the file keeps them.
void PrintVariableSets(int handle) {
    char* text = nullptr;
    if (Check(qoraGetVariableSets(handle, &text), "reading the variable sets") != 0) return;
    // Walks newline-separated text, one printed line per segment. "a\nb" and "a\nb\n" both print
    // two lines, because a trailing newline ends the loop. An empty text prints nothing.
    for (const char* line = text; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        const size_t length = end ? size_t(end - line) : std::strlen(line);
        std::printf("Variable set: %.*s\n", int(length), line);
        line += length + (end ? 1 : 0);
    }
    qoraFreeVariableSets(text);
}

void PrintDateVariables(int handle) {
    int count = 0;
    int* elements = nullptr;
    if (Check(qoraGetDateVariables(handle, &count, &elements), "reading the date variables") != 0)
        return;
    std::printf("Date variables: %d, numbers %d %d %d %d\n", elements[2], elements[0], elements[1],
                elements[3], elements[4]);
    // From index 6 on, elements are read in threes, and a triple that would run past count is not
    // read. With count 13, triples start at 6 and 9 but not at 12.
    for (int i = 6; i + 2 < count; i += 3)
        std::printf("    value position %d, type %d, value %d\n", elements[i], elements[i + 1],
                    elements[i + 2]);
    qoraFreeDateVariables(elements);
}

// The stored records of the subtypes the library leaves to callers.
void PrintExtensionRecords(int handle) {
    // Subtypes 0 through 40 are probed. A nonzero status or a count of 0 skips the subtype
    // silently.
    for (int subtype = 0; subtype <= 40; ++subtype) {
        int size = 0, count = 0;
        if (qoraGetExtensionDataDesc(handle, subtype, &size, &count) != 0 || count == 0) continue;
        std::printf("Extension record %d: %d elements of %d bytes\n", subtype, count, size);
    }
}

void PrintExtras(int handle) {
    PrintMultipleResponseSets(handle);
    PrintVariableSets(handle);
    PrintDateVariables(handle);
    PrintExtensionRecords(handle);
}

// The header facts and the file-wide extras come before a blank line, then the variables in file
// order.
void PrintDictionary(int handle, const std::vector<Variable>& variables) {
    PrintHeader(handle, variables);
    PrintExtras(handle);
    std::printf("\n");
    for (size_t i = 0; i < variables.size(); ++i) PrintVariable(handle, int(i), variables[i]);
}

void PrintCases(int handle, const std::vector<Variable>& variables, const Options& options) {
    for (size_t i = 0; i < variables.size(); ++i)
        std::printf("%s%s", i ? "," : "", CsvField(variables[i].name).c_str());
    std::printf("\n");
    if (options.from > 1)
        Check(qoraSeekNextCase(handle, int(options.from - 1)), "seeking the first case");
    CaseLines cases(handle, variables);
    // One buffer of LongestLine bytes fits any single line, because each line is written out
    // before the next is made.
    std::vector<char> line(cases.LongestLine());
    // A to of -1 means no upper bound. The loop also stops when Next returns null, so a --to
    // beyond the last case ends at the file's end.
    for (long number = options.from; options.to < 0 || number <= options.to; ++number) {
        const char* const end = cases.Next(line.data(), number);
        if (!end) break;
        std::fwrite(line.data(), 1, size_t(end - line.data()), stdout);
    }
}

void PrintJson(int handle) { std::printf("%s\n", DictionaryJson(handle).dump(2).c_str()); }

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = Answer(ParseOptions(argc, argv, options), "qoradump", kUsage);
        status >= 0)
        return status;
    const std::string shown = ShownName(options.fileName);
    int handle = -1;
    try {
        const InputFile input(options.fileName);
        if (options.utf8) Check(qoraSetInterfaceEncoding(1), "choosing UTF-8");
        Check(qoraOpenRead(input.Path().c_str(), &handle), "opening the file");
        const std::vector<Variable> variables = Variables(handle);
        if (options.json) {
            PrintJson(handle);
            // --json prints only the JSON, whatever --dict or --cases asked for.
            options.dict = options.cases = false;
        }
        if (options.dict) PrintDictionary(handle, variables);
        if (options.dict && options.cases) std::printf("\n");
        if (options.cases) PrintCases(handle, variables, options);
        // std::exchange sets handle to -1 before the close, so if Check throws, the catch handlers
        // skip closing it a second time.
        Check(qoraCloseRead(std::exchange(handle, -1)), "closing the file");
        FinishStdout();
    } catch (const Failure& failure) {
        // handle is still -1 here when the failure came before the file was opened, so nothing is
        // closed.
        if (handle >= 0) qoraCloseRead(handle);
        Report(shown.c_str(), failure);
        return kExitFailed;
    } catch (const BadInput& bad) {
        if (handle >= 0) qoraCloseRead(handle);
        std::fprintf(stderr, "qoradump: %s\n", bad.text.c_str());
        return kExitFailed;
    } catch (const Json::exception& error) {
        qoraCloseRead(handle);
        std::fprintf(stderr, "qoradump: %s: the dictionary cannot be written as JSON (%s).\n",
                     shown.c_str(), error.what());
        return kExitFailed;
    }
    return kExitDone;
}
