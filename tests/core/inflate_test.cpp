// Inflate against zlib's raw deflate output, and hand-built streams for each way a stream can be wrong.
#include "inflate.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Data of several textures: words, runs, noise and repeats of earlier stretches.
Bytes make_data(size_t size, uint32_t seed) {
    // The index drawn below is next() % 14, so the divisor has to change with the number of words
    // here.
    static const char *const words[] = {"sprite ", "palette ", "the ",  "fix layer ", "Z80 ",
                                        "\n",      "68000 ",   "zip ",  "bank ",      "0x",
                                        "ROM ",    "a",        "coin ", "frame "};
    Bytes data;
    data.reserve(size);
    // The state of this xorshift generator must not be 0, since shifts and xors of 0 give 0 for
    // good. The + 1 keeps seed 0 from starting there.
    uint32_t x = seed * 2654435761u + 1;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    // Each pass draws one number: its low two bits choose the texture and its higher bits give
    // lengths, values and offsets. A pass may overshoot size; the resize at the end cuts the
    // excess.
    while (data.size() < size) {
        const uint32_t r = next();
        switch (r % 4) {
        case 0:
            for (int i = 0; i < 20; ++i) {
                const char *w = words[next() % 14];
                data.insert(data.end(), w, w + std::strlen(w));
            }
            break;
        // A run of 10 to 409 equal bytes.
        case 1: data.insert(data.end(), 10 + (r >> 8) % 400, static_cast<uint8_t>(r >> 20)); break;
        case 2:
            for (int i = 0; i < 64; ++i)
                data.push_back(static_cast<uint8_t>(next()));
            break;
        default:
            // A repeat needs earlier data, so with 300 bytes or fewer this pass adds nothing and
            // the loop draws again. The test also keeps the divisor data.size() - 1 above zero.
            // The start lies 1 to 40000 bytes back, so some repeats are farther away than the
            // 32768 bytes a deflate match can reach.
            if (data.size() > 300) {
                const size_t from =
                    data.size() - 1 - (r >> 4) % (data.size() < 40000 ? data.size() - 1 : 40000);
                // r >> 24 is at most 255, so n runs from 3 to 258, the range of lengths a deflate
                // match can have.
                const size_t n = 3 + (r >> 24) % 300;
                // Byte by byte, because from + n may pass the old end: the copy then goes on with
                // bytes it has just appended, as an overlapping deflate match does.
                for (size_t i = 0; i < n; ++i)
                    data.push_back(data[from + i]);
            }
            break;
        }
    }
    data.resize(size);
    return data;
}

