// The frame of every exported call: clear the outputs, look the handle up,
// run the body. No exception ever crosses the interface: whatever is thrown
// becomes the catch-all status of the call's family, whatever it carried.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "handletable.h"
#include "qoraio32.h"

// Marks the failing side of a check on the path of every value call, so
// that the passing path is laid out straight: a taken branch costs more
// there than the instructions around it.
#if defined(__GNUC__)
#define QORA_UNLIKELY(condition) __builtin_expect(!!(condition), 0)
#else
#define QORA_UNLIKELY(condition) (condition)
#endif

// The catch-all status of each family of calls.
enum CatchAll : int {
    kCatchCaseOut = QORA_STATUS_WRITE_FAILED,
    kCatchCaseIn = QORA_STATUS_READ_FAILED,
    kCatchCopy = QORA_STATUS_READ_FAILED,
    kCatchOpen = QORA_STATUS_BAD_FILE,
    kCatchFree = QORA_STATUS_CANNOT_FREE,
    kCatchHandle = QORA_STATUS_BAD_FILE_HANDLE,
};

// Keeps an empty value (0, '\0', nullptr) from deciding the type of its output.
template <typename T>
struct NoDeduction {
    using Type = T;
};

// An output argument of a call: count places from at, each set to empty
// before anything is checked, as a failed call leaves its outputs empty. A
// required output the caller gives no place for fails the call; an optional
// one is then skipped.
template <typename T>
struct Out {
    Out(T* at, typename NoDeduction<T>::Type empty, int count = 1, bool optional = false)
        : fAt(at), fEmpty(empty), fCount(count), fOptional(optional) {}
    T* fAt;
    T fEmpty;
    int fCount;
    bool fOptional;
};

// An output the caller may leave out with a null pointer.
template <typename T>
Out<T> Optional(T* at, typename NoDeduction<T>::Type empty) {
    return Out<T>(at, empty, 1, true);
}

// The outputs of a call, cleared when it starts: all of them, or none when
// a required one has no place, which the call reports as its catch-all.
class Outputs {
  public:
    template <typename... T>
    explicit Outputs(const Out<T>&... outs) : fGiven(((outs.fAt || outs.fOptional) && ...)) {
        if (fGiven) (Clear(outs), ...);
    }
    bool Given() const { return fGiven; }

  private:
    template <typename T>
    static void Clear(const Out<T>& out) {
        for (int i = 0; out.fAt && i < out.fCount; ++i) out.fAt[i] = out.fEmpty;
    }

    bool fGiven;
};

// Runs body() and returns its status, or catchAll when it throws or an
// output has no place.
template <typename Body>
int GuardedCall(CatchAll catchAll, const Outputs& outputs, Body&& body) noexcept {
    if (!outputs.Given()) return catchAll;
    try {
        return body();
    } catch (...) {
        return catchAll;
    }
}

template <typename Body>
int GuardedCall(CatchAll catchAll, Body&& body) noexcept {
    return GuardedCall(catchAll, Outputs(), body);
}

// Looks the handle up with the given requirement; when it passes, runs
// body(FileEntry&) guarded, else returns the lookup's status.
template <typename Body>
int EntryCall(int handle, Access access, CatchAll catchAll, const Outputs& outputs,
              Body&& body) noexcept {
    return GuardedCall(catchAll, outputs, [&]() -> int {
        FileEntry* entry;
        const int status = TheHandleTable().Lookup(handle, access, &entry);
        return status == QORA_STATUS_OK ? body(*entry) : status;
    });
}

template <typename Body>
int EntryCall(int handle, Access access, CatchAll catchAll, Body&& body) noexcept {
    return EntryCall(handle, access, catchAll, Outputs(), body);
}

// EntryCall for a call that names a variable: runs body(FileEntry&,
// QORA_Variable&) when the name is in the entry's name index, else returns
// QORA_STATUS_VAR_NOT_FOUND. The catch-all is that of most calls.
template <typename Body>
int VariableCall(int handle, const char* name, Access access, const Outputs& outputs,
                 Body&& body) noexcept {
    return EntryCall(handle, access, kCatchHandle, outputs, [&](FileEntry& entry) -> int {
        const int index = entry.FindVariable(name);
        if (index < 0) return QORA_STATUS_VAR_NOT_FOUND;
        return body(entry, entry.fpDataSource->GetVariable(index));
    });
}

template <typename Body>
int VariableCall(int handle, const char* name, Access access, Body&& body) noexcept {
    return VariableCall(handle, name, access, Outputs(), body);
}

// Memory handed to a caller comes from std::malloc and goes back through the
// matching free call. A zero-terminated copy of the bytes, or null when
// memory runs out.
inline char* CopyForCaller(const std::string& bytes) {
    char* copy = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, bytes.data(), bytes.size());
        copy[bytes.size()] = '\0';
    }
    return copy;
}

// Frees count strings (null ones skipped), then the array; a null array
// frees nothing.
inline void FreeCallerStrings(char** strings, int count) {
    if (strings == nullptr) return;
    for (int i = 0; i < count; ++i) std::free(strings[i]);
    std::free(strings);
}
