// Converts between CSV and system files through the public interface of the
// shared library only.
//
//   qoraconv [--compress] [--utf8] [--dict FILE.json] INPUT OUTPUT
//
// "-" as INPUT, OUTPUT or the --dict file is standard input or output.
// A system file as INPUT (it begins with "$FL2") becomes CSV, and --dict
// names the JSON dictionary to write beside it; any other INPUT is CSV that
// becomes a system file, and --dict names a JSON dictionary to apply.
#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "commandline.h"
#include "conversions.h"
#include "dictjson.h"
#include "qoraio32.h"
#include "status.h"

namespace {

const char kUsage[] =
    "usage: qoraconv [OPTION]... INPUT OUTPUT\n"
    "  A system file as INPUT is written as CSV; any other INPUT is read as CSV\n"
    "  (its first line names the columns) and written as a system file. \"-\" as\n"
    "  INPUT or OUTPUT is standard input or output.\n"
    "  --dict FILE  the JSON dictionary: written beside the CSV, or applied to\n"
    "               the system file being written\n"
    "  --compress   write the system file's cases compressed\n"
    "  --utf8       text in the CSV and JSON is UTF-8\n"
    "Reading CSV:\n"
    "  --delimiter C     the byte between cells: , ; | or tab (found from the\n"
    "                    first lines when not given)\n"
    "  --decimal C       the decimal point of numbers: . (the default) or ,\n"
    "  --na TEXT         cells of TEXT are missing, as empty ones are (repeatable)\n"
    "  --date-order DMY  dates a/b/yyyy are dd/mm/yyyy (MDY, the default: mm/dd/yyyy)\n"
    "  --quiet           no summary of the columns on standard error\n"
    "  --encoding NAME   the CSV's bytes are in NAME (windows-1252, ISO-8859-15,\n"
    "                    UTF-16, ...); its text then reaches the file as UTF-8,\n"
    "                    as with --utf8\n"
    "  -h, --help   print this text and exit\n"
    "  --version    print the version and exit\n"
    "Exit status: 0 done, 1 bad input or a failure, 2 a wrong command line.\n";

// "tab" or a single byte.
bool ParseByte(const std::string& text, const char* allowed, char& out) {
    // Empty or longer text gives '\0', which must be rejected explicitly, because strchr finds the
    // terminator of allowed and would accept it. "tab" passes for --delimiter but not for
    // --decimal, whose allowed set has no tab.
    out = text == "tab" ? '\t' : text.size() == 1 ? text[0] : '\0';
    return out != '\0' && std::strchr(allowed, out) != nullptr;
}

bool ParseDateOrder(const std::string& text, bool& dayFirst) {
    // dayFirst is written even when the text fails. "DMY" or "dmy" gives true, "MDY" or "mdy"
    // gives false and success, and anything else, such as "Dmy", fails.
    dayFirst = text == "DMY" || text == "dmy";
    return dayFirst || text == "MDY" || text == "mdy";
}

Action ParseOptions(int argc, char** argv, Options& options, bool& utf8) {
    // Long-only options get codes from 256 upward, above any character getopt_long returns for a
    // short option, so they cannot collide with 'c', 'u' or 'h'.
    enum { kDict = 256, kVersionOption, kDelimiter, kDecimal, kNa, kDateOrder, kQuiet, kEncoding };
    const option longOptions[] = {{"compress", no_argument, nullptr, 'c'},
                                  {"utf8", no_argument, nullptr, 'u'},
                                  {"dict", required_argument, nullptr, kDict},
                                  {"help", no_argument, nullptr, 'h'},
                                  {"version", no_argument, nullptr, kVersionOption},
                                  {"delimiter", required_argument, nullptr, kDelimiter},
                                  {"decimal", required_argument, nullptr, kDecimal},
                                  {"na", required_argument, nullptr, kNa},
                                  {"date-order", required_argument, nullptr, kDateOrder},
                                  {"quiet", no_argument, nullptr, kQuiet},
                                  {"encoding", required_argument, nullptr, kEncoding},
                                  {nullptr, 0, nullptr, 0}};
    // Only -h is a short option. The 'c' and 'u' codes belong to --compress and --utf8 alone, so
    // "-c" on the command line comes back as '?'.
    for (int c; (c = getopt_long(argc, argv, "h", longOptions, nullptr)) != -1;) {
        // Help and version return at once, so options and operands after them are never checked.
        if (c == 'h') return kHelp;
        if (c == kVersionOption) return kVersion;
        // '?' covers an unknown option or a missing argument. A bad delimiter, decimal point or
        // date order also ends parsing as a wrong command line.
        if (c == '?' || (c == kDelimiter && !ParseByte(optarg, ",;|\t", options.delimiter)) ||
            (c == kDecimal && !ParseByte(optarg, ".,", options.dialect.decimal)) ||
            (c == kDateOrder && !ParseDateOrder(optarg, options.dialect.dayFirst)))
            return kWrongUsage;
        // Each --na appends another text; every other option keeps the value given last.
        if (c == kNa) options.missing.push_back(optarg);
        if (c == kQuiet) options.quiet = true;
        if (c == kEncoding) options.encoding = optarg;
        if (c == 'c') options.compress = true;
        if (c == 'u') utf8 = true;
        if (c == kDict) options.dict = optarg;
    }
    // Exactly two operands must remain once the options are consumed; one or three is a wrong
    // command line.
    if (optind + 2 != argc) return kWrongUsage;
    options.input = argv[optind];
    options.output = argv[optind + 1];
    // Standard input and output carry one stream each.
    const bool dictIn = options.dict == "-";
    // A delimiter of 0 means none was given. A given one must differ from the decimal point, so
    // "--delimiter , --decimal ," is rejected.
    if (options.delimiter != 0 && options.delimiter == options.dialect.decimal) return kWrongUsage;
    return dictIn && (options.input == "-" || options.output == "-") ? kWrongUsage : kRun;
}

// The buffer starts zeroed. A file shorter than four bytes, empty or unreadable therefore fails
// the compare and is taken as CSV.
bool IsSystemFile(const std::string& path) {
    char magic[4] = {};
    std::ifstream(path, std::ios::binary).read(magic, sizeof magic);
    return std::memcmp(magic, "$FL2", 4) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    bool utf8 = false;
    // A status of 0 or more ends the program with that status; a negative one lets the conversion
    // run.
    if (const int status = Answer(ParseOptions(argc, argv, options, utf8), "qoraconv", kUsage);
        status >= 0)
        return status;
    // The shown name comes from the operand as typed, before options.input is replaced by
    // InputFile's path below.
    options.inputName = ShownName(options.input);
    try {
        const InputFile input(options.input);
        options.input = input.Path();
        // UTF-8 is chosen before either conversion opens a file. --encoding implies it, as the
        // usage says the CSV's text then reaches the file as UTF-8.
        if (utf8 || !options.encoding.empty()) Check(qoraSetInterfaceEncoding(1), "choosing UTF-8");
        // A CSV input goes to CsvToFile whether or not --encoding is set. A system file goes to
        // FileToCsv only without --encoding; with it, the input is refused.
        if (!IsSystemFile(options.input))
            CsvToFile(options);
        else if (options.encoding.empty())
            FileToCsv(options);
        else
            throw BadInput{options.inputName +
                           ": --encoding is for a CSV being read; this is a system file."};
    } catch (const BadInput& bad) {
        // BadInput texts carry their own file name, so only the tool name is prefixed. Failure
        // messages below get the input's shown name added.
        std::fprintf(stderr, "qoraconv: %s\n", bad.text.c_str());
        return kExitFailed;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "qoraconv: %s: %s\n", options.inputName.c_str(),
                     FailureText(failure).c_str());
        return kExitFailed;
    } catch (const Json::exception& error) {
        std::fprintf(stderr, "qoraconv: %s: the dictionary cannot be written as JSON (%s).\n",
                     options.inputName.c_str(), error.what());
        return kExitFailed;
    }
    return kExitDone;
}