// Compresses in one call and returns a raw deflate stream. The checks are EXPECT and not ASSERT
// because a fatal gtest assertion needs a function that returns void.
Bytes zlib_deflate(const Bytes &data, int level, int strategy = Z_DEFAULT_STRATEGY) {
    z_stream z{};
    // Negative window bits ask zlib for raw deflate with a 32 KiB window, without the zlib header
    // and checksum that would otherwise surround the blocks.
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    // Room for the worst case, so that the single deflate call with Z_FINISH can reach
    // Z_STREAM_END. With too little room it would return Z_OK and leave the stream unfinished.
    Bytes out(deflateBound(&z, data.size()) + 16);
    z.next_in = const_cast<Bytef *>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// out must already have the length the stream is expected to give: its size is passed as the
// output length, and the tests below require a longer or shorter one to be refused.
int inflate_bytes(const Bytes &in, Bytes &out) {
    return inflate_from_memory(in.data(), static_cast<unsigned>(in.size()), out.data(),
                               static_cast<unsigned>(out.size()));
}

// Writes a deflate stream: fields least significant bit first, Huffman codes most significant bit first.
struct BitWriter {
    Bytes bytes;
    // Bits written so far, which is also the position of the next bit. Code that appends to bytes
    // directly must set this to bytes.size() * 8 before it writes more bits.
    unsigned count = 0;

    // Example: put(1, 1) and then put(1, 2) set bits 0 and 1 and leave bit 2 clear, so the first
    // byte is 0x03, the start of a final block with the fixed codes.
    void put(uint32_t value, unsigned n) {
        for (unsigned i = 0; i < n; ++i, ++count) {
            if (count % 8 == 0) bytes.push_back(0);
            bytes.back() |= static_cast<uint8_t>(((value >> i) & 1) << (count % 8));
        }
    }
    // Example: put_code(2, 5) writes 0, 0, 0, 1, 0 in that order, where put(2, 5) would write 0,
    // 1, 0, 0, 0. A length of 0 writes nothing.
    void put_code(uint32_t code, unsigned n) {
        for (unsigned i = n; i-- > 0;)
            put((code >> i) & 1, 1);
    }
};

// The canonical code of each symbol for the given lengths.
std::vector<uint32_t> canonical_codes(const std::vector<unsigned> &lengths) {
    // Lengths must be 0 to 15, as they index these arrays. Nothing here checks that they form a
    // complete code, so the faulty cases can use the function too.
    unsigned count[16] = {};
    for (unsigned len : lengths)
        ++count[len];
    // Length 0 marks an unused symbol. If those were counted, they would shift the first code of
    // every length.
    count[0] = 0;
    uint32_t next[16] = {};
    // The first code of a length follows the last one of the length before, with a bit added. For
    // lengths {2, 1, 3, 3} the first codes are 0, 2 and 6, so the symbols get 10, 0, 110 and 111
    // in binary.
    for (unsigned len = 1; len < 16; ++len)
        next[len] = (next[len - 1] + count[len - 1]) << 1;
    std::vector<uint32_t> codes(lengths.size());
    // Symbols of equal length take consecutive codes in symbol order; unused ones keep code 0.
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
    return codes;
}

// The order in which a dynamic header sends the lengths of the code-length code. A header that
// sends fewer than 19 leaves out those at the end of this list.
constexpr unsigned CODE_LENGTH_ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A dynamic block's header. Code lengths are sent one by one with a complete code-length code (symbols
// 0-12 in four bits, 13-18 in five) unless the case gives its own code-length code lengths and symbols.
struct DynamicBlock {
    // At least 257 entries, since the header stores the count minus 257 and the end-of-block
    // symbol is number 256. distance_lengths likewise needs at least one entry, which may be 0.
    std::vector<unsigned> literal_lengths;
    std::vector<unsigned> distance_lengths;
    std::vector<unsigned> code_length_lengths;          // by symbol 0-18; empty: the complete default
    std::vector<std::pair<unsigned, unsigned>> symbols; // (code-length symbol, extra bits); empty: plain
    // How many entries of CODE_LENGTH_ORDER are sent, from 4 to 19. With 4, just the lengths for
    // symbols 16, 17, 18 and 0 go out.
    unsigned header_code_lengths = 19;

    // Filled in by write(), so literal() and distance() may be called after it and not before.
    std::vector<uint32_t> literal_codes, distance_codes;

    // Writes the header and then derives the codes for the block's data. When symbols is given, it
    // has to describe the same lengths as literal_lengths and distance_lengths: the stream carries
    // the former, while literal() and distance() encode with the latter.
    void write(BitWriter &w, bool final) {
        std::vector<unsigned> cl = code_length_lengths;
        // Thirteen codes of four bits and six of five fill the code space exactly: 13/16 + 6/32 =
        // 1.
        if (cl.empty())
            for (unsigned s = 0; s < 19; ++s)
                cl.push_back(s < 13 ? 4 : 5);
        w.put(final, 1);
        w.put(2, 2);
        w.put(static_cast<uint32_t>(literal_lengths.size() - 257), 5);
        w.put(static_cast<uint32_t>(distance_lengths.size() - 1), 5);
        w.put(header_code_lengths - 4, 4);
        for (unsigned i = 0; i < header_code_lengths; ++i)
            w.put(cl[CODE_LENGTH_ORDER[i]], 3);
        const std::vector<uint32_t> cl_codes = canonical_codes(cl);
        auto sequence = symbols;
        // Literal/length and distance lengths form one sequence with no mark between them; the
        // decoder splits it by the two counts sent above.
        if (sequence.empty()) {
            for (unsigned len : literal_lengths)
                sequence.push_back({len, 0});
            for (unsigned len : distance_lengths)
                sequence.push_back({len, 0});
        }
        // Symbols 16, 17 and 18 are followed by their repeat count in 2, 3 or 7 extra bits; the
        // others stand for the length itself. A symbol whose own code has length 0 adds no code
        // bits, which the empty code-length case relies on.
        for (auto [symbol, extra] : sequence) {
            w.put_code(cl_codes[symbol], cl[symbol]);
            if (symbol == 16) w.put(extra, 2);
            if (symbol == 17) w.put(extra, 3);
            if (symbol == 18) w.put(extra, 7);
        }
        literal_codes = canonical_codes(literal_lengths);
        distance_codes = canonical_codes(distance_lengths);
    }
    void literal(BitWriter &w, unsigned symbol) const {
        w.put_code(literal_codes[symbol], literal_lengths[symbol]);
    }
    void distance(BitWriter &w, unsigned symbol) const {
        w.put_code(distance_codes[symbol], distance_lengths[symbol]);
    }
};

// Fixed-code symbols.
void fixed_literal(BitWriter &w, unsigned symbol) {
    // Examples: 'a' (97) becomes 0x91 in 8 bits, 200 becomes 0x1c8 in 9, 256 becomes 0 in 7 and
    // 285 becomes 0xc5 in 8. Symbols 286 and 287 get codes as well, though they stand for no
    // length, so a test can put them in a stream.
    if (symbol < 144)
        w.put_code(0x30 + symbol, 8);
    else if (symbol < 256)
        w.put_code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        w.put_code(symbol - 256, 7);
    else
        w.put_code(0xc0 + symbol - 280, 8);
}

// 'a'..'i' with lengths 1 to 9 (two of 9) and end of block in 2 bits: complete, 9 bits deep.
std::vector<unsigned> deep_literal_lengths() {
    // The shares of the code space add up to one: 1/2 for 'a', 1/4 for the end of block, 1/8 down
    // to 1/256 for 'b' to 'g', and 1/512 each for 'h' and 'i'. Changing a single length makes the
    // code incomplete or over-subscribed.
    std::vector<unsigned> lengths(257, 0);
    lengths[256] = 2;
    const unsigned rest[] = {1, 3, 4, 5, 6, 7, 8, 9, 9};
    for (unsigned i = 0; i < 9; ++i)
        lengths['a' + i] = rest[i];
    return lengths;
}

struct ZlibCase {
    const char *name;
    int level;
    int strategy;
    size_t size;
};

TEST(Inflate, DecodesZlibOutputByteForByte) {
    std::vector<ZlibCase> cases;
    // Level 0 gives stored blocks, so the uncompressed path is covered here too.
    for (int level = 0; level <= 9; ++level)
        cases.push_back({"level", level, Z_DEFAULT_STRATEGY, 300000});
    for (int level : {1, 6, 9}) {
        cases.push_back({"fixed only", level, Z_FIXED, 300000});
        cases.push_back({"Huffman only", level, Z_HUFFMAN_ONLY, 300000});
        cases.push_back({"RLE", level, Z_RLE, 300000});
        cases.push_back({"filtered", level, Z_FILTERED, 300000});
    }
    // Sizes at the edges of the format: nothing at all, one byte past the 32768-byte window, and
    // more than the 65535 bytes one stored block can hold. For size 0 the output pointer may be
    // null.
    for (size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{257}, size_t{32768}, size_t{32769},
                        size_t{65536 + 17}, size_t{1} << 20, size_t{5} << 20})
        for (int level : {0, 1, 6, 9})
            cases.push_back({"size", level, Z_DEFAULT_STRATEGY, size});
    for (const ZlibCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " level " << c.level << " size " << c.size);
        const Bytes data = make_data(c.size, static_cast<uint32_t>(c.size + c.level));
        const Bytes packed = zlib_deflate(data, c.level, c.strategy);
        // Filled with a pattern rather than zeros, so that zero bytes the decoder fails to write
        // show up as differences.
        Bytes out(data.size(), 0xa5);
        ASSERT_EQ(inflate_bytes(packed, out), 0);
        // A plain comparison, so that a failure does not print the contents of buffers of up to 5
        // MiB.
        ASSERT_TRUE(out == data);
    }
}

