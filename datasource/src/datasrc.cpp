/*
 * Implements the data source's dictionary and the layout that maps each variable to the first
 * 8-byte unit of its value in a case. CaseLayout keeps a vector of start offsets together with the
 * total and the last variable's size, and every dictionary change goes through it so that both
 * lists keep the same length. Weight and split variables are held by ID, not index, so they
 * survive inserts and are found again by linear search; removing any split variable clears the
 * whole split.
 */
#include "datasrc.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "calendar.h"
#include "qoratime.h"
#include "specialvalues.h"

namespace {

// The local time in seconds since 14 October 1582 (proleptic Gregorian).
double LocalTimeStamp() {
    const std::time_t now = std::time(nullptr);
    // The reentrant form: files are opened by several threads at once.
    std::tm local;
    // When the clock or the local-time conversion fails, a fixed value is returned.
    if (now == std::time_t(-1) || !qora::LocalTime(now, local)) return 12379867200.0;
    const std::tm* t = &local;
    const int64_t days = GregorianDays(t->tm_year + 1900, t->tm_mon + 1, t->tm_mday);
    const int64_t seconds = t->tm_hour * 3600 + t->tm_min * 60 + t->tm_sec;
    // Days times 86400 plus the time of day: day 1 at 01:00:05 gives 86400 + 3605 = 90005.
    return double(days * 86400 + seconds);
}

}  // namespace

// Called before Insert so that the allocation happens before either list changes.
void CaseLayout::Reserve() { ReserveMore(fOffsets, 1); }

// The new variable starts where the one at position started, or at the total when appended, and
// later offsets move by units. Offsets {0,1,3} with total 4 and Insert(1, 2) give {0,1,3,5} and
// total 6.
void CaseLayout::Insert(size_t position, int32_t units) {
    QORA_ASSERT(position <= fOffsets.size());
    QORA_ASSERT(units <= QORA_DataSource::eMaxValueUnits - fTotal);
    const int32_t at = position < fOffsets.size() ? fOffsets[position] : fTotal;
    fOffsets.insert(fOffsets.begin() + position, at);
    for (size_t i = position + 1; i < fOffsets.size(); ++i) fOffsets[i] += units;
    fTotal += units;
    if (position + 1 == fOffsets.size()) fLastSize = units;
}

// delta may be negative; later offsets move by it. Offsets {0,1,3}, Resize(1, 2, 4) gives {0,1,5}
// and adds 2 to the total.
void CaseLayout::Resize(size_t index, int32_t oldUnits, int32_t newUnits) {
    QORA_ASSERT(index < fOffsets.size());
    const int32_t delta = newUnits - oldUnits;
    QORA_ASSERT(delta <= QORA_DataSource::eMaxValueUnits - fTotal);
    for (size_t i = index + 1; i < fOffsets.size(); ++i) fOffsets[i] += delta;
    fTotal += delta;
    if (index + 1 == fOffsets.size()) fLastSize += delta;
}

// Removes start through finish inclusive. With offsets {0,1,3} and total 4, Erase(1, 2) sets the
// last size to 1, removes 3 units and leaves {0} with total 1.
void CaseLayout::Erase(size_t start, size_t finish) {
    const size_t columnCount = fOffsets.size();
    QORA_ASSERT(finish < columnCount);
    QORA_ASSERT(start <= finish);
    if (finish + 1 == columnCount)
        fLastSize = start == 0 ? 0 : fOffsets[start] - fOffsets[start - 1];
    const int32_t end = finish + 1 < columnCount ? fOffsets[finish + 1] : fTotal;
    const int32_t delta = end - fOffsets[start];
    for (size_t i = finish + 1; i < columnCount; ++i) fOffsets[i] -= delta;
    fOffsets.erase(fOffsets.begin() + start, fOffsets.begin() + finish + 1);
    fTotal -= delta;
}

// Binary search over the sorted offsets: the first variable starting at or after unit, or Count()
// when none does.
size_t CaseLayout::FirstAtOrAfter(int32_t unit) const {
    return size_t(std::lower_bound(fOffsets.begin(), fOffsets.end(), unit) - fOffsets.begin());
}

QORA_DataSource::Data::Data() : fTimeStamp(LocalTimeStamp()) {
    std::fill(std::begin(fSplitIds), std::end(fSplitIds), kNoVariable);
}

// With a parent, the source starts as a copy of the parent's whole state and records it; with null
// it starts empty.
QORA_DataSource::QORA_DataSource(QORA_DataSource* parent) {
    if (!parent) return;
    fData = parent->fData;
    SetParent(parent);
}

QORA_DataSource::QORA_DataSource(const QORA_DataSource& other) : fData(other.fData) {}

QORA_DataSource::~QORA_DataSource() = default;

int QORA_DataSource::ValueCount() const { return fData.fLayout.Total(); }

int64_t QORA_DataSource::CaseCount() const { return -1; }

