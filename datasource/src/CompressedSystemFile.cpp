#include "CompressedSystemFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "byteorder.h"
#include "dserror.h"
#include "filestream.h"
#include "sparsefileindex.h"
#include "specialvalues.h"

namespace {

constexpr uint64_t kBlankBits = 0x2020202020202020ull;

// The 8 bytes each code stands for: code - 100 as a double, eight spaces for
// 254, the system-missing value for 255.
struct CodeTable {
    unsigned char unit[256][kValueUnit];
    CodeTable() {
        for (int k = 0; k < 256; ++k) {
            const double value = k - CompressedSystemFile::kBias;
            std::memcpy(unit[k], &value, kValueUnit);
        }
        std::memcpy(unit[CompressedSystemFile::kBlank], &kBlankBits, kValueUnit);
        std::memcpy(unit[CompressedSystemFile::kSysmis], &kSysmisBits, kValueUnit);
    }
};
const CodeTable kCodes;

// Eight control bytes read as one word, so that a block is judged at once.
constexpr uint64_t kEachByte = 0x0101010101010101ull;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;

// 0x80 in each byte of codes that equals code, 0 in every other byte.
uint64_t BytesEqual(uint64_t codes, unsigned char code) {
    const uint64_t x = codes ^ (kEachByte * code);
    return ~(((x & kLow7) + kLow7) | x) & ~kLow7;
}

uint32_t CountBytes(uint64_t marks) { return uint32_t(((marks >> 7) * kEachByte) >> 56); }

// Blocks with neither raw values nor codes 0 and 252: they lie 8 bytes
// apart and each fills its 8 cells.
constexpr uint32_t kRunBlocks = 8;
constexpr uint32_t kRunBytes = kRunBlocks * CompressedSystemFile::kCodesPerBlock;
bool ArePlain(const unsigned char* codes, uint32_t blocks) {
    uint64_t marks = 0;
    for (uint32_t i = 0; i < blocks; ++i) {
        uint64_t block;
        std::memcpy(&block, codes + CompressedSystemFile::kCodesPerBlock * i,
                    CompressedSystemFile::kCodesPerBlock);
        marks |= BytesEqual(block, CompressedSystemFile::kEndOfBlock) |
                 BytesEqual(block, CompressedSystemFile::kSkip) |
                 BytesEqual(block, CompressedSystemFile::kRaw);
    }
    return marks == 0;
}

// The ways of finding runs of plain blocks: the bytes from codes on, in whole
// runs of kRunBlocks blocks and at most limit of them, before the first run
// that is not plain.
size_t PlainRunsPortable(const unsigned char* codes, size_t limit) {
    size_t at = 0;
    while (limit - at >= kRunBytes && ArePlain(codes + at, kRunBlocks)) at += kRunBytes;
    return at;
}

#if defined(__SSE2__)
size_t PlainRunsSse2(const unsigned char* codes, size_t limit) {
    using C = CompressedSystemFile;
    const __m128i skip = _mm_set1_epi8(char(C::kSkip));
    const __m128i end = _mm_set1_epi8(char(C::kEndOfBlock));
    const __m128i raw = _mm_set1_epi8(char(C::kRaw));
    size_t at = 0;
    for (; limit - at >= kRunBytes; at += kRunBytes) {
        __m128i marks = _mm_setzero_si128();
        for (size_t i = 0; i < kRunBytes; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + at + i));
            marks = _mm_or_si128(
                marks, _mm_or_si128(_mm_cmpeq_epi8(v, skip),
                                    _mm_or_si128(_mm_cmpeq_epi8(v, end), _mm_cmpeq_epi8(v, raw))));
        }
        if (_mm_movemask_epi8(marks) != 0) break;
    }
    return at;
}

// All ones in each 64-bit lane where a and b are equal, zeros elsewhere.
__m128i Equal64(__m128i a, __m128i b) {
    const __m128i halves = _mm_cmpeq_epi32(a, b);
    return _mm_and_si128(halves, _mm_shuffle_epi32(halves, _MM_SHUFFLE(2, 3, 0, 1)));
}

// The two 64-bit lane masks of m in the two low 32-bit lanes.
__m128i LowLanes(__m128i m) { return _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 2, 2, 0)); }

