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
    "  -h, --help   print this text and exit\n"
    "  --version    print the version and exit\n"
    "Exit status: 0 done, 1 bad input or a failure, 2 a wrong command line.\n";

enum Action { kRun, kHelp, kVersion, kWrongUsage };

Action ParseOptions(int argc, char** argv, Options& options, bool& utf8) {
    enum { kDict = 256, kVersionOption };
    const option longOptions[] = {
        {"compress", no_argument, nullptr, 'c'},           {"utf8", no_argument, nullptr, 'u'},
        {"dict", required_argument, nullptr, kDict},       {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersionOption}, {nullptr, 0, nullptr, 0}};
    for (int c; (c = getopt_long(argc, argv, "h", longOptions, nullptr)) != -1;) {
        if (c == 'h') return kHelp;
        if (c == kVersionOption) return kVersion;
        if (c == '?') return kWrongUsage;
        if (c == 'c') options.compress = true;
        if (c == 'u') utf8 = true;
        if (c == kDict) options.dict = optarg;
    }
    if (optind + 2 != argc) return kWrongUsage;
    options.input = argv[optind];
    options.output = argv[optind + 1];
    // Standard input and output carry one stream each.
    const bool dictIn = options.dict == "-";
    return dictIn && (options.input == "-" || options.output == "-") ? kWrongUsage : kRun;
}

bool IsSystemFile(const std::string& path) {
    char magic[4] = {};
    std::ifstream(path, std::ios::binary).read(magic, sizeof magic);
    return std::memcmp(magic, "$FL2", 4) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    bool utf8 = false;
    switch (ParseOptions(argc, argv, options, utf8)) {
        case kHelp:
            std::fputs(kUsage, stdout);
            return kExitDone;
        case kVersion:
            PrintVersion("qoraconv");
            return kExitDone;
        case kWrongUsage:
            std::fputs(kUsage, stderr);
            return kExitUsage;
        case kRun:
            break;
    }
    options.inputName = ShownName(options.input);
    try {
        const InputFile input(options.input);
        options.input = input.Path();
        if (utf8) Check(qoraSetInterfaceEncoding(1), "choosing UTF-8");
        if (IsSystemFile(options.input))
            FileToCsv(options);
        else
            CsvToFile(options);
    } catch (const BadInput& bad) {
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