// Takes the other source's state but keeps this source's parent and clears the file name.
void QORA_DataSource::AssignFrom(const QORA_DataSource& other) {
    Data copy = other.fData;
    copy.fpParent = fData.fpParent;
    copy.fFileName.clear();
    fData = std::move(copy);
}

const QORA_Variable& QORA_DataSource::GetVariable(int index) const {
    QORA_ASSERT(0 <= index);
    QORA_ASSERT(size_t(index) < fData.fDictionary.size());
    return fData.fDictionary[index];
}

QORA_Variable& QORA_DataSource::GetVariable(int index) {
    QORA_ASSERT(0 <= index);
    QORA_ASSERT(size_t(index) < fData.fDictionary.size());
    return fData.fDictionary[index];
}

int QORA_DataSource::FindVariable(const char* name) const {
    QORA_ASSERT(name != nullptr);
    return FindVariable(name, std::strlen(name));
}

// Compares lookup keys in dictionary order; the first match wins.
int QORA_DataSource::FindVariable(const char* name, size_t length) const {
    const std::string key = MakeLookupKey(name, length);
    for (int i = 0; i < ColumnCount(); ++i)
        if (fData.fDictionary[i].GetKey() == key) return i;
    return -1;
}

VariableFinder::VariableFinder(const QORA_DataSource& source)
    : fTable(size_t(source.ColumnCount())) {
    // Reserving the full size first keeps the string from reallocating, so the views held by the
    // table stay inside fKeys. The finder sees the dictionary only as it stood when it was built.
    size_t bytes = 0;
    for (int i = 0; i < source.ColumnCount(); ++i) bytes += source.GetVariable(i).GetKey().size();
    fKeys.reserve(bytes);
    for (int i = 0; i < source.ColumnCount(); ++i) {
        const std::string key = source.GetVariable(i).GetKey();
        fKeys += key;
        fTable.Insert(std::string_view(fKeys).substr(fKeys.size() - key.size()), i);
    }
}

int VariableFinder::Find(const char* name, size_t length) const {
    return fTable.Find(MakeLookupKey(name, length));
}

int QORA_DataSource::IndexOfID(int32_t id) const {
    for (int i = 0; i < ColumnCount(); ++i)
        if (fData.fDictionary[i].GetID() == id) return i;
    return -1;
}

bool QORA_DataSource::HasRoomFor(int type) const {
    return QORA_Variable::IsValidType(type) &&
           ::ValueUnits(type) <= eMaxValueUnits - fData.fLayout.Total();
}

int QORA_DataSource::AppendVariable(const QORA_Variable& var) {
    InsertVariable(ColumnCount(), var);
    return ColumnCount() - 1;
}

// The variable goes in at position varAfter, ahead of the variable there; Reserve and the copy
// come first, so a failure leaves both lists unchanged.
void QORA_DataSource::InsertVariable(int varAfter, const QORA_Variable& var) {
    QORA_ASSERT(0 <= varAfter && size_t(varAfter) <= fData.fDictionary.size());
    QORA_ASSERT(var.IsValid());
    // Everything that can fail happens before either list changes.
    QORA_Variable copy = var;
    ReserveMore(fData.fDictionary, 1);
    fData.fLayout.Reserve();
    fData.fLayout.Insert(varAfter, copy.ValueUnits());
    fData.fDictionary.insert(fData.fDictionary.begin() + varAfter, std::move(copy));
}

// The replacement must keep the ID; the layout shifts later offsets by any change in units.
void QORA_DataSource::ReplaceVariable(int index, const QORA_Variable& var) {
    QORA_Variable& old = GetVariable(index);
    QORA_ASSERT(fData.fDictionary[index].GetID() == var.GetID());
    QORA_Variable copy = var;
    fData.fLayout.Resize(index, old.ValueUnits(), copy.ValueUnits());
    old = std::move(copy);
}

// Inclusive range; a negative finish or a finish before start does nothing.
void QORA_DataSource::DeleteVariables(int start, int finish) {
    QORA_ASSERT(finish < (int)ColumnCount());
    if (finish < 0 || finish < start) return;
    QORA_ASSERT(0 <= start);
    fData.fDictionary.erase(fData.fDictionary.begin() + start,
                            fData.fDictionary.begin() + finish + 1);
    fData.fLayout.Erase(start, finish);
    CheckSplitAfterDelete();
}

// The layout is built whole before the dictionary is replaced.
void QORA_DataSource::ReplaceAllVariables(std::vector<QORA_Variable> variables) {
    CaseLayout layout;
    for (const QORA_Variable& var : variables) {
        QORA_ASSERT(var.IsValid());
        layout.Insert(layout.Count(), var.ValueUnits());
    }
    fData.fDictionary = std::move(variables);
    fData.fLayout = std::move(layout);
    CheckSplitAfterDelete();
}