TEST(Inflate, DecodesFromFileWithTheMemberBetweenOtherBytes) {
    for (size_t size : {size_t{0}, size_t{1000}, size_t{200000}, size_t{3} << 20}) {
        SCOPED_TRACE(size);
        const Bytes data = make_data(size, 7);
        const Bytes packed = zlib_deflate(data, 6);
        FILE *f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        const Bytes junk(100, 0x5a);
        std::fwrite(junk.data(), 1, junk.size(), f);
        std::fwrite(packed.data(), 1, packed.size(), f);
        std::fwrite(junk.data(), 1, junk.size(), f);
        // The decoder starts at the file's current position, so the junk before the member has to
        // be skipped first.
        std::fseek(f, static_cast<long>(junk.size()), SEEK_SET);
        Bytes out(data.size());
        EXPECT_EQ(inflate_from_file(f, static_cast<unsigned>(packed.size()), out.data(),
                                    static_cast<unsigned>(out.size())),
                  0);
        EXPECT_TRUE(out == data);
        // It reads no further than the compressed length.
        EXPECT_EQ(std::ftell(f), static_cast<long>(junk.size() + packed.size()));

        // A compressed length one byte short of the stream, or one byte past it, is refused.
        for (long delta : {-1L, 1L}) {
            // The call before has moved the file position, so each attempt goes back to the start
            // of the member.
            std::fseek(f, static_cast<long>(junk.size()), SEEK_SET);
            // For one byte too many the file does hold another byte, a junk one, so the refusal
            // has to come from the length and not from the end of the file.
            EXPECT_EQ(inflate_from_file(f, static_cast<unsigned>(packed.size() + delta), out.data(),
                                        static_cast<unsigned>(out.size())),
                      -1)
                << delta;
        }
        std::fclose(f);
    }
}