__m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The codes of two units, in the two low 32-bit lanes. A unit has a number's
// code when its truncation converts back to the very same bits (so -0.0,
// fractions, NaN and magnitudes beyond 32 bits are not) and lies in the
// coded range.
[[gnu::always_inline]] inline __m128i EncodeTwo(const unsigned char* units) {
    using C = CompressedSystemFile;
    const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    const __m128i whole = _mm_cvttpd_epi32(_mm_castsi128_pd(bits));
    const __m128i exact = LowLanes(Equal64(_mm_castpd_si128(_mm_cvtepi32_pd(whole)), bits));
    const __m128i inRange =
        _mm_and_si128(_mm_cmpgt_epi32(whole, _mm_set1_epi32(-C::kBias)),
                      _mm_cmplt_epi32(whole, _mm_set1_epi32(int{C::kEndOfBlock} - C::kBias)));
    __m128i code = Select(_mm_and_si128(exact, inRange),
                          _mm_add_epi32(whole, _mm_set1_epi32(C::kBias)), _mm_set1_epi32(C::kRaw));
    code = Select(LowLanes(Equal64(bits, _mm_set1_epi64x(int64_t(kSysmisBits)))),
                  _mm_set1_epi32(C::kSysmis), code);
    return Select(LowLanes(Equal64(bits, _mm_set1_epi64x(int64_t(kBlankBits)))),
                  _mm_set1_epi32(C::kBlank), code);
}

// Writes the codes of eight units, judged together so that no branch
// depends on a value, and returns a mask of the raw ones (bit i for unit i).
uint32_t CodeEightSse2(const unsigned char* units, unsigned char* codes) {
    const __m128i low = _mm_unpacklo_epi64(EncodeTwo(units), EncodeTwo(units + 16));
    const __m128i high = _mm_unpacklo_epi64(EncodeTwo(units + 32), EncodeTwo(units + 48));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(low, high), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(codes), bytes);
    const __m128i raw = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(char(CompressedSystemFile::kRaw)));
    return uint32_t(_mm_movemask_epi8(raw)) & 0xFF;
}
#endif

uint32_t CodeEightPortable(const unsigned char* units, unsigned char* codes) {
    uint32_t raw = 0;
    for (uint32_t i = 0; i < CompressedSystemFile::kCodesPerBlock; ++i) {
        codes[i] = CompressedSystemFile::Encode(units + kValueUnit * i);
        raw |= uint32_t(codes[i] == CompressedSystemFile::kRaw) << i;
    }
    return raw;
}

// The parts of a way of coding: whole blocks of eight units, each block's
// codes followed by its raw values, written from out on with room for a full
// block after each start (the bytes written); count units of the block being
// filled, from its position pos on, whose raw values so far are raws (the raw
// values it has then); and the runs of plain blocks a reader steps over.
struct CodingWay {
    size_t (*blocks)(const unsigned char* units, size_t blocks, unsigned char* out);
    uint32_t (*part)(const unsigned char* units, uint32_t count, unsigned char* block, uint32_t pos,
                     uint32_t raws);
    size_t (*plainRuns)(const unsigned char* codes, size_t limit);
};

// Every unit is copied to the next raw slot, which only a raw code keeps:
// the slot is free again for the next unit otherwise.
template <uint32_t (*kCodeEight)(const unsigned char*, unsigned char*)>
size_t CodeBlocks(const unsigned char* units, size_t blocks, unsigned char* out) {
    unsigned char* at = out;
    for (size_t b = 0; b < blocks; ++b) {
        const uint32_t raw = kCodeEight(units, at);
        at += CompressedSystemFile::kCodesPerBlock;
        for (uint32_t i = 0; i < CompressedSystemFile::kCodesPerBlock; ++i, units += kValueUnit) {
            std::memcpy(at, units, kValueUnit);
            at += kValueUnit * ((raw >> i) & 1);
        }
    }
    return size_t(at - out);
}

uint32_t CodePartPortable(const unsigned char* unit, uint32_t count, unsigned char* block,
                          uint32_t pos, uint32_t raws) {
    using C = CompressedSystemFile;
    for (const uint32_t end = pos + count; pos < end; unit += kValueUnit) {
        const unsigned char code = C::Encode(unit);
        block[pos++] = code;
        std::memcpy(block + C::kCodesPerBlock + kValueUnit * raws, unit, kValueUnit);
        raws += code == C::kRaw;
    }
    return raws;
}

