// Raw DEFLATE decoding (stored, fixed- and dynamic-Huffman blocks) from a stdio stream or from memory into
// a caller buffer of known size. The caller's buffer holds the whole output, so it doubles as the history
// that matches copy from. Owns the fixed-code tables, which are built once and kept.
#include "inflate.h"

#include "errorlog.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned MAX_CODE_BITS = 15;
constexpr unsigned INPUT_CHUNK = 16384;
constexpr unsigned MAX_MATCH = 258;
// The fast loop writes a match in 8-byte pieces and may run up to 7 bytes past its end.
constexpr unsigned FAST_OUTPUT_ROOM = MAX_MATCH + 8;
// The fast loop loads 8 input bytes at a time.
constexpr unsigned FAST_INPUT_ROOM = 8;
// A length code with its extra bits and a distance code with its extra bits take at most 48 bits.
constexpr unsigned SYMBOL_PAIR_BITS = MAX_CODE_BITS + 5 + MAX_CODE_BITS + 13;

constexpr unsigned LITERAL_ROOT_BITS = 9;
constexpr unsigned DISTANCE_ROOT_BITS = 6;
constexpr unsigned FIXED_LITERAL_ROOT_BITS = 7;
constexpr unsigned FIXED_DISTANCE_ROOT_BITS = 5;
constexpr unsigned CODE_LENGTH_ROOT_BITS = 7;

// Operations of a decode-table entry. Values 0 to 13 are a length or distance base with that many extra
// bits; a link to a sub-table carries OP_LINK + the sub-table's index width.
enum : uint8_t {
    OP_LITERAL = 14,
    OP_END_OF_BLOCK = 15,
    OP_LINK = 16,
    OP_INVALID = 99,
};

struct DecodeEntry {
    uint8_t op;
    uint8_t bits; // bits the code takes at this table level
    uint16_t value;
};

struct DecodeTable {
    DecodeEntry *entries = nullptr;
    unsigned root_bits = 0;
    bool empty = true;
};

enum class Alphabet { CODE_LENGTHS, LITERAL_LENGTH, DISTANCE };