// A reader with room for fewer bytes than the stream holds gets the stream's first bytes and nothing past
// them, wherever the room ends: inside a stored block, a run of literals or a match, or at a block's end.
TEST(Inflate, PrefixDecodingStopsAtTheRoomWhateverFollows) {
    const Bytes data = make_data(200000, 11);
    for (int level : {0, 1, 9}) {
        const Bytes packed = zlib_deflate(data, level);
        FILE *f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fwrite(packed.data(), 1, packed.size(), f);
        // A stored block holds at most 65535 bytes. With full blocks, room 65535 ends exactly at a
        // block's end, 65536 is one byte into the second block and 131071 one byte into the third.
        for (size_t room : {size_t{0}, size_t{1}, size_t{4095}, size_t{65535}, size_t{65536}, size_t{131071},
                            data.size() - 1, data.size()}) {
            SCOPED_TRACE(testing::Message() << "level " << level << " room " << room);
            // Eight bytes more than the decoder is told about; the first of them is checked after
            // the call.
            Bytes out(room + 8, 0xa5);
            std::rewind(f);
            ASSERT_EQ(inflate_prefix_from_file(f, static_cast<unsigned>(packed.size()), out.data(),
                                               static_cast<unsigned>(room)),
                      0);
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + long(room), data.begin()));
            EXPECT_EQ(out[room], 0xa5) << "nothing is written past the room";
        }
        // A stream that ends before the room is full is as wrong as ever, and so is a broken one.
        std::rewind(f);
        // One byte more than the stream can give, so the stream ends with the room not yet full.
        Bytes out(data.size() + 1);
        EXPECT_EQ(inflate_prefix_from_file(f, static_cast<unsigned>(packed.size()), out.data(),
                                           static_cast<unsigned>(out.size())),
                  -1);
        std::rewind(f);
        // With half the compressed bytes and room for all the data, the input runs out first.
        EXPECT_EQ(inflate_prefix_from_file(f, static_cast<unsigned>(packed.size() / 2), out.data(),
                                           static_cast<unsigned>(data.size())),
                  -1);
        std::fclose(f);
    }
}

TEST(Inflate, RefusesWrongOutputLengthTrailingBytesAndEveryTruncation) {
    const Bytes data = make_data(3000, 3);
    for (int level : {0, 1, 9}) {
        SCOPED_TRACE(level);
        const Bytes packed = zlib_deflate(data, level);
        // Sized for the longest output length tried below, so that attempt stays inside the
        // buffer.
        Bytes out(data.size() + 1);
        EXPECT_EQ(inflate_from_memory(packed.data(), static_cast<unsigned>(packed.size()), out.data(),
                                      static_cast<unsigned>(data.size() + 1)),
                  -1);
        EXPECT_EQ(inflate_from_memory(packed.data(), static_cast<unsigned>(packed.size()), out.data(),
                                      static_cast<unsigned>(data.size() - 1)),
                  -1);
        // One byte of zero bits and one of one bits: a leftover byte must be refused whatever it
        // holds.
        for (uint8_t trailing : {0x00, 0xff}) {
            Bytes longer = packed;
            longer.push_back(trailing);
            EXPECT_EQ(inflate_from_memory(longer.data(), static_cast<unsigned>(longer.size()), out.data(),
                                          static_cast<unsigned>(data.size())),
                      -1);
        }
        // Starts at 0, so an empty input is among the truncations.
        for (size_t cut = 0; cut < packed.size(); ++cut) {
            ASSERT_EQ(inflate_from_memory(packed.data(), static_cast<unsigned>(cut), out.data(),
                                          static_cast<unsigned>(data.size())),
                      -1)
                << "cut at " << cut;
        }
    }
}