// The wider registers are asked of the processor at run time, and only in
// 64-bit builds: a 32-bit Windows stack is not aligned for them.
#if defined(__x86_64__) && defined(__GNUC__)
#define QORA_WIDE_CODERS 1
// The codes of eight units, judged as in EncodeTwo, in the low 8 bytes; the
// raw ones get a bit in raw.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m128i CodesAvx512(__m512i bits,
                                                                          __mmask8& raw) {
    using C = CompressedSystemFile;
    // The masked forms of the conversions, as the others leave lanes undefined.
    constexpr __mmask8 kAll = 0xFF;
    const __m256i whole = _mm512_maskz_cvttpd_epi32(kAll, _mm512_castsi512_pd(bits));
    const __mmask8 exact =
        _mm512_cmpeq_epi64_mask(_mm512_castpd_si512(_mm512_maskz_cvtepi32_pd(kAll, whole)), bits);
    const __m512i wide = _mm512_castsi256_si512(whole);
    // A whole number w has a code when w + kBias - 1 lies from 0 below kEndOfBlock - 1.
    const __mmask8 coded = exact & __mmask8(_mm512_cmplt_epu32_mask(
                                       _mm512_add_epi32(wide, _mm512_set1_epi32(C::kBias - 1)),
                                       _mm512_set1_epi32(C::kEndOfBlock - 1)));
    const __mmask8 isSysmis =
        _mm512_cmpeq_epi64_mask(bits, _mm512_set1_epi64(int64_t(kSysmisBits)));
    const __mmask8 isBlank = _mm512_cmpeq_epi64_mask(bits, _mm512_set1_epi64(int64_t(kBlankBits)));
    __m512i code =
        _mm512_mask_add_epi32(_mm512_set1_epi32(C::kRaw), coded, wide, _mm512_set1_epi32(C::kBias));
    code = _mm512_mask_mov_epi32(code, isSysmis, _mm512_set1_epi32(C::kSysmis));
    code = _mm512_mask_mov_epi32(code, isBlank, _mm512_set1_epi32(C::kBlank));
    raw = __mmask8(~(coded | isSysmis | isBlank));
    return _mm512_maskz_cvtepi32_epi8(kAll, code);
}

// The raw units are packed together in a register before the one store of them.
[[gnu::target("avx512f,popcnt")]] size_t CodeBlocksAvx512(const unsigned char* units, size_t blocks,
                                                          unsigned char* out) {
    using C = CompressedSystemFile;
    unsigned char* at = out;
    for (size_t b = 0; b < blocks; ++b, units += C::kCodesPerBlock * kValueUnit) {
        const __m512i bits = _mm512_loadu_si512(units);
        __mmask8 raw;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), CodesAvx512(bits, raw));
        _mm512_storeu_si512(at + C::kCodesPerBlock, _mm512_maskz_compress_epi64(raw, bits));
        at += C::kCodesPerBlock + kValueUnit * uint32_t(_mm_popcnt_u32(raw));
    }
    return size_t(at - out);
}

// Four units in 64-bit lanes: all ones where the unit has the code of a
// whole number, system-missing or blank; its code, else 253, in the lane.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i CodesAvx2(__m256i bits, __m256i& kept) {
    using C = CompressedSystemFile;
    const __m128i whole = _mm256_cvttpd_epi32(_mm256_castsi256_pd(bits));
    const __m256i wide = _mm256_cvtepi32_epi64(whole);
    const __m256i coded = _mm256_and_si256(
        _mm256_cmpeq_epi64(_mm256_castpd_si256(_mm256_cvtepi32_pd(whole)), bits),
        _mm256_and_si256(_mm256_cmpgt_epi64(wide, _mm256_set1_epi64x(-C::kBias)),
                         _mm256_cmpgt_epi64(_mm256_set1_epi64x(C::kEndOfBlock - C::kBias), wide)));
    const __m256i isSysmis = _mm256_cmpeq_epi64(bits, _mm256_set1_epi64x(int64_t(kSysmisBits)));
    const __m256i isBlank = _mm256_cmpeq_epi64(bits, _mm256_set1_epi64x(int64_t(kBlankBits)));
    kept = _mm256_or_si256(coded, _mm256_or_si256(isSysmis, isBlank));
    __m256i code = _mm256_blendv_epi8(_mm256_set1_epi64x(C::kRaw),
                                      _mm256_add_epi64(wide, _mm256_set1_epi64x(C::kBias)), coded);
    code = _mm256_blendv_epi8(code, _mm256_set1_epi64x(C::kSysmis), isSysmis);
    code = _mm256_blendv_epi8(code, _mm256_set1_epi64x(C::kBlank), isBlank);
    // The low 32 bits of each lane, in the low half.
    return _mm256_permutevar8x32_epi32(code, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
}