// Base values and extra bits of length codes 257-285 and distance codes 0-29.
constexpr uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DISTANCE_BASE[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                        33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t DISTANCE_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block sends its code-length code lengths.
constexpr uint8_t CODE_LENGTH_ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

DecodeEntry entry_for_symbol(Alphabet alphabet, unsigned symbol, unsigned bits) {
    DecodeEntry e{OP_INVALID, static_cast<uint8_t>(bits), 0};
    switch (alphabet) {
    case Alphabet::CODE_LENGTHS:
        e.op = OP_LITERAL;
        e.value = static_cast<uint16_t>(symbol);
        break;
    case Alphabet::LITERAL_LENGTH:
        if (symbol < 256) {
            e.op = OP_LITERAL;
            e.value = static_cast<uint16_t>(symbol);
        } else if (symbol == 256) {
            e.op = OP_END_OF_BLOCK;
        } else if (symbol < 286) {
            e.op = LENGTH_EXTRA[symbol - 257];
            e.value = LENGTH_BASE[symbol - 257];
        }
        break;
    case Alphabet::DISTANCE:
        if (symbol < 30) {
            e.op = DISTANCE_EXTRA[symbol];
            e.value = DISTANCE_BASE[symbol];
        }
        break;
    }
    return e;
}

unsigned reverse_bits(unsigned code, unsigned length) {
    unsigned r = 0;
    for (unsigned i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

void free_decode_tables(DecodeTable &table) {
    std::free(table.entries);
    table = DecodeTable{};
}

// Builds the lookup tables of the canonical Huffman code given by lengths (0 = symbol unused). The first
// level is indexed by root_bits input bits (fewer when no code is that long); every longer code sits in a
// sub-table shared by the codes with the same first root_bits bits. Entries no code reaches are invalid.
// Returns 0 for a complete code (or no codes at all: an empty table), 1 for an incomplete one (the table
// is still built), 2 when the lengths over-subscribe the code, 3 when memory runs out.
int build_decode_tables(const uint8_t *lengths, unsigned count, Alphabet alphabet, unsigned root_bits,
                        DecodeTable &table) {
    unsigned per_length[MAX_CODE_BITS + 1] = {};
    for (unsigned s = 0; s < count; ++s) {
        if (lengths[s] > MAX_CODE_BITS) return 2;
        ++per_length[lengths[s]];
    }
    int left = 1;
    unsigned longest = 0;
    for (unsigned len = 1; len <= MAX_CODE_BITS; ++len) {
        left = (left << 1) - static_cast<int>(per_length[len]);
        if (left < 0) return 2;
        if (per_length[len] != 0) longest = len;
    }
    table = DecodeTable{};
    table.empty = longest == 0;
    if (table.empty) longest = 1;
    if (root_bits > longest) root_bits = longest;
    table.root_bits = root_bits;

    // Symbols in canonical order (by length, then by value) with their codes, most significant bit first.
    uint16_t sorted[320];
    uint16_t code_of[320];
    unsigned first_index[MAX_CODE_BITS + 2] = {};
    for (unsigned len = 1; len <= MAX_CODE_BITS; ++len)
        first_index[len + 1] = first_index[len] + per_length[len];
    unsigned next_code[MAX_CODE_BITS + 1] = {};
    for (unsigned len = 2; len <= MAX_CODE_BITS; ++len)
        next_code[len] = (next_code[len - 1] + per_length[len - 1]) << 1;
    unsigned fill[MAX_CODE_BITS + 1];
    for (unsigned len = 0; len <= MAX_CODE_BITS; ++len)
        fill[len] = first_index[len];
    const unsigned used = count - per_length[0];
    for (unsigned s = 0; s < count; ++s) {
        const unsigned len = lengths[s];
        if (len == 0) continue;
        sorted[fill[len]] = static_cast<uint16_t>(s);
        code_of[fill[len]] = static_cast<uint16_t>(next_code[len]++);
        ++fill[len];
    }

    // Size the sub-tables: the codes sharing a first-level prefix are neighbours in canonical order and
    // the last of them is the longest.
    const unsigned root_size = 1u << root_bits;
    unsigned total = root_size;
    const unsigned first_long = first_index[root_bits + 1];
    auto prefix_of = [&](unsigned k) -> unsigned { return code_of[k] >> (lengths[sorted[k]] - root_bits); };
    auto group_last = [&](unsigned i) {
        unsigned j = i;
        while (j + 1 < used && prefix_of(j + 1) == prefix_of(i))
            ++j;
        return j;
    };
    for (unsigned i = first_long; i < used; i = group_last(i) + 1)
        total += 1u << (lengths[sorted[group_last(i)]] - root_bits);

    auto *entries = static_cast<DecodeEntry *>(std::malloc(total * sizeof(DecodeEntry)));
    if (entries == nullptr) return 3;
    for (unsigned i = 0; i < total; ++i)
        entries[i] = DecodeEntry{OP_INVALID, 0, 0};

    for (unsigned i = 0; i < first_long; ++i) {
        const unsigned len = lengths[sorted[i]];
        const DecodeEntry e = entry_for_symbol(alphabet, sorted[i], len);
        for (unsigned index = reverse_bits(code_of[i], len); index < root_size; index += 1u << len)
            entries[index] = e;
    }
    unsigned next_sub = root_size;
    for (unsigned i = first_long; i < used;) {
        const unsigned j = group_last(i);
        const unsigned width = lengths[sorted[j]] - root_bits;
        entries[reverse_bits(prefix_of(i), root_bits)] =
            DecodeEntry{static_cast<uint8_t>(OP_LINK + width), static_cast<uint8_t>(root_bits),
                        static_cast<uint16_t>(next_sub)};
        for (unsigned k = i; k <= j; ++k) {
            const unsigned sub_len = lengths[sorted[k]] - root_bits;
            const DecodeEntry e = entry_for_symbol(alphabet, sorted[k], sub_len);
            const unsigned low = code_of[k] & ((1u << sub_len) - 1);
            for (unsigned index = reverse_bits(low, sub_len); index < (1u << width); index += 1u << sub_len)
                entries[next_sub + index] = e;
        }
        next_sub += 1u << width;
        i = j + 1;
    }
    table.entries = entries;
    return left > 0 && !table.empty ? 1 : 0;
}

// The fixed-code tables, built on first use and kept for every later inflation.
DecodeTable fixed_literal_table;
DecodeTable fixed_distance_table;

bool build_fixed_tables() {
    if (fixed_literal_table.entries != nullptr) return true;
    uint8_t lengths[288];
    for (unsigned s = 0; s < 288; ++s)
        lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    if (build_decode_tables(lengths, 288, Alphabet::LITERAL_LENGTH, FIXED_LITERAL_ROOT_BITS,
                            fixed_literal_table) != 0) {
        free_decode_tables(fixed_literal_table);
        return false;
    }
    for (unsigned s = 0; s < 30; ++s)
        lengths[s] = 5;
    // 30 codes of 5 bits leave two unused: incomplete, and acceptable.
    if (build_decode_tables(lengths, 30, Alphabet::DISTANCE, FIXED_DISTANCE_ROOT_BITS, fixed_distance_table) >
        1) {
        free_decode_tables(fixed_literal_table);
        free_decode_tables(fixed_distance_table);
        return false;
    }
    return true;
}

inline uint64_t load_le64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

inline uint64_t low_bits(uint64_t v, unsigned n) {
    return v & ((uint64_t{1} << n) - 1);
}

// One inflation's state. Bits are taken least significant first from a 64-bit buffer. When the input is
// used up the buffer is topped up with zero bits (counted in padding) so that a final code shorter than
// the table's lookup width still decodes; consuming any of those bits is the truncation error.
struct Inflater {
    const uint8_t *in = nullptr; // current input: the whole memory input, or the file chunk
    size_t in_pos = 0;
    size_t in_len = 0;
    FILE *file = nullptr;
    unsigned file_left = 0; // compressed bytes not yet read from the file
    uint8_t *chunk = nullptr;

    uint64_t bits = 0;
    unsigned bit_count = 0;
    unsigned padding = 0;

    uint8_t *out = nullptr;
    size_t out_pos = 0;
    size_t out_len = 0;
    bool error = false;
    // Only the first out_len bytes are wanted: decoding stops once they are there (full), whatever follows.
    bool prefix = false;
    bool full = false;
};

// Reads the next piece of the file into the chunk buffer; false when none is left or the read fails.
bool refill_chunk(Inflater &s) {
    if (s.file == nullptr || s.file_left == 0) return false;
    const unsigned n = s.file_left < INPUT_CHUNK ? s.file_left : INPUT_CHUNK;
    if (std::fread(s.chunk, 1, n, s.file) != n) {
        s.error = true;
        s.file_left = 0;
        return false;
    }
    s.file_left -= n;
    s.in = s.chunk;
    s.in_pos = 0;
    s.in_len = n;
    return true;
}

// The next input byte, or 256 when the input is used up.
int next_inflate_byte(Inflater &s) {
    if (s.in_pos == s.in_len && !refill_chunk(s)) return 256;
    return s.in[s.in_pos++];
}

// Tops the bit buffer up to at least 56 bits, with zero bits past the end of the input.
void refill_bits(Inflater &s) {
    while (s.bit_count < 56) {
        int c = next_inflate_byte(s);
        if (c == 256) {
            c = 0;
            s.padding += 8;
        }
        s.bits |= static_cast<uint64_t>(c) << s.bit_count;
        s.bit_count += 8;
    }
}

inline bool overran(const Inflater &s) {
    return s.bit_count < s.padding;
}

inline void drop_bits(Inflater &s, unsigned n) {
    s.bits >>= n;
    s.bit_count -= n;
}

unsigned get_bits(Inflater &s, unsigned n) {
    if (s.bit_count < n) refill_bits(s);
    const unsigned v = static_cast<unsigned>(low_bits(s.bits, n));
    drop_bits(s, n);
    return v;
}

// Looks up the next code in a table and takes its bits; the buffer must hold at least MAX_CODE_BITS bits.
inline DecodeEntry take_code(const DecodeTable &t, uint64_t &bits, unsigned &bit_count) {
    DecodeEntry e = t.entries[low_bits(bits, t.root_bits)];
    if (e.op > OP_LINK && e.op < OP_INVALID) {
        bits >>= t.root_bits;
        bit_count -= t.root_bits;
        e = t.entries[e.value + low_bits(bits, e.op - OP_LINK)];
    }
    bits >>= e.bits;
    bit_count -= e.bits;
    return e;
}

inline DecodeEntry decode_code(Inflater &s, const DecodeTable &t) {
    return take_code(t, s.bits, s.bit_count);
}

enum BlockResult { BLOCK_RUNNING, BLOCK_DONE, BLOCK_FAILED };

// More output than there is room for: an error, unless only the room's worth was wanted.
BlockResult output_full(Inflater &s) {
    if (!s.prefix) return BLOCK_FAILED;
    s.full = true;
    return BLOCK_DONE;
}

// Decodes symbols while at least 8 input bytes and a whole match's worth of output room remain, with the
// bit buffer and positions in locals. One refill gives enough bits for a length and distance pair.
BlockResult decode_symbols_fast(Inflater &s, const DecodeTable &lit, const DecodeTable &dist) {
    if (s.in_len - s.in_pos < FAST_INPUT_ROOM || s.out_len - s.out_pos < FAST_OUTPUT_ROOM)
        return BLOCK_RUNNING;
    const uint8_t *in = s.in;
    size_t in_pos = s.in_pos;
    const size_t in_last = s.in_len - FAST_INPUT_ROOM;
    uint8_t *const out = s.out;
    size_t out_pos = s.out_pos;
    const size_t out_last = s.out_len - FAST_OUTPUT_ROOM;
    uint64_t bits = s.bits;
    unsigned bit_count = s.bit_count;
    const DecodeEntry *lt = lit.entries;
    const uint64_t lit_mask = (uint64_t{1} << lit.root_bits) - 1;
    BlockResult result = BLOCK_RUNNING;

    while (in_pos <= in_last && out_pos <= out_last) {
        // Bytes already in the buffer above bit_count are ORed in again with the same values.
        bits |= load_le64(in + in_pos) << bit_count;
        in_pos += (63 - bit_count) >> 3;
        bit_count |= 56;

        DecodeEntry e = take_code(lit, bits, bit_count);
        if (e.op == OP_LITERAL) {
            out[out_pos++] = static_cast<uint8_t>(e.value);
            // A second literal often fits in the bits left over.
            if (bit_count >= MAX_CODE_BITS) {
                e = lt[bits & lit_mask];
                if (e.op == OP_LITERAL) {
                    bits >>= e.bits;
                    bit_count -= e.bits;
                    out[out_pos++] = static_cast<uint8_t>(e.value);
                }
            }
            continue;
        }
        if (e.op < OP_LITERAL) {
            const unsigned length = e.value + static_cast<unsigned>(low_bits(bits, e.op));
            bits >>= e.op;
            bit_count -= e.op;
            const DecodeEntry d = take_code(dist, bits, bit_count);
            if (d.op >= OP_LITERAL) {
                result = BLOCK_FAILED;
                break;
            }
            const size_t distance = d.value + static_cast<size_t>(low_bits(bits, d.op));
            bits >>= d.op;
            bit_count -= d.op;
            // A distance reaching before the start of the output has nothing to copy.
            if (distance > out_pos) {
                result = BLOCK_FAILED;
                break;
            }
            uint8_t *dst = out + out_pos;
            const uint8_t *src = dst - distance;
            uint8_t *const end = dst + length;
            if (distance >= 8) {
                do {
                    std::memcpy(dst, src, 8);
                    dst += 8;
                    src += 8;
                } while (dst < end);
            } else {
                // The source overlaps what is being written: the last distance bytes repeat.
                for (unsigned i = 0; i < length; ++i)
                    dst[i] = src[i];
            }
            out_pos += length;
            continue;
        }
        result = e.op == OP_END_OF_BLOCK ? BLOCK_DONE : BLOCK_FAILED;
        break;
    }
    s.in_pos = in_pos;
    s.out_pos = out_pos;
    s.bits = bits;
    s.bit_count = bit_count;
    return result;
}

// Decodes one symbol (with its distance for a match) near the end of the input or the output, where every
// step is checked against both ends.
BlockResult decode_symbol_checked(Inflater &s, const DecodeTable &lit, const DecodeTable &dist) {
    if (s.bit_count < SYMBOL_PAIR_BITS) refill_bits(s);
    const DecodeEntry e = decode_code(s, lit);
    if (e.op == OP_LITERAL) {
        if (overran(s)) return BLOCK_FAILED;
        if (s.out_pos == s.out_len) return output_full(s);
        s.out[s.out_pos++] = static_cast<uint8_t>(e.value);
        return BLOCK_RUNNING;
    }
    if (e.op == OP_END_OF_BLOCK) return overran(s) ? BLOCK_FAILED : BLOCK_DONE;
    if (e.op >= OP_LITERAL) return BLOCK_FAILED;
    unsigned length = e.value + static_cast<unsigned>(low_bits(s.bits, e.op));
    drop_bits(s, e.op);
    const DecodeEntry d = decode_code(s, dist);
    if (d.op >= OP_LITERAL) return BLOCK_FAILED;
    const size_t distance = d.value + static_cast<size_t>(low_bits(s.bits, d.op));
    drop_bits(s, d.op);
    if (overran(s) || distance > s.out_pos) return BLOCK_FAILED;
    BlockResult result = BLOCK_RUNNING;
    if (length > s.out_len - s.out_pos) {
        result = output_full(s);
        if (result == BLOCK_FAILED) return result;
        length = static_cast<unsigned>(s.out_len - s.out_pos);
    }
    uint8_t *dst = s.out + s.out_pos;
    const uint8_t *src = dst - distance;
    for (unsigned i = 0; i < length; ++i)
        dst[i] = src[i];
    s.out_pos += length;
    return result;
}

bool inflate_decode_symbols(Inflater &s, const DecodeTable &lit, const DecodeTable &dist) {
    for (;;) {
        BlockResult r = decode_symbols_fast(s, lit, dist);
        if (r == BLOCK_RUNNING) r = decode_symbol_checked(s, lit, dist);
        if (r != BLOCK_RUNNING) return r == BLOCK_DONE;
    }
}

bool inflate_copy_stored(Inflater &s) {
    drop_bits(s, s.bit_count & 7);
    unsigned length = get_bits(s, 16);
    const unsigned complement = get_bits(s, 16);
    if (overran(s) || length != (~complement & 0xffff)) return false;
    if (length > s.out_len - s.out_pos) {
        if (output_full(s) == BLOCK_FAILED) return false;
        length = static_cast<unsigned>(s.out_len - s.out_pos);
    }
    unsigned left = length;
    // Bytes already taken into the bit buffer come first, then the input itself.
    while (left != 0 && s.bit_count != 0) {
        if (s.bit_count - s.padding < 8) return false;
        s.out[s.out_pos++] = static_cast<uint8_t>(s.bits);
        drop_bits(s, 8);
        --left;
    }
    if (s.bit_count == 0) s.bits = 0;
    while (left != 0) {
        if (s.in_pos == s.in_len && !refill_chunk(s)) return false;
        size_t n = s.in_len - s.in_pos;
        if (n > left) n = left;
        std::memcpy(s.out + s.out_pos, s.in + s.in_pos, n);
        s.in_pos += n;
        s.out_pos += n;
        left -= static_cast<unsigned>(n);
    }
    return true;
}

bool inflate_fixed_huffman(Inflater &s) {
    if (!build_fixed_tables()) return false;
    return inflate_decode_symbols(s, fixed_literal_table, fixed_distance_table);
}

// Reads the literal/length and distance code lengths of a dynamic block into lengths.
bool read_code_lengths(Inflater &s, const DecodeTable &code_lengths, uint8_t *lengths, unsigned total) {
    unsigned i = 0;
    while (i < total) {
        if (s.bit_count < MAX_CODE_BITS + 7) refill_bits(s);
        const DecodeEntry e = decode_code(s, code_lengths);
        if (e.op != OP_LITERAL) return false;
        if (e.value < 16) {
            lengths[i++] = static_cast<uint8_t>(e.value);
            continue;
        }
        unsigned repeat;
        uint8_t value = 0;
        if (e.value == 16) {
            // Repeats the previous length, so there must be one.
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + get_bits(s, 2);
        } else if (e.value == 17) {
            repeat = 3 + get_bits(s, 3);
        } else {
            repeat = 11 + get_bits(s, 7);
        }
        if (repeat > total - i) return false;
        std::memset(lengths + i, value, repeat);
        i += repeat;
    }
    return !overran(s);
}

bool inflate_dynamic_huffman(Inflater &s) {
    const unsigned literal_count = 257 + get_bits(s, 5);
    const unsigned distance_count = 1 + get_bits(s, 5);
    const unsigned code_length_count = 4 + get_bits(s, 4);
    if (overran(s) || literal_count > 288 || distance_count > 32) return false;

    uint8_t lengths[288 + 32] = {};
    for (unsigned i = 0; i < code_length_count; ++i)
        lengths[CODE_LENGTH_ORDER[i]] = static_cast<uint8_t>(get_bits(s, 3));
    if (overran(s)) return false;
    DecodeTable code_lengths;
    if (build_decode_tables(lengths, 19, Alphabet::CODE_LENGTHS, CODE_LENGTH_ROOT_BITS, code_lengths) != 0 ||
        code_lengths.empty) {
        free_decode_tables(code_lengths);
        return false;
    }
    std::memset(lengths, 0, 19);
    const bool read = read_code_lengths(s, code_lengths, lengths, literal_count + distance_count);
    free_decode_tables(code_lengths);
    if (!read) return false;

    DecodeTable lit;
    DecodeTable dist;
    bool ok = false;
    const int lit_result =
        build_decode_tables(lengths, literal_count, Alphabet::LITERAL_LENGTH, LITERAL_ROOT_BITS, lit);
    if (lit_result == 1) logerror("(incomplete l-tree)  ");
    if (lit_result == 0) {
        const int dist_result = build_decode_tables(lengths + literal_count, distance_count,
                                                    Alphabet::DISTANCE, DISTANCE_ROOT_BITS, dist);
        // An incomplete distance code is allowed (a single distance code has one bit); none at all is
        // not, when the block has length codes that would need one.
        if (dist_result <= 1 && dist.empty && literal_count > 257) {
            logerror("(incomplete d-tree)  ");
        } else if (dist_result <= 1) {
            ok = inflate_decode_symbols(s, lit, dist);
        }
    }
    free_decode_tables(lit);
    free_decode_tables(dist);
    return ok;
}

// Decodes one block; final is set from its header.
bool inflate_next_block(Inflater &s, bool &final) {
    final = get_bits(s, 1) != 0;
    const unsigned type = get_bits(s, 2);
    if (overran(s)) return false;
    switch (type) {
    case 0: return inflate_copy_stored(s);
    case 1: return inflate_fixed_huffman(s);
    case 2: return inflate_dynamic_huffman(s);
    default: return false;
    }
}

int run_inflate(Inflater &s) {
    bool final = false;
    do {
        if (!inflate_next_block(s, final)) return -1;
        if (s.full) return s.error ? -1 : 0;
    } while (!final);
    if (s.error || overran(s) || s.out_pos != s.out_len) return -1;
    // Every input byte must belong to the stream: bytes left whole in the bit buffer, in the current
    // chunk or in the file are trailing data.
    const size_t unread = (s.bit_count - s.padding) / 8 + (s.in_len - s.in_pos) + s.file_left;
    return unread == 0 ? 0 : -1;
}

} // namespace

namespace {
int inflate_file(FILE *file, unsigned int compressed_length, uint8_t *out, unsigned int out_length,
                 bool prefix) {
    Inflater s;
    s.prefix = prefix;
    s.file = file;
    s.file_left = compressed_length;
    s.chunk = static_cast<uint8_t *>(std::malloc(INPUT_CHUNK));
    if (s.chunk == nullptr) return -1;
    s.out = out;
    s.out_len = out_length;
    const int result = run_inflate(s);
    std::free(s.chunk);
    return result;
}
} // namespace

int inflate_from_file(FILE *file, unsigned int compressed_length, uint8_t *out, unsigned int out_length) {
    return inflate_file(file, compressed_length, out, out_length, false);
}

int inflate_prefix_from_file(FILE *file, unsigned int compressed_length, uint8_t *out,
                             unsigned int out_length) {
    return inflate_file(file, compressed_length, out, out_length, true);
}

int inflate_from_memory(const uint8_t *in, unsigned int in_length, uint8_t *out, unsigned int out_length) {
    Inflater s;
    s.in = in;
    s.in_len = in == nullptr ? 0 : in_length;
    s.out = out;
    s.out_len = out == nullptr ? 0 : out_length;
    return run_inflate(s);
}

void free_fixed_decode_tables() {
    free_decode_tables(fixed_literal_table);
    free_decode_tables(fixed_distance_table);
}