// Streams written bit by bit, each with the result it must give. The output is what a valid stream gives;
// for a faulty one it has the length the stream would give without its fault, so that the case fails for
// that fault and not for a length mismatch.
struct HandCase {
    const char *name;
    Bytes stream;
    int result;
    // For a faulty stream just the size matters; the contents are compared when result is 0.
    Bytes output;
};

Bytes sized(size_t n) {
    return Bytes(n, 0);
}

Bytes repeat_of(Bytes prefix, uint8_t byte, size_t n) {
    prefix.insert(prefix.end(), n, byte);
    return prefix;
}

std::vector<HandCase> hand_built_cases() {
    std::vector<HandCase> cases;
    // Starts a final block with the fixed codes and writes the given symbols, which may include
    // length codes. It adds no extra bits and no end code: the caller appends the distance and
    // symbol 256. The length symbols passed in, such as 257, 264 and 285, have no extra bits, so
    // the distance code can follow directly.
    auto fixed = [](std::initializer_list<unsigned> literals) {
        BitWriter w;
        w.put(1, 1);
        w.put(1, 2);
        for (unsigned s : literals)
            fixed_literal(w, s);
        return w;
    };
    {
        BitWriter w;
        w.put(1, 1);
        w.put(0, 2);
        // The three header bits take up the first byte, and the rest of it is the padding a stored
        // block needs. LEN (3) and its complement NLEN follow, low byte first, so bytes[3] is the
        // low byte of NLEN.
        w.bytes.insert(w.bytes.end(), {3, 0, 0xfc, 0xff, 'a', 'b', 'c'});
        cases.push_back({"stored block", w.bytes, 0, {'a', 'b', 'c'}});
        w.bytes[3] = 0xfd;
        cases.push_back({"stored block whose NLEN is not the complement of LEN", w.bytes, -1, sized(3)});
        // Puts the right NLEN back, so that the missing 'c' is the one fault left.
        w.bytes[3] = 0xfc;
        w.bytes.pop_back();
        cases.push_back({"stored block cut short", w.bytes, -1, sized(3)});
    }
    for (unsigned type_bits : {3u, 7u})
        cases.push_back({"block type 3", {static_cast<uint8_t>(type_bits)}, -1, {}});
    {
        // Distance 1, length 258: the byte before repeats 258 times.
        BitWriter w = fixed({'x', 285});
        w.put_code(0, 5);
        fixed_literal(w, 256);
        cases.push_back({"distance 1 length 258", w.bytes, 0, repeat_of({'x'}, 'x', 258)});
    }
    {
        // Distance 3, length 10 over 3 bytes: the pattern repeats.
        BitWriter w = fixed({'a', 'b', 'c', 264});
        // Distance code 2 means distance 3, and symbol 264 means length 10. Three literals and ten
        // copied bytes make the 13 bytes expected.
        w.put_code(2, 5);
        fixed_literal(w, 256);
        cases.push_back({"overlapping copy",
                         w.bytes,
                         0,
                         {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a'}});
    }
    {
        BitWriter w = fixed({'a', 'b', 257});
        w.put_code(2, 5); // distance 3 from the third byte reaches before the start
        fixed_literal(w, 256);
        // Two literals and a match of length 3 would give 5 bytes.
        cases.push_back({"distance before the start of the output", w.bytes, -1, sized(5)});
    }
    {
        BitWriter w = fixed({'a', 257});
        // Five bits can hold codes 30 and 31, but deflate gives them no distance.
        w.put_code(30, 5);
        fixed_literal(w, 256);
        cases.push_back({"distance code 30", w.bytes, -1, sized(4)});
    }
    for (unsigned symbol : {286u, 287u}) {
        BitWriter w = fixed({'a', symbol});
        w.put_code(0, 5);
        fixed_literal(w, 256);
        cases.push_back({"length code 286 or 287", w.bytes, -1, sized(4)});
    }
    {
        // 32768 bytes stored, then a copy from the farthest distance a stream may use.
        Bytes history = make_data(32768, 11);
        BitWriter w;
        w.put(0, 1);
        w.put(0, 2);
        // LEN is 0x8000 and NLEN 0x7fff, low byte first. The block is not final, so another one
        // follows the history.
        w.bytes.insert(w.bytes.end(), {0x00, 0x80, 0xff, 0x7f});
        w.bytes.insert(w.bytes.end(), history.begin(), history.end());
        // The bytes above were appended without put(), so count still says 3. Left so, the next
        // header bits would be mixed into the last history byte instead of starting a new one.
        w.count = static_cast<unsigned>(w.bytes.size() * 8);
        w.put(1, 1);
        w.put(1, 2);
        fixed_literal(w, 285);
        // Distance code 29 starts at 24577 and takes 13 extra bits: 24577 + 8191 = 32768. The
        // match therefore begins at the first byte of the history.
        w.put_code(29, 5);
        w.put(8191, 13);
        fixed_literal(w, 256);
        Bytes expected = history;
        expected.insert(expected.end(), history.begin(), history.begin() + 258);
        cases.push_back({"distance 32768", w.bytes, 0, expected});
    }
    {
        // Six 9-bit literals and the 7-bit end code fill exactly eight bytes.
        BitWriter w = fixed({200, 201, 202, 203, 204, 205, 256});
        cases.push_back({"fixed block ending on the last bit", w.bytes, 0, {200, 201, 202, 203, 204, 205}});
    }
    {
        // The end code (seven zero bits) starts a byte of its own; zero bits read past the end of the cut
        // stream would decode as the same end code.
        BitWriter w = fixed({200, 201, 202, 203, 204, 256});
        // Three header bits and five 9-bit literals make 48 bits, six whole bytes, which leaves
        // the end code to the seventh.
        cases.push_back({"end code in a byte of its own", w.bytes, 0, {200, 201, 202, 203, 204}});
        w.bytes.pop_back();
        cases.push_back({"the same stream without that byte", w.bytes, -1, {200, 201, 202, 203, 204}});
    }
    {
        // The 2-bit end code ends on the last bit although the table looks 9 bits ahead.
        DynamicBlock b;
        b.literal_lengths = deep_literal_lengths();
        b.distance_lengths = {0};
        BitWriter w;
        b.write(w, true);
        Bytes expected;
        unsigned pad_symbol = 'a';
        // One-bit codes for 'a' pad the stream until the 2-bit end code would finish a byte. The
        // 9-bit 'i' then moves the position on by one bit within the byte, so the second loop adds
        // seven more.
        while ((w.count + 2) % 8 != 0) {
            b.literal(w, pad_symbol);
            expected.push_back(static_cast<uint8_t>(pad_symbol));
        }
        b.literal(w, 'i');
        expected.push_back('i');
        while ((w.count + 2) % 8 != 0) {
            b.literal(w, 'a');
            expected.push_back('a');
        }
        b.literal(w, 256);
        cases.push_back({"dynamic block ending on the last bit", w.bytes, 0, expected});
        Bytes cut = w.bytes;
        cut.pop_back();
        cases.push_back({"the same block one byte short", cut, -1, expected});
    }
    // Takes the block by value, so the codes write() fills in stay in the copy and each case can
    // go on changing its own block. The data is one 'a', then if asked a match of length 3 at
    // distance 1, four bytes in all. A match needs symbol 257 to have a length.
    auto dynamic = [](DynamicBlock b, bool with_match) {
        BitWriter w;
        b.write(w, true);
        b.literal(w, 'a');
        if (with_match) {
            b.literal(w, 257);
            b.distance(w, 0);
        }
        b.literal(w, 256);
        return w.bytes;
    };
    {
        DynamicBlock b;
        b.literal_lengths = deep_literal_lengths();
        // Symbol 257 takes over the 9-bit place that 'i' gives up, so the literal/length code
        // stays complete.
        b.literal_lengths.push_back(9); // 257
        b.literal_lengths['i'] = 0;
        b.literal_lengths['h'] = 9;
        b.distance_lengths = {1}; // one distance code of one bit: incomplete and allowed
        cases.push_back({"single one-bit distance code", dynamic(b, true), 0, {'a', 'a', 'a', 'a'}});
        // Three one-bit codes need 3/2 of the code space.
        b.distance_lengths = {1, 1, 1};
        cases.push_back({"over-subscribed distance code", dynamic(b, true), -1, sized(4)});
        // No match is written here: the block must be refused for its header alone, since symbol
        // 257 has a code while no distance does.
        b.distance_lengths = {0, 0};
        cases.push_back({"no distance code while length codes exist", dynamic(b, false), -1, sized(1)});
    }
    {
        DynamicBlock b;
        b.literal_lengths = deep_literal_lengths();
        b.distance_lengths = {0};
        cases.push_back({"no distance code and no length codes", dynamic(b, false), 0, {'a'}});
        // Shortening 'c' from 4 bits to 3 raises the sum to 17/16.
        b.literal_lengths['c'] = 3;
        cases.push_back({"over-subscribed literal/length code", dynamic(b, false), -1, sized(1)});
        b.literal_lengths['c'] = 4;
        // With 'c' restored, dropping 'i' leaves 1/512 of the code space unused.
        b.literal_lengths['i'] = 0;
        cases.push_back({"incomplete literal/length code", dynamic(b, false), -1, sized(1)});
    }
    {
        DynamicBlock b;
        b.literal_lengths = deep_literal_lengths();
        b.distance_lengths = {0};
        // Eighteen codes of four bits and one of five need 37/32 of the code space; nineteen of
        // five bits, in the next case, fill just 19/32.
        b.code_length_lengths.assign(19, 4);
        b.code_length_lengths[18] = 5;
        cases.push_back({"over-subscribed code-length code", dynamic(b, false), -1, sized(1)});
        b.code_length_lengths.assign(19, 5);
        cases.push_back({"incomplete code-length code", dynamic(b, false), -1, sized(1)});
        b.code_length_lengths.assign(19, 0);
        b.header_code_lengths = 4;
        cases.push_back({"empty code-length code", dynamic(b, false), -1, sized(1)});
    }
    {
        // Run-length forms of the code lengths: 18 and 17 for zeros, 16 for repeats.
        DynamicBlock b;
        b.literal_lengths.assign(258, 0);
        // Four codes of 3 bits and two of 2 bits make a complete code: 4/8 + 2/4 = 1.
        for (unsigned s = 'a'; s < 'a' + 4; ++s)
            b.literal_lengths[s] = 3;
        b.literal_lengths[256] = 2;
        b.literal_lengths[257] = 2;
        b.distance_lengths = {1};
        // In order: 97 zeros up to 'a', length 3 for 'a', three repeats for 'b' to 'd', then 10,
        // 138 and 7 zeros up to symbol 255, 2 for each of 256 and 257, and 1 for the distance
        // code. That is 258 + 1 lengths.
        b.symbols = {{18, 'a' - 11}, {3, 0}, {16, 0}, {17, 7}, {18, 138 - 11},
                     {17, 4},        {2, 0}, {2, 0},  {1, 0}};
        cases.push_back({"code lengths with repeats", dynamic(b, true), 0, {'a', 'a', 'a', 'a'}});
        b.symbols.insert(b.symbols.begin(), {16, 0});
        cases.push_back({"repeat with no previous length", dynamic(b, true), -1, sized(4)});
        // The counts are 138, 138 and 14. The header announces 259 lengths, so the second run
        // already passes the end.
        b.symbols = {{18, 127}, {18, 127}, {18, 3}};
        cases.push_back({"repeat past the last code length", dynamic(b, true), -1, sized(4)});
    }
    return cases;
}

TEST(Inflate, HandBuiltStreams) {
    for (const HandCase &c : hand_built_cases()) {
        SCOPED_TRACE(c.name);
        Bytes out(c.output.size(), 0xa5);
        ASSERT_EQ(inflate_bytes(c.stream, out), c.result);
        if (c.result == 0) {
            EXPECT_TRUE(out == c.output);
        }
    }
}

TEST(Inflate, FixedTablesCanBeFreedAndRebuilt) {
    const Bytes data = make_data(5000, 9);
    // Z_FIXED keeps zlib from using dynamic codes, so decoding this stream needs the fixed tables.
    const Bytes packed = zlib_deflate(data, 6, Z_FIXED);
    Bytes out(data.size());
    ASSERT_EQ(inflate_bytes(packed, out), 0);
    free_fixed_decode_tables();
    // Wipes the first result, so that the comparison at the end can pass only on what the second
    // decode writes.
    std::fill(out.begin(), out.end(), 0);
    ASSERT_EQ(inflate_bytes(packed, out), 0);
    EXPECT_TRUE(out == data);
}

} // namespace