// For each mask of four raw units, the 32-bit lanes that put them first.
struct RawOrder {
    uint32_t lanes[16][8] = {};
    RawOrder() {
        for (uint32_t mask = 0; mask < 16; ++mask)
            for (uint32_t unit = 0, at = 0; unit < 4; ++unit)
                if ((mask >> unit) & 1) {
                    lanes[mask][at++] = 2 * unit;
                    lanes[mask][at++] = 2 * unit + 1;
                }
    }
};
const RawOrder kRawOrder;

// Half a block a step, the raw units put first by a table of lane orders.
[[gnu::target("avx2,popcnt")]] size_t CodeBlocksAvx2(const unsigned char* units, size_t blocks,
                                                     unsigned char* out) {
    using C = CompressedSystemFile;
    unsigned char* at = out;
    for (size_t b = 0; b < blocks; ++b, units += C::kCodesPerBlock * kValueUnit) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + 32));
        __m256i keptLow, keptHigh;
        const __m128i codes = _mm_packus_epi32(_mm256_castsi256_si128(CodesAvx2(low, keptLow)),
                                               _mm256_castsi256_si128(CodesAvx2(high, keptHigh)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(codes, codes));
        at += C::kCodesPerBlock;
        for (const auto& [bits, kept] : {std::pair{low, keptLow}, std::pair{high, keptHigh}}) {
            const uint32_t raw = ~uint32_t(_mm256_movemask_pd(_mm256_castsi256_pd(kept))) & 0xF;
            const __m256i order =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kRawOrder.lanes[raw]));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at),
                                _mm256_permutevar8x32_epi32(bits, order));
            at += kValueUnit * uint32_t(_mm_popcnt_u32(raw));
        }
    }
    return size_t(at - out);
}

// The units are loaded, and the raw ones stored, under masks, so that no
// byte outside them or the block is touched; the codes are put in after the
// block's first pos control bytes.
[[gnu::target("avx512f,popcnt")]] uint32_t CodePartAvx512(const unsigned char* units,
                                                          uint32_t count, unsigned char* block,
                                                          uint32_t pos, uint32_t raws) {
    using C = CompressedSystemFile;
    const __mmask8 lanes = __mmask8((1u << count) - 1);
    const __m512i bits = _mm512_maskz_loadu_epi64(lanes, units);
    __mmask8 raw;
    const uint64_t codes = uint64_t(_mm_cvtsi128_si64(CodesAvx512(bits, raw)));
    uint64_t control;
    std::memcpy(&control, block, C::kCodesPerBlock);
    const uint64_t before = (uint64_t{1} << (8 * pos)) - 1;
    control = (control & before) | (codes << (8 * pos));
    std::memcpy(block, &control, C::kCodesPerBlock);
    raw &= lanes;
    const uint32_t added = uint32_t(_mm_popcnt_u32(raw));
    _mm512_mask_storeu_epi64(block + C::kCodesPerBlock + kValueUnit * raws,
                             __mmask8((1u << added) - 1), _mm512_maskz_compress_epi64(raw, bits));
    return raws + added;
}

[[gnu::target("avx2")]] size_t PlainRunsAvx2(const unsigned char* codes, size_t limit) {
    using C = CompressedSystemFile;
    const __m256i skip = _mm256_set1_epi8(char(C::kSkip));
    const __m256i end = _mm256_set1_epi8(char(C::kEndOfBlock));
    const __m256i raw = _mm256_set1_epi8(char(C::kRaw));
    size_t at = 0;
    for (; limit - at >= kRunBytes; at += kRunBytes) {
        __m256i marks = _mm256_setzero_si256();
        for (size_t i = 0; i < kRunBytes; i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + at + i));
            marks = _mm256_or_si256(
                marks, _mm256_or_si256(
                           _mm256_cmpeq_epi8(v, skip),
                           _mm256_or_si256(_mm256_cmpeq_epi8(v, end), _mm256_cmpeq_epi8(v, raw))));
        }
        if (!_mm256_testz_si256(marks, marks)) break;
    }
    return at;
}
#endif

