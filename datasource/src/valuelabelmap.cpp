#include "valuelabelmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "qoramb.h"

namespace {

const char kBlankUnit[] = "        ";

// Up to this many pairs are sorted by insertion.
enum : size_t { kFewPairs = 16 };

// One 8-byte unit as stored: a little-endian double, whatever the host; a
// unit past the end of the key is blank.
double UnitValue(std::string_view key, size_t unit) {
    const char* bytes = kValueUnit * unit < key.size() ? &key[kValueUnit * unit] : kBlankUnit;
    uint64_t bits = 0;
    for (int i = kValueUnit - 1; i >= 0; --i)
        bits = (bits << 8) | static_cast<unsigned char>(bytes[i]);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int64_t UnitBits(double value) {
    int64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::string UnitBytes(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::string key(kValueUnit, '\0');
    for (int i = 0; i < kValueUnit; ++i) key[i] = static_cast<char>(bits >> (8 * i));
    return key;
}

// Numeric order, made total so that a binary search can rely on it: values
// that compare equal as numbers (0 and -0) are told apart by their bits,
// negative zero first, and NaNs (string chunks can look like one) come after
// every number.
int CompareUnits(double a, double b) {
    bool nanA = std::isnan(a), nanB = std::isnan(b);
    if (!nanA && !nanB) {
        if (a < b) return -1;
        if (b < a) return 1;
    } else if (nanA != nanB) {
        return nanA ? 1 : -1;
    }
    int64_t bitsA = UnitBits(a), bitsB = UnitBits(b);
    return bitsA < bitsB ? -1 : bitsA > bitsB ? 1 : 0;
}

// The key as held: without trailing blank units beyond the first, in a
// string of its own size.
size_t TrimmedSize(std::string_view key) {
    size_t size = key.size();
    while (size > kValueUnit && key.compare(size - kValueUnit, kValueUnit, kBlankUnit) == 0)
        size -= kValueUnit;
    return size;
}

std::string Trimmed(std::string key) {
    const size_t size = TrimmedSize(key);
    return size == key.size() ? key : key.substr(0, size);
}

}  // namespace

QORA_VLMapImpl::Pair::Pair(std::string_view key, std::string_view label)
    : fSize(0), fKeySize(uint32_t(key.size())) {
    if (key.size() + label.size() >= UINT32_MAX) throw std::length_error("value label too long");
    fSize = uint32_t(key.size() + label.size());
    char* bytes = IsInline() ? fInline : (fHeap = new char[fSize + 1]);
    key.copy(bytes, key.size());
    label.copy(bytes + key.size(), label.size());
    bytes[fSize] = '\0';
}

QORA_VLMapImpl::Pair::Pair(Pair&& other) noexcept : fSize(other.fSize), fKeySize(other.fKeySize) {
    std::memcpy(fInline, other.fInline, sizeof fInline);
    other.fSize = other.fKeySize = 0;
    other.fInline[0] = '\0';
}

QORA_VLMapImpl::Pair& QORA_VLMapImpl::Pair::operator=(Pair other) noexcept {
    std::swap(fSize, other.fSize);
    std::swap(fKeySize, other.fKeySize);
    char bytes[sizeof fInline];
    std::memcpy(bytes, fInline, sizeof bytes);
    std::memcpy(fInline, other.fInline, sizeof bytes);
    std::memcpy(other.fInline, bytes, sizeof bytes);
    return *this;
}

QORA_VLMapImpl::Pair::~Pair() {
    if (!IsInline()) delete[] fHeap;
}

void QORA_VLMapImpl::Pair::TrimKey() {
    const size_t size = TrimmedSize(Key());
    if (size != fKeySize) *this = Pair(Key().substr(0, size), Label());
}

QORA_VLMapImpl::QORA_VLMapImpl(int32_t keyType)
    : fKeyType(keyType), fPairs(std::make_shared<std::vector<Pair>>()) {
    QORA_ASSERT(IsValidKeyType(keyType));
}

// Keys of different lengths (a held key, or one stored before a change of
// key type) are compared as if padded with blank units.
int QORA_VLMapImpl::CompareKeys(std::string_view a, std::string_view b) {
    const size_t units = (std::max(a.size(), b.size()) + kValueUnit - 1) / kValueUnit;
    for (size_t u = 0; u < units; ++u) {
        int c = CompareUnits(UnitValue(a, u), UnitValue(b, u));
        if (c != 0) return c;
    }
    return 0;
}

void QORA_VLMapImpl::SetKeyType(int32_t keyType) {
    QORA_ASSERT(IsValidKeyType(keyType));
    fKeyType = keyType;
}

const std::vector<QORA_VLMapImpl::Pair>& QORA_VLMapImpl::Pairs() const {
    Settle();
    return *fPairs;
}

std::vector<QORA_VLMapImpl::Pair>::const_iterator QORA_VLMapImpl::LowerBound(
    const std::string& key) const {
    Settle();
    return std::lower_bound(fPairs->begin(), fPairs->end(), key,
                            [](const Pair& pair, const std::string& probe) {
                                return CompareKeys(pair.Key(), probe) < 0;
                            });
}

std::vector<QORA_VLMapImpl::Pair>& QORA_VLMapImpl::EditPairs() {
    if (fPairs.use_count() > 1) fPairs = std::make_shared<std::vector<Pair>>(*fPairs);
    return *fPairs;
}

// A key at or past the last goes in at once; any other waits.
void QORA_VLMapImpl::Insert(std::string key, std::string label) {
    key = Trimmed(std::move(key));
    if (!fPending.empty() || (!fPairs->empty() && CompareKeys(fPairs->back().Key(), key) > 0)) {
        fPending.emplace_back(std::move(key), label);
        return;
    }
    std::vector<Pair>& pairs = EditPairs();
    if (!pairs.empty() && pairs.back().Key() == key) {
        pairs.back().SetLabel(label);
    } else {
        pairs.emplace_back(std::move(key), label);
    }
}

void QORA_VLMapImpl::InsertAll(std::vector<Pair> pairs) { Settle(std::move(pairs)); }

// Equal keys stay in their order of arrival, and the held pairs come before
// the new ones; the last of equal keys wins, as it would by replacing the
// label of the ones before. The few labels of most records are sorted by
// insertion, and more are sorted as their positions, moved into place after:
// a buffer of pairs would be as large as the pairs themselves. The pairs
// change only once everything is in place.
void QORA_VLMapImpl::Settle(std::vector<Pair> more) const {
    if (fPending.empty() && more.empty()) return;
    more.insert(more.begin(), std::make_move_iterator(fPending.begin()),
                std::make_move_iterator(fPending.end()));
    for (Pair& pair : more) pair.TrimKey();
    const auto less = [](const Pair& a, const Pair& b) {
        return CompareKeys(a.Key(), b.Key()) < 0;
    };
    if (more.size() > kFewPairs) {
        // A map holds fewer than 2^31 pairs: its count is an int.
        QORA_ASSERT(more.size() <= UINT32_MAX);
        std::vector<uint32_t> order(more.size());
        for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return less(more[a], more[b]); });
        // Position i takes the pair at order[i], cycle by cycle.
        for (uint32_t i = 0; i < order.size(); ++i) {
            if (order[i] == i) continue;
            Pair first = std::move(more[i]);
            uint32_t at = i;
            for (; order[at] != i; at = std::exchange(order[at], at))
                more[at] = std::move(more[order[at]]);
            more[at] = std::move(first);
            order[at] = at;
        }
    } else {
        for (size_t i = 1; i < more.size(); ++i)
            for (size_t j = i; j > 0 && less(more[j], more[j - 1]); --j)
                std::swap(more[j], more[j - 1]);
    }
    std::vector<Pair> pairs;
    if (fPairs->empty()) {
        pairs = std::move(more);
    } else {
        pairs.reserve(fPairs->size() + more.size());
        pairs = *fPairs;
        const auto held = std::ptrdiff_t(pairs.size());
        pairs.insert(pairs.end(), std::make_move_iterator(more.begin()),
                     std::make_move_iterator(more.end()));
        more = {};
        std::inplace_merge(pairs.begin(), pairs.begin() + held, pairs.end(), less);
    }
    size_t kept = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (kept > 0 && pairs[kept - 1].Key() == pairs[i].Key()) {
            pairs[kept - 1].SetLabel(pairs[i].Label());
        } else {
            if (kept != i) pairs[kept] = std::move(pairs[i]);
            ++kept;
        }
    }
    pairs.erase(pairs.begin() + std::ptrdiff_t(kept), pairs.end());
    pairs.shrink_to_fit();
    if (fPairs.use_count() > 1)
        fPairs = std::make_shared<std::vector<Pair>>(std::move(pairs));
    else
        *fPairs = std::move(pairs);
    fPending.clear();
}

