// The shared state of one variable. Only QORA_Variable reaches it; every
// change goes through the handle, which makes the object private first.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "Attributes.h"
#include "refcnt.h"
#include "valuelabelmap.h"
#include "valueunit.h"

class QORA_Variable_Enumerations {
  public:
    enum { MAX_STRING_TYPE = 32767 };
    // Missing-value codes beside the plain counts 0 to 3.
    enum { kMissingRange = -2, kMissingRangeAndValue = -3 };
    enum { kMissingSlots = 3 };
};

// A text that never changes, shared by the copies of its handle: the count of
// handles, the size and the bytes with a terminator, in one block.
class QORA_SharedText {
  public:
    QORA_SharedText() = default;
    QORA_SharedText(const char* text, size_t size);
    QORA_SharedText(const QORA_SharedText& other) noexcept;
    QORA_SharedText& operator=(QORA_SharedText other) noexcept {
        std::swap(fpHead, other.fpHead);
        return *this;
    }
    ~QORA_SharedText();

    explicit operator bool() const { return fpHead != nullptr; }
    // Preconditions: a text.
    const char* CStr() const { return reinterpret_cast<const char*>(fpHead + 1); }
    std::string_view View() const { return std::string_view(CStr(), fpHead->size); }

  private:
    struct Head {
        std::atomic<uint32_t> handles;
        size_t size;
    };
    Head* fpHead = nullptr;  // the bytes follow it
};

class QORA_VariableImpl : public QORA_RefCntObject, public QORA_Variable_Enumerations {
  public:
    // A new variable with the defaults of its type and a new identity.
    explicit QORA_VariableImpl(int type);
    // A clone keeps everything, the identity included.
    QORA_VariableImpl(const QORA_VariableImpl&) = default;
    QORA_VariableImpl& operator=(const QORA_VariableImpl&) = delete;

    // The small fields first and in this order: they fill the space the
    // reference count leaves, so that a dictionary of a million variables
    // takes a few bytes less for each.
    int8_t fMissingCode = 0;
    uint8_t fMeasure : 2;
    uint8_t fAlign : 2;
    // Whether the lookup key is the name in ASCII upper case, as it is for
    // most names: such a key is not kept.
    uint8_t fKeyIsUpperName : 1;
    std::string fName;
    // What most variables lack, kept apart so that they take no room for it.
    struct Rare {
        std::string fKey;  // while fKeyIsUpperName is false
        unsigned char fMissing[kMissingSlots][kValueUnit] = {};
    };
    // Copied with the variable; null while the variable has no rare field.
    class RarePtr {
      public:
        RarePtr() = default;
        RarePtr(const RarePtr& other)
            : fp(other.fp ? std::make_unique<Rare>(*other.fp) : nullptr) {}
        RarePtr& operator=(const RarePtr&) = delete;
        const Rare* Get() const { return fp.get(); }
        Rare& Make() {
            if (!fp) fp = std::make_unique<Rare>();
            return *fp;
        }

      private:
        std::unique_ptr<Rare> fp;
    };
    RarePtr fRare;
    // The missing value slots, zero while the variable has none.
    const unsigned char (*Missing() const)[kValueUnit];
    // Labels are never edited in place: setting one makes a new text, and
    // clones share it. The text goes when its last variable does.
    QORA_SharedText fLabel;
    Attributes fAttributes;
    uint32_t fPrintFormat = 0;
    uint32_t fWriteFormat = 0;
    int16_t fType = 0;
    int16_t fColumnWidth = 0;
    int32_t fID = -1;
    QORA_VLMap fValueLabels;
};