const CodingWay* CoderOf(CompressedSystemFile::Coder coder) {
    using C = CompressedSystemFile;
    static const CodingWay kPortable = {CodeBlocks<CodeEightPortable>, CodePartPortable,
                                        PlainRunsPortable};
#if defined(__SSE2__)
    static const CodingWay kSse2 = {CodeBlocks<CodeEightSse2>, CodePartPortable, PlainRunsSse2};
#endif
#if defined(QORA_WIDE_CODERS)
    static const CodingWay kAvx2 = {CodeBlocksAvx2, CodePartPortable, PlainRunsAvx2};
    // Every processor with AVX-512 has AVX2, whose runs are as wide as a block run.
    static const CodingWay kAvx512 = {CodeBlocksAvx512, CodePartAvx512, PlainRunsAvx2};
#endif
    switch (coder) {
        case C::Coder::kPortable:
            return &kPortable;
#if defined(__SSE2__)
        case C::Coder::kSse2:
            return &kSse2;
#endif
#if defined(QORA_WIDE_CODERS)
        case C::Coder::kAvx2:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") ? &kAvx2
                                                                                      : nullptr;
        case C::Coder::kAvx512:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2") &&
                           __builtin_cpu_supports("popcnt")
                       ? &kAvx512
                       : nullptr;
#endif
        default:
            return nullptr;
    }
}

const CodingWay* gCoder = CoderOf(CompressedSystemFile::BestCoder());

}  // namespace

CompressedSystemFile::Coder CompressedSystemFile::BestCoder() {
    for (const Coder coder : {Coder::kAvx512, Coder::kAvx2, Coder::kSse2})
        if (CoderOf(coder) != nullptr) return coder;
    return Coder::kPortable;
}

bool CompressedSystemFile::UseCoder(Coder coder) {
    const CodingWay* const chosen = CoderOf(coder);
    if (chosen != nullptr) gCoder = chosen;
    return chosen != nullptr;
}

CompressedSystemFile::CompressedSystemFile(uint32_t unitsPerCase, SparseFileIndex* index,
                                           QORA_StrBaseIO* stream, int64_t dataStart)
    : fDataStart(dataStart),
      fIndex(index),
      fStream(stream),
      fFile(dynamic_cast<QORA_FileStream*>(stream)),
      fUnits(unitsPerCase),
      fAhead(*stream, kReadAhead),
      fPending(*stream) {
    QORA_ASSERT(index != nullptr);
    QORA_ASSERT(stream != nullptr);
    fStream->Seek(fDataStart, SEEK_SET);
}

CompressedSystemFile::~CompressedSystemFile() {
    try {
        Finish();
    } catch (...) {
        // Nothing may escape a destructor; the writer finishes explicitly.
    }
}

unsigned char CompressedSystemFile::Encode(const unsigned char* unit) {
    uint64_t bits;
    std::memcpy(&bits, unit, kValueUnit);
    if (bits == kSysmisBits) return kSysmis;
    if (bits == kBlankBits) return kBlank;
    const uint32_t low = static_cast<uint32_t>(bits);
    const uint32_t high = static_cast<uint32_t>(bits >> 32);
    const uint32_t exponent = high & 0x7FF00000u;
    // Only 0.0 and whole numbers of magnitude 1 to 255 can have a code.
    if (low != 0 || (high != 0 && (exponent < 0x3FF00000u || exponent > 0x40600000u))) {
        return kRaw;
    }
    double value;
    std::memcpy(&value, unit, kValueUnit);
    const int k = static_cast<int>(value) + kBias;
    if (k < 1 || k >= kEndOfBlock) return kRaw;
    if (std::memcmp(kCodes.unit[k], unit, kValueUnit) != 0) return kRaw;
    return static_cast<unsigned char>(k);
}

void CompressedSystemFile::DropReadAhead(int64_t position) {
    QORA_FILE_CHECK_TEXT(kErrTooShort, fStream->Seek(fDataStart + position, SEEK_SET) == 0,
                         "nRead");
    fAhead.Restart(position);
}

// Runs once per block of eight cells, so it is inlined into the decoder.
[[gnu::always_inline]] inline bool CompressedSystemFile::LoadBlock() {
    if (!fAhead.Fill(kCodesPerBlock)) {
        QORA_FILE_CHECK_TEXT(kErrTooShort, fAhead.Available() == 0, "nRead == 0");
        fAtEnd = true;
        fPos = kCodesPerBlock;
        fNextBlock = fAhead.Offset();
        return false;
    }
    const unsigned char* control = fAhead.Next();
    uint64_t codes;
    std::memcpy(&codes, control, kCodesPerBlock);
    const bool ends = BytesEqual(codes, kEndOfBlock) != 0;
    uint32_t raws = CountBytes(BytesEqual(codes, kRaw));
    if (ends) {
        raws = 0;
        for (uint32_t i = 0; i < kCodesPerBlock && control[i] != kEndOfBlock; ++i) {
            raws += control[i] == kRaw;
        }
    }
    // Every code fills a cell: the block can be decoded without a branch per code.
    fFullBlock = !ends && BytesEqual(codes, kSkip) == 0;
    fPlainBlock = fFullBlock && raws == 0;
    const uint32_t length = kCodesPerBlock + kValueUnit * raws;
    QORA_FILE_CHECK_TEXT(kErrTooShort, fAhead.Fill(length), "nRead == nu*sizeof(OBS)");
    fControl = fAhead.Next();
    fRawNext = fControl + kCodesPerBlock;
    fBlockStart = fAhead.Offset();
    fNextBlock = fBlockStart + length;
    fAhead.Skip(length);
    fPos = 0;
    fAtEnd = false;
    return true;
}