// Runs must come in increasing index order without overlap. With five variables and one run at
// index 1, count 2, holding X, the result is v0, X, v3, v4.
void QORA_DataSource::ReplaceRuns(const std::vector<Replacement>& replacements) {
    std::vector<QORA_Variable> dictionary;
    dictionary.reserve(fData.fDictionary.size());
    const auto old = fData.fDictionary.begin();
    int next = 0;  // the first variable not yet taken over
    for (const Replacement& run : replacements) {
        QORA_ASSERT(next <= run.index && 0 <= run.count && run.count <= ColumnCount() - run.index);
        dictionary.insert(dictionary.end(), old + next, old + run.index);
        dictionary.insert(dictionary.end(), run.vars.begin(), run.vars.end());
        next = run.index + run.count;
    }
    dictionary.insert(dictionary.end(), old + next, fData.fDictionary.end());
    ReplaceAllVariables(std::move(dictionary));
}

// A split variable that can no longer be found by ID clears the whole split.
void QORA_DataSource::CheckSplitAfterDelete() {
    for (uint32_t k = 0; k < fData.fnSplitVars; ++k) {
        if (SplitVarIndex(k) < 0) {
            fData.fnSplitVars = 0;
            fData.fSplitSorted = false;
            return;
        }
    }
}

QORA_Variable& QORA_DataSource::NewVariable(int type, int* index) {
    QORA_ASSERT(index != nullptr);
    *index = AppendVariable(QORA_Variable(type));
    return fData.fDictionary[*index];
}

// -1 gives -1 and ColumnCount() gives the total, so Offset(i + 1) - Offset(i) gives the units of
// any variable, the last one included.
int QORA_DataSource::ValueOffset(int var_index) const {
    const int lth = ColumnCount();
    QORA_ASSERT(var_index >= -1);
    QORA_ASSERT(var_index <= lth);
    if (var_index == -1) return -1;
    if (var_index == lth) return fData.fLayout.Total();
    return fData.fLayout.Offset(var_index);
}

void QORA_DataSource::ClearValues(void* buffer, int firstVar, int nVars) const {
    QORA_ASSERT(0 <= firstVar && 0 <= nVars);
    QORA_ASSERT(int64_t(firstVar) + nVars <= ColumnCount());
    // Strings are filled with blanks over all their units; numerics get the system-missing value.
    auto* unit = static_cast<unsigned char*>(buffer) + kValueUnit * size_t(ValueOffset(firstVar));
    const double sysmis = SysmisValue();
    for (int i = firstVar; i < firstVar + nVars; ++i) {
        const QORA_Variable& var = fData.fDictionary[i];
        const size_t bytes = kValueUnit * size_t(var.ValueUnits());
        if (var.IsString())
            std::memset(unit, ' ', bytes);
        else
            std::memcpy(unit, &sysmis, sizeof sysmis);
        unit += bytes;
    }
}

// Stored by ID; an invalid index clears the weight.
void QORA_DataSource::SetCaseWeight(int index) {
    fData.fWeightId = IsValidIndex(index) ? fData.fDictionary[index].GetID() : kNoVariable;
}

int QORA_DataSource::GetCaseWeight() const {
    return fData.fWeightId == kNoVariable ? -1 : IndexOfID(fData.fWeightId);
}

void QORA_DataSource::SetSplitVars(uint32_t nVars, const int* varIndexes, bool sorted) {
    QORA_ASSERT(nVars <= eMaxSplitVars);
    // Checked whole before anything is stored, so a refused split leaves the
    // old one intact.
    int32_t ids[eMaxSplitVars];
    int totalSize = 0;
    // Each variable adds its bytes to the running total, which must stay within eMaxSplitBytes.
    for (uint32_t i = 0; i < nVars; ++i) {
        QORA_ASSERT(varIndexes[i] >= 0);
        const QORA_Variable& var = GetVariable(varIndexes[i]);
        totalSize += kValueUnit * var.ValueUnits();
        QORA_ASSERT(totalSize <= eMaxSplitBytes);
        ids[i] = var.GetID();
    }
    std::copy(ids, ids + nVars, fData.fSplitIds);
    fData.fnSplitVars = nVars;
    fData.fSplitSorted = sorted;
}

int QORA_DataSource::SplitVarIndex(uint32_t k) const { return IndexOfID(SplitVarID(k)); }

int32_t QORA_DataSource::SplitVarID(uint32_t k) const {
    QORA_ASSERT(k < fData.fnSplitVars);
    return fData.fSplitIds[k];
}

void QORA_DataSource::SetIdString(const char* text) {
    // A null text clears the label, which GetIdString then reports as null rather than empty.
    if (text)
        fData.fIdString = text;
    else
        fData.fIdString.reset();
}

const char* QORA_DataSource::GetIdString() const {
    return fData.fIdString ? fData.fIdString->c_str() : nullptr;
}

void QORA_DataSource::ResetTimeStamp() { fData.fTimeStamp = LocalTimeStamp(); }

void QORA_DataSource::SetParent(QORA_DataSource* parent) {
    QORA_ASSERT(parent != this);
    fData.fpParent = parent;
}
