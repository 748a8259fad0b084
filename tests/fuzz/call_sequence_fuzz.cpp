// Drives the public calls as a caller would: the input chooses a sequence of
// opens (write, append, copy), variable definitions, labels, values, case
// commits, read-backs and closes, with their arguments, valid or not. A model
// follows every call that succeeded; at the end every file that was finished
// must open and read back exactly the variables and cases committed to it.
// No call may crash or trip a sanitizer.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qoraio32.h"

namespace {

// kFiles is how many paths the driver reuses, kMaxOps caps the steps per input, and kMaxCases caps
// each model at 300 cases so CommitCase and WholeCase stop adding once it is full.
constexpr int kFiles = 3;
constexpr int kMaxOps = 200;
constexpr int kMaxCases = 300;

// The fuzz input, read as a stream of choices; zeros once it runs out.
class Input {
  public:
    // Bytes are consumed in order; once fAt reaches fEnd every Byte is 0, so Below(n) returns 0
    // and all later choices repeat the first option.
    Input(const uint8_t* data, size_t size) : fAt(data), fEnd(data + size) {}
    bool Done() const { return fAt == fEnd; }
    uint8_t Byte() { return fAt < fEnd ? *fAt++ : 0; }
    int Below(int n) { return Byte() % n; }
    // Assembles big-endian, so bytes 0x12 0x34 give Bits(2) == 0x1234; Int keeps four bytes as a
    // signed value, so 0xFFFFFFFF becomes -1.
    uint64_t Bits(int bytes) {
        uint64_t bits = 0;
        while (bytes-- > 0) bits = bits << 8 | Byte();
        return bits;
    }
    int Int() { return int(uint32_t(Bits(4))); }
    // The raw bit pattern is copied, so NaNs, infinities and denormals all reach the library.
    double Double() {
        const uint64_t bits = Bits(8);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // Text of printable ASCII; the rare byte 0x7F stands for a longer run.
    std::string Text(size_t maxLength) {
        // The first byte only flags; the length always comes from the next byte: 0x7F 0x05 gives
        // 40, while 0x10 0x31 gives 0x31 % 24 = 1, and maxLength then cuts it.
        const size_t length = Byte() == 0x7F ? size_t(Byte()) * 8 : Byte() % 24;
        std::string text;
        for (size_t i = 0; i < length && i < maxLength; ++i) text += char(0x20 + Byte() % 95);
        return text;
    }
    std::string Name() {
        static const char kChars[] = "abcXYZ019_.@#$ ";
        std::string name;
        // One to twelve characters from a set holding blanks and punctuation; sizeof kChars - 1
        // leaves out the terminator.
        for (int n = 1 + Below(12); n > 0; --n) name += kChars[Below(sizeof kChars - 1)];
        return name;
    }

  private:
    const uint8_t* fAt;
    const uint8_t* fEnd;
};

// A type of 0 is numeric and a positive type is a string's width in bytes, as BlankCase and
// WholeCase read it.
struct Var {
    std::string name;
    int type;
};
struct Value {
    double number = 0;
    std::string text;  // a string's whole width
};
using Case = std::vector<Value>;
struct FileModel {
    std::vector<Var> vars;
    std::vector<Case> cases;
};

// The values a committed case holds for every variable nothing was set in: system-missing numbers
// and blank text of each width.
Case BlankCase(const std::vector<Var>& vars) {
    Case blank;
    for (const Var& var : vars)
        blank.push_back({qoraSysmisVal(), std::string(size_t(var.type), ' ')});
    return blank;
}

// A broken promise of the library: said, then a crash the fuzzer records.
[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "call_sequence_fuzz: %s\n", what.c_str());
    std::abort();
}

// NaN never equals itself, so any two NaNs, whatever their bits, count as the same number.
bool SameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// One handle the driver opened, with what the file will hold when it closes.
struct Open {
    // An append starts committed, since its file already has a dictionary; pending holds the
    // values set since the last commit of a case.
    int handle;
    int file;
    bool writing;  // a new file or a copy, not an append
    bool committed;
    FileModel model;
    std::optional<Case> pending;
};

class Driver {
  public:
    Driver(const std::string& dir, Input& in) : fDir(dir), fIn(in) {}
    // Closes whatever is still open and removes the three files, so the next input starts from no
    // files, matching its fresh fFinished.
    ~Driver() {
        for (Open& open : fOpen) qoraCloseWrite(open.handle);
        for (int k = 0; k < kFiles; ++k) std::filesystem::remove(Path(k));
    }

    // After the steps, handles close from the front until none remain, and every file left
    // finished is read back in full.
    void Run() {
        for (int op = 0; op < kMaxOps && !fIn.Done(); ++op) Step();
        while (!fOpen.empty()) Close(0);
        for (int k = 0; k < kFiles; ++k)
            if (fFinished[k]) Verify(k);
    }

  private:
    std::string Path(int k) const { return fDir + "/f" + std::to_string(k) + ".qsf"; }
    bool InUse(int k) const {
        for (const Open& open : fOpen)
            if (open.file == k) return true;
        return false;
    }