// Only the control bytes are looked at, with the state in locals: finding a
// case far into the data costs a fraction of decoding up to it. Where the
// blocks hold no raw values they are taken many runs at a time, so that no
// step waits on the length of the block before it; a run that is not plain
// is followed by a run's worth of single blocks before runs are tried again,
// so that data mostly raw do not pay for the look at every block.
uint32_t CompressedSystemFile::SkipFullBlocks(uint32_t cells) {
    const unsigned char* const begin = fAhead.Next();
    const unsigned char* const end = begin + fAhead.Available();
    const unsigned char* at = begin;
    uint32_t skipped = 0;
    for (bool stepping = true; stepping;) {
        const size_t run =
            gCoder->plainRuns(at, std::min<size_t>(size_t(end - at), cells - skipped));
        at += run;
        skipped += uint32_t(run);
        for (uint32_t single = 0; single < kRunBlocks; ++single) {
            stepping = cells - skipped >= kCodesPerBlock && size_t(end - at) >= kCodesPerBlock;
            if (!stepping) break;
            uint64_t codes;
            std::memcpy(&codes, at, kCodesPerBlock);
            const uint32_t length =
                kCodesPerBlock + kValueUnit * CountBytes(BytesEqual(codes, kRaw));
            stepping = (BytesEqual(codes, kEndOfBlock) | BytesEqual(codes, kSkip)) == 0 &&
                       size_t(end - at) >= length;
            if (!stepping) break;
            at += length;
            skipped += kCodesPerBlock;
        }
    }
    fAhead.Skip(uint32_t(at - begin));
    fNextBlock = fAhead.Offset();
    return skipped;
}

uint32_t CompressedSystemFile::DecodePlainRuns(unsigned char* out, uint32_t cells) {
    constexpr uint32_t kRun = kRunBytes;
    const unsigned char* const ahead = fAhead.Next();
    const uint32_t available = fAhead.Available();
    uint32_t at = 0, done = 0;
    while (cells - done >= kCodesPerBlock && available - at >= kCodesPerBlock &&
           ArePlain(ahead + at, 1)) {
        const bool run =
            cells - done >= kRun && available - at >= kRun && ArePlain(ahead + at, kRunBlocks);
        const uint32_t blocks = run ? kRunBlocks : 1;
        for (uint32_t b = 0; b < blocks; ++b) {
            // Spelled out, so that the loop counts blocks, not cells.
#pragma GCC unroll 8
            for (uint32_t i = 0; i < kCodesPerBlock; ++i, ++at, out += kValueUnit)
                std::memcpy(out, kCodes.unit[ahead[at]], kValueUnit);
        }
        done += blocks * kCodesPerBlock;
    }
    fAhead.Skip(at);
    fNextBlock = fAhead.Offset();
    return done;
}

void CompressedSystemFile::DecodeFullBlock(unsigned char* out) const {
    const unsigned char* raw = fControl + kCodesPerBlock;
    for (uint32_t i = 0; i < kCodesPerBlock; ++i, out += kValueUnit) {
        const unsigned char code = fControl[i];
        const bool isRaw = code == kRaw;
        std::memcpy(out, isRaw ? raw : kCodes.unit[code], kValueUnit);
        raw += isRaw ? size_t{kValueUnit} : 0;
    }
}