std::optional<std::string_view> QORA_VLMapImpl::Lookup(const std::string& key) const {
    const std::string held = Trimmed(key);
    auto it = LowerBound(held);
    if (it == fPairs->end() || it->Key() != held) return std::nullopt;
    return it->Label();
}

QORA_VLMap::QORA_VLMap(int32_t keyType) : fpImpl(new QORA_VLMapImpl(keyType)) {}

int32_t QORA_VLMap::KeyType() const { return fpImpl.IsValid() ? fpImpl->KeyType() : 0; }

void QORA_VLMap::SetKeyType(int32_t keyType) {
    if (Count() > 0) {
        fpImpl.Mutable()->SetKeyType(keyType);
    } else {
        fpImpl.Reset(new QORA_VLMapImpl(keyType));
    }
}

int QORA_VLMap::Count() const {
    return fpImpl.IsValid() ? static_cast<int>(fpImpl->Pairs().size()) : 0;
}

void QORA_VLMap::Insert(const void* units, const std::string& label) {
    QORA_ASSERT(IsValid());
    QORA_ASSERT(units != nullptr);
    fpImpl.Mutable()->Insert(std::string(static_cast<const char*>(units), fpImpl->KeyBytes()),
                             label);
}

void QORA_VLMap::Insert(double value, const std::string& label) {
    QORA_ASSERT(IsValid());
    fpImpl.Mutable()->Insert(UnitBytes(value), label);
}