    void Step() {
        // 0 to 2 open, 3 reads back, 12 closes, and 4 to 11 index kOnOpen; SetValue is listed
        // twice, so it is chosen twice as often. For example, choice 7 calls kOnOpen[3], SetValue.
        const int choice = fIn.Below(13);
        if (choice <= 2) return OpenFile(choice);
        if (choice == 3) return ReadBack(fIn.Below(kFiles));
        if (fOpen.empty()) return;
        const size_t which = size_t(fIn.Below(int(fOpen.size())));
        if (choice == 12) return Close(which);
        static void (Driver::*const kOnOpen[])(Open&) = {
            &Driver::Define,   &Driver::Label,      &Driver::Commit,    &Driver::SetValue,
            &Driver::SetValue, &Driver::CommitCase, &Driver::WholeCase, &Driver::Compression};
        (this->*kOnOpen[choice - 4])(fOpen[which]);
    }

    // 0: a new file, 1: an append, 2: a copy of a finished file's dictionary.
    void OpenFile(int how) {
        const int k = fIn.Below(kFiles);
        // A path with an open handle is skipped, so no file is ever open twice.
        if (InUse(k)) return;
        // writing is true for a new file and a copy, committed only for an append.
        Open open{-1, k, how != 1, how == 1, {}, {}};
        int status = 0;
        if (how == 0) {
            status = qoraOpenWrite(Path(k).c_str(), &open.handle);
        } else if (how == 1) {
            if (!fFinished[k]) return;
            open.model = *fFinished[k];
            status = qoraOpenAppend(Path(k).c_str(), &open.handle);
        } else {
            const int from = fIn.Below(kFiles);
            // A copy needs a different source that is finished and not open; the model takes its
            // variables but none of its cases.
            if (from == k || !fFinished[from] || InUse(from)) return;
            open.model.vars = fFinished[from]->vars;
            status = qoraOpenWriteCopy(Path(k).c_str(), Path(from).c_str(), &open.handle);
        }
        if (status != 0) return;
        // A successful write or copy replaces the target, so its old model is dropped; an append
        // keeps it until the close.
        if (how != 1) fFinished[k].reset();
        fOpen.push_back(open);
    }

    void Define(Open& open) {
        // Valid and invalid widths are mixed, with 0 listed twice to favour numbers; a variable
        // joins the model only when the library accepts it.
        static const int kTypes[] = {0, 0, 1, 8, 9, 40, 255, 256, 600, -1, 32768};
        const std::string name = fIn.Name();
        const int type = kTypes[fIn.Below(sizeof kTypes / sizeof kTypes[0])];
        if (qoraSetVarName(open.handle, name.c_str(), type) == 0)
            open.model.vars.push_back({name, type});
    }

    void Label(Open& open) {
        // Results are ignored, since labels are never read back; these calls only drive the
        // library's checks.
        if (open.model.vars.empty()) return;
        const Var& var = open.model.vars[size_t(fIn.Below(int(open.model.vars.size())))];
        const std::string label = fIn.Text(1000);
        const int how = fIn.Below(3);
        if (how == 0)
            qoraSetVarLabel(open.handle, var.name.c_str(), label.c_str());
        else if (how == 1)
            qoraSetVarNValueLabel(open.handle, var.name.c_str(), fIn.Double(), label.c_str());
        else
            qoraSetVarCValueLabel(open.handle, var.name.c_str(), fIn.Text(300).c_str(),
                                  label.c_str());
    }

    // Once a header commit has succeeded, committed stays true.
    void Commit(Open& open) { open.committed |= qoraCommitHeader(open.handle) == 0; }
    void Compression(Open& open) { qoraSetCompression(open.handle, fIn.Below(3)); }

    // A variable handle: mostly a valid one, now and then anything at all.
    double VarHandle(const Open& open, size_t& index) {
        // An index equal to the count asks for an arbitrary Int handle; otherwise the handle is
        // the index plus one, as handles are one-based.
        index = size_t(fIn.Below(int(open.model.vars.size()) + 1));
        return index < open.model.vars.size() ? double(index + 1) : double(fIn.Int());
    }

    void SetValue(Open& open) {
        size_t index;
        const double varHandle = VarHandle(open, index);
        const bool numeric = fIn.Below(2) == 0;
        const double number = fIn.Double();
        const std::string text = fIn.Text(40000);
        const int status = numeric ? qoraSetValueNumeric(open.handle, varHandle, number)
                                   : qoraSetValueChar(open.handle, varHandle, text.c_str());
        if (status != 0) return;
        // A handle drawn at random may name a variable too.
        if (index == open.model.vars.size()) index = size_t(varHandle) - 1;
        // The pending case is built lazily from the variables defined so far.
        if (!open.pending) open.pending = BlankCase(open.model.vars);
        Value& value = (*open.pending)[index];
        if (numeric) {
            value.number = number;
        } else {
            value.text = text;
            // Text is kept cut or blank-padded to the variable's width, the form Verify reads
            // back.
            value.text.resize(size_t(open.model.vars[index].type), ' ');
        }
    }