template <bool kStore>
uint32_t CompressedSystemFile::Decode(unsigned char* out, const unsigned char* swapMask,
                                      uint32_t n) {
    if (n == 0) return 0;
    uint32_t cell = 0;
    for (;;) {
        if (fPos >= kCodesPerBlock) {
            // Decoding looks for plain blocks only after one: data mostly
            // raw would pay for the look at every block.
            if (!kStore) {
                cell += SkipFullBlocks(n - cell);
            } else if (fPlainBlock) {
                cell += DecodePlainRuns(out + kValueUnit * cell, n - cell);
            }
            if (cell == n) return n;
        }
        if (fPos >= kCodesPerBlock && !LoadBlock()) {
            QORA_FILE_CHECK_TEXT(kErrTooShort, cell % fUnits == 0, "iCell == 0");
            return cell;
        }
        if (fFullBlock && fPos == 0 && n - cell >= kCodesPerBlock && !(kStore && swapMask)) {
            if (kStore) DecodeFullBlock(out + kValueUnit * cell);
            fRawNext = fControl + (fNextBlock - fBlockStart);
            fPos = kCodesPerBlock;
            cell += kCodesPerBlock;
            if (cell == n) return n;
            continue;
        }
        const unsigned char* control = fControl;
        const unsigned char* raw = fRawNext;
        uint32_t pos = fPos;
        while (pos < kCodesPerBlock) {
            const unsigned char code = control[pos++];
            if (code == kSkip) continue;
            if (code == kEndOfBlock) {
                pos = kCodesPerBlock;
                break;
            }
            if (code == kRaw) {
                if (kStore) {
                    std::memcpy(out + kValueUnit * cell, raw, kValueUnit);
                    if (swapMask && swapMask[cell] == 1) ReverseUnit(out + kValueUnit * cell);
                }
                raw += kValueUnit;
            } else if (kStore) {
                std::memcpy(out + kValueUnit * cell, kCodes.unit[code], kValueUnit);
            }
            if (++cell == n) {
                fPos = pos;
                fRawNext = raw;
                return n;
            }
        }
        fPos = pos;
        fRawNext = raw;
    }
}

void CompressedSystemFile::Seek(int64_t position) {
    QORA_ASSERT(position >= 0);
    const uint32_t r = static_cast<uint32_t>(position % kCodesPerBlock);
    const int64_t start = position - r;
    if (!fAhead.MoveWithin(start)) DropReadAhead(start);
    fAtEnd = false;
    fPos = kCodesPerBlock;
    fNextBlock = start;
    // A block boundary is loaded when it is needed, so the end of the data
    // is a position like any other.
    if (r == 0) return;
    QORA_FILE_CHECK_TEXT(kErrTooShort, LoadBlock(), "nRead");
    for (uint32_t i = 0; i < r; ++i) {
        if (fControl[i] == kEndOfBlock) {
            fPos = kCodesPerBlock;
            return;
        }
        if (fControl[i] == kRaw) fRawNext += kValueUnit;
    }
    fPos = r;
}

void CompressedSystemFile::Position() {
    if (fRequested == fCurrent) return;
    if (fRequested == fCurrent - 1) {
        Seek(fLastCaseStart);
        fCurrent = fRequested;
        return;
    }
    SparseFileIndex::Entry found = fIndex->Lookup(fRequested);
    Seek(found.position);
    int64_t caseNumber = found.caseNumber;
    // Cases before the last one are stepped over many at a time, about as
    // many cells as the index keeps bytes between its entries, and offered
    // to it at the start of each such stretch. The last case is stepped over
    // alone, as going back to it needs its start; so is, again, a stretch
    // the data end in or right after.
    const int64_t stretch =
        fUnits == 0
            ? 1
            : std::max<int64_t>(1, std::min<int64_t>(fIndex->Spacing(), kMaxStretch) / fUnits);
    SparseFileIndex::Entry lastStretch = {0, -1};  // position -1: a case stepped over alone since
    bool alone = false;
    while (caseNumber < fRequested) {
        const int64_t start = Tell();
        const int64_t many =
            alone ? 1 : std::max<int64_t>(1, std::min(fRequested - 1 - caseNumber, stretch));
        const uint32_t cells = uint32_t(many) * fUnits;
        if (many > 1) lastStretch = {caseNumber, start};
        if (cells == 0 || Decode<false>(nullptr, nullptr, cells) < cells) {
            if (alone || lastStretch.position < 0) break;
            Seek(lastStretch.position);
            caseNumber = lastStretch.caseNumber;
            alone = true;
            continue;
        }
        fIndex->Offer(caseNumber, start);
        if (many == 1) {
            fLastCaseStart = start;
            lastStretch.position = -1;
        }
        caseNumber += many;
    }
    fCurrent = fRequested = caseNumber;
}