void QORA_VLMap::Insert(const char* text, int length, const std::string& label) {
    QORA_ASSERT(IsValid());
    fpImpl.Mutable()->Insert(KeyFromText(text, length), label);
}

std::optional<std::string_view> QORA_VLMap::Lookup(const void* units) const {
    if (!IsValid() || units == nullptr) return std::nullopt;
    return fpImpl->Lookup(std::string(static_cast<const char*>(units), fpImpl->KeyBytes()));
}

std::optional<std::string_view> QORA_VLMap::Lookup(double value) const {
    return IsValid() ? fpImpl->Lookup(UnitBytes(value)) : std::nullopt;
}

std::optional<std::string_view> QORA_VLMap::Lookup(const char* text, int length) const {
    return IsValid() ? fpImpl->Lookup(KeyFromText(text, length)) : std::nullopt;
}

void QORA_VLMap::InsertAll(std::vector<QORA_VLMapImpl::Pair> pairs) {
    QORA_ASSERT(IsValid());
    for (const auto& pair : pairs) {
        QORA_ASSERT(!pair.Key().empty() && pair.Key().size() % kValueUnit == 0);
        QORA_ASSERT(pair.Key().size() <= size_t(fpImpl->KeyBytes()));
    }
    fpImpl.Mutable()->InsertAll(std::move(pairs));
}

std::string QORA_VLMap::KeyFromText(const char* text, int length) const {
    std::string key(fpImpl->KeyBytes(), ' ');
    if (text == nullptr) return Trimmed(std::move(key));
    if (length < 0) length = static_cast<int>(std::strlen(text));
    mbCopyPadded(key.data(), key.size(), text, length);
    return Trimmed(std::move(key));
}

void QORA_VLMap::Reset() { fIter = 0; }

bool QORA_VLMap::End() const {
    QORA_ASSERT(fIter != kNoCursor && "Reset() missing");
    return !IsValid() || fIter >= fpImpl->Pairs().size();
}

// The pair under the cursor, and the cursor moved past it; null at the end.
const QORA_VLMapImpl::Pair* QORA_VLMap::Step() {
    if (!IsValid()) return nullptr;
    if (End()) return nullptr;
    return &fpImpl->Pairs()[fIter++];
}

int QORA_VLMap::Next(std::string& units, std::string& label) {
    const QORA_VLMapImpl::Pair* pair = Step();
    if (!pair) return 0;
    units = pair->Key();
    if (units.size() < size_t(fpImpl->KeyBytes())) units.resize(fpImpl->KeyBytes(), ' ');
    label = pair->Label();
    return 1;
}

int QORA_VLMap::NextNumber(double& value, std::string& label) {
    const QORA_VLMapImpl::Pair* pair = Step();
    if (!pair) return 0;
    value = pair->Key().size() >= kValueUnit ? UnitValue(pair->Key(), 0) : 0.0;
    label = pair->Label();
    return 1;
}

// A key stored before the key type grew is padded with blanks to the new width.
int QORA_VLMap::NextText(std::string& text, std::string& label) {
    const QORA_VLMapImpl::Pair* pair = Step();
    if (!pair) return 0;
    text = pair->Key();
    text.resize(fpImpl->KeyType(), ' ');
    label = pair->Label();
    return 1;
}

bool QORA_VLMap::operator==(const QORA_VLMap& other) const {
    if (SameObject(other)) return true;
    if (!IsValid() || !other.IsValid()) return false;
    const auto& a = fpImpl->Pairs();
    const auto& b = other.fpImpl->Pairs();
    return a == b;
}