    void CommitCase(Open& open) {
        // When the limit or the library refuses, pending stays intact and the case is not
        // modelled.
        const Case written = open.pending ? *open.pending : BlankCase(open.model.vars);
        if (open.model.cases.size() >= kMaxCases) return;
        if (qoraCommitCaseRecord(open.handle) != 0) return;
        open.model.cases.push_back(written);
        open.pending.reset();
    }

    // A whole case in the dictionary's layout, built from the input.
    void WholeCase(Open& open) {
        int size = 0;
        if (qoraGetCaseSize(open.handle, &size) != 0 || open.model.cases.size() >= kMaxCases)
            return;
        Case values = BlankCase(open.model.vars);
        std::string record;
        for (size_t i = 0; i < values.size(); ++i) {
            const int type = open.model.vars[i].type;
            if (type == 0) {
                values[i].number = fIn.Double();
                record.append(reinterpret_cast<const char*>(&values[i].number), 8);
            } else {
                values[i].text = fIn.Text(size_t(type));
                values[i].text.resize(size_t(type), ' ');
                record += values[i].text;
                record.resize((record.size() + 7) / 8 * 8, ' ');
            }
        }
        if (record.size() != size_t(size)) Fail("case size " + std::to_string(size));
        if (qoraWholeCaseOut(open.handle, record.data()) != 0) return;
        open.model.cases.push_back(values);
        open.pending.reset();
    }

    void Close(size_t which) {
        // Copied before the erase, which would invalidate a reference into fOpen.
        const Open open = fOpen[which];
        fOpen.erase(fOpen.begin() + long(which));
        // Success with a committed dictionary finishes the file with its model; otherwise a
        // written file counts as none, and an append that fails to close is a failure.
        const int status = qoraCloseWrite(open.handle);
        // A file written without a committed dictionary is no file.
        if (status == 0 && open.committed)
            fFinished[open.file] = open.model;
        else if (open.writing)
            fFinished[open.file].reset();
        else if (status != 0)
            Fail("an append closed with " + std::to_string(status));
    }

    void ReadBack(int k) {
        if (fFinished[k] && !InUse(k)) Verify(k);
    }

    // Reads the file back against its model: names with leading and trailing blanks trimmed,
    // types, the case count and every value.
    void Verify(int k) {
        const FileModel& model = *fFinished[k];
        int h = -1;
        if (qoraOpenRead(Path(k).c_str(), &h) != 0) Fail("a finished file does not open");
        int count = 0;
        char** names = nullptr;
        int* types = nullptr;
        if (qoraGetVarNames(h, &count, &names, &types) != 0 && !model.vars.empty())
            Fail("no names");
        // A failed names call leaves count at 0, which passes only for a model without variables.
        if (size_t(count) != model.vars.size()) Fail("variables " + std::to_string(count));
        for (int i = 0; i < count; ++i) {
            const Var& var = model.vars[size_t(i)];
            std::string name = var.name;
            while (!name.empty() && name.back() == ' ') name.pop_back();
            while (!name.empty() && name.front() == ' ') name.erase(0, 1);
            if (name != names[i] || var.type != types[i])
                Fail("variable [" + var.name + "] read as [" + names[i] + "] " +
                     std::to_string(types[i]));
        }
        if (count > 0) qoraFreeVarNames(names, types, count);
        // Starting at -2 makes a failed count call mismatch even an empty model.
        int cases = -2;
        qoraGetNumberofCases(h, &cases);
        if (cases != int(model.cases.size()))
            Fail("cases " + std::to_string(cases) + " of " + std::to_string(model.cases.size()));
        std::vector<char> text(40000);
        for (const Case& expected : model.cases) {
            if (qoraReadCaseRecord(h) != 0) Fail("a case is missing");
            for (size_t i = 0; i < expected.size(); ++i) {
                double number = 0;
                if (model.vars[i].type == 0) {
                    qoraGetValueNumeric(h, double(i + 1), &number);
                    if (!SameNumber(number, expected[i].number))
                        Fail("number " + std::to_string(number));
                } else {
                    // Strings come back as terminated text of the whole width, compared with the
                    // model's padded text.
                    qoraGetValueChar(h, double(i + 1), text.data(), int(text.size()));
                    if (expected[i].text != std::string(text.data()))
                        Fail("text [" + std::string(text.data()) + "] for [" + expected[i].text +
                             "]");
                }
            }
        }
        // One read past the last modelled case must fail.
        if (qoraReadCaseRecord(h) == 0) Fail("a case too many");
        qoraCloseRead(h);
    }

    const std::string fDir;
    Input& fIn;
    std::vector<Open> fOpen;
    std::optional<FileModel> fFinished[kFiles];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One temporary directory serves every input of the process, falling back to /tmp when mkdtemp
    // fails.
    static const std::string dir = [] {
        char name[] = "/tmp/qora-calls-XXXXXX";
        return std::string(mkdtemp(name) ? name : "/tmp");
    }();
    Input in(data, size);
    Driver(dir, in).Run();
    return 0;
}