uint32_t CompressedSystemFile::ReadCase(void* units, const unsigned char* swapMask) {
    Position();
    if (fAtEnd) return 0;
    const int64_t start = Tell();
    const int64_t previousStart = fLastCaseStart;
    fIndex->Offer(fCurrent, start);
    fLastCaseStart = start;
    ++fRequested;
    ++fCurrent;
    const uint32_t n = Decode<true>(static_cast<unsigned char*>(units), swapMask, fUnits);
    // At the end the stream still stands before the case it could not read,
    // and the case read last is still the one before it.
    if (n == 0) {
        --fRequested;
        --fCurrent;
        fLastCaseStart = previousStart;
    }
    return n;
}

uint32_t CompressedSystemFile::EndBlock() {
    const uint32_t length = kCodesPerBlock + kValueUnit * fRawCount;
    fNextBlock = fBlockStart + length;
    fAhead.Restart(fNextBlock);
    return length;
}

void CompressedSystemFile::WriteBlock() {
    fStaged += EndBlock();
    if (kStageSize - fStaged < kBlockSize) HandOver(0);
}

void CompressedSystemFile::HandOver(uint32_t extra) {
    if (fStaged + extra == 0) return;
    if (!fPending.Put(fDataStart + fStageStart, fStage, fStaged + extra))
        RaiseError(kErrStreamWrite, "compressed case data");
    std::memmove(fStage, fStage + fStaged, extra);
    fStageStart += fStaged;
    fStaged = 0;
}

// Whole blocks are coded straight into the stage, as many at a time as it
// has room for; the units of a block begun before, or too few for one, are
// coded together as the part of a block they are. The block's counters stay in locals between the
// blocks written.
void CompressedSystemFile::WriteCase(const void* units) {
    fIndex->Offer(fCurrent, Tell());
    const unsigned char* unit = static_cast<const unsigned char*>(units);
    const unsigned char* const end = unit + size_t{kValueUnit} * fUnits;
    uint32_t pos = fPos, raws = fRawCount;
    while (unit != end) {
        if (pos >= kCodesPerBlock) {
            unit = StageWholeBlocks(unit, size_t(end - unit) / (kCodesPerBlock * kValueUnit));
            if (unit == end) break;
            fBlockStart = fNextBlock;
            pos = raws = 0;
        }
        const uint32_t count = std::min(kCodesPerBlock - pos, uint32_t(end - unit) / kValueUnit);
        raws = gCoder->part(unit, count, fStage + fStaged, pos, raws);
        pos += count;
        unit += size_t{kValueUnit} * count;
        if (pos == kCodesPerBlock) {
            fRawCount = raws;
            WriteBlock();
        }
    }
    fPos = pos;
    fRawCount = raws;
    ++fCurrent;
    fWritten = true;
}

const unsigned char* CompressedSystemFile::StageWholeBlocks(const unsigned char* units,
                                                            size_t blocks) {
    if (blocks == 0) return units;
    do {
        const size_t step = std::min(blocks, size_t{(kStageSize - fStaged) / kBlockSize});
        fStaged += uint32_t(gCoder->blocks(units, step, fStage + fStaged));
        units += step * kCodesPerBlock * kValueUnit;
        blocks -= step;
        fNextBlock = fStageStart + fStaged;
        if (kStageSize - fStaged < kBlockSize) HandOver(0);
    } while (blocks > 0);
    fAhead.Restart(fNextBlock);
    return units;
}

void CompressedSystemFile::Finish() {
    if (!fWritten) return;
    if (fPos < kCodesPerBlock) {
        std::memset(fStage + fStaged + fPos, kSkip, kCodesPerBlock - fPos);
        HandOver(EndBlock());
    } else {
        HandOver(0);
    }
    if (!fPending.Flush()) RaiseError(kErrStreamWrite, "compressed case data");
    if (fFile) fFile->Flush();
    fWritten = false;
}

void CompressedSystemFile::PrepareAppend(int64_t casesInFile) {
    fRequested = casesInFile;
    Position();
    const int64_t position = Tell();
    if (fFile) {
        fFile->Commit();
        const char* name = fFile->Name();
        QORA_FILE_CHECK_TEXT(kErrCannotOpen, name && fFile->Open(name, "r+b"),
                             "m_->_file.Open(m_->_file.Name(), \"r+b\")");
    }
    // A partly filled last block is carried over: the next case overwrites
    // its padding and the whole block is written again.
    if (fPos < kCodesPerBlock) {
        fRawCount = static_cast<uint32_t>(fRawNext - (fControl + kCodesPerBlock)) / kValueUnit;
        std::memcpy(fStage, fControl, kCodesPerBlock + kValueUnit * fRawCount);
    }
    fStaged = 0;
    fStageStart = position - position % kCodesPerBlock;
    DropReadAhead(position - position % kCodesPerBlock);
}
