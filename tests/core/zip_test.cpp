// The zip reader on archives made at test time by the zip tool and by Python's zipfile, archives patched
// into each fault it must report, the two-archive cache, and CRC-32 against zlib's.
#include "zip.h"

#include "errorlog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../zip_bomb.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The fault tests compare console output with these three texts letter for letter, so a message
// reworded in the reader has to be reworded here too.
const char *const CORRUPT = "The zipfile seems to be corrupt, please check it";
const char *const UNSUPPORTED = "The format of this zipfile is not supported, please recompress it";
const char *const FILESYSTEM = "Your filesystem seems to be corrupt, please check it";

// The bytes depend on size and seed alone, so a test can call this again to get a member's
// expected contents instead of keeping a copy. Blocks of 64 bytes follow a pattern of three: a run
// holding the low byte of the block number, then two blocks of pseudo-random values from 0 to 19.
// Bytes 0 to 63 are 0, 64 to 191 are pseudo-random, 192 to 255 are 3. The first block ignores the
// seed, so members of equal size differ only past byte 63.
Bytes make_bytes(size_t size, uint32_t seed) {
    Bytes data(size);
    // The generator relies on uint32_t wrapping modulo 2^32; with a signed type the overflow would
    // be undefined.
    uint32_t x = seed * 2654435761u + 7;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Mostly small values with runs, so that deflate has work to do.
        data[i] = (i / 64) % 3 == 0 ? static_cast<uint8_t>(i / 64) : static_cast<uint8_t>((x >> 16) % 20);
    }
    return data;
}

// zlib gives the independent answer that the reader's own CRC code is held against. An empty
// vector yields 0 whether or not its data pointer is null, which makes empty.bin the CRC 0 case in
// the tests below.
uint32_t reference_crc(const Bytes &data) {
    return static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

// Builds the form in which a member can be asked for by its CRC: eight lowercase hex digits with
// leading zeros, so 0x1a2b becomes 00001a2b. NameMatching pins that the uppercase form is not
// accepted. The buffer holds the eight digits and the terminating null.
std::string crc_name(uint32_t crc) {
    char s[9];
    std::snprintf(s, sizeof s, "%08x", crc);
    return s;
}

// Creates missing parent folders and replaces an existing file. The stream is a temporary, so the
// file is flushed and closed when the statement ends, before a shell command or the reader looks
// at it.
void write_file(const fs::path &path, const Bytes &data) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Stream buffer iterators copy raw bytes without skipping whitespace. A file that can't be opened
// gives an empty vector, not an error.
Bytes read_file(const fs::path &path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// ASSERT_EQ leaves this function only. A failing command marks the test as failed, but the caller
// carries on with whatever files exist.
void run(const std::string &command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string upper(std::string s) {
    // toupper is undefined for negative values other than EOF, and plain char may be signed, hence
    // the cast to unsigned char first.
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Collects what the reader prints and logs during one call.
class Messages {
  public:
    // Points the global error_log at a temporary file and starts gtest's stdout capture. gtest
    // allows one stdout capture at a time, so one Messages object must be finished before the next
    // is made.
    Messages() {
        error_log = std::tmpfile();
        testing::internal::CaptureStdout();
    }
    // After an explicit finish() error_log is null and nothing is left to do. When a failed ASSERT
    // leaves the test early, this ends the capture, so the next test starts with normal output.
    ~Messages() {
        if (error_log != nullptr) finish();
    }
    // Both texts are empty until this has run. It must run once per object: it ends the stdout
    // capture, closes the temporary file and leaves error_log null rather than restoring an
    // earlier value.
    void finish() {
        console_ = testing::internal::GetCapturedStdout();
        // The same stream was written and is now read, which C allows only after a flush or a
        // repositioning. The rewind also moves back to the start; without it the loop would read
        // nothing.
        std::fflush(error_log);
        std::rewind(error_log);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, error_log)) > 0)
            log_.append(buffer, n);
        std::fclose(error_log);
        error_log = nullptr;
    }
    const std::string &console() const { return console_; }
    const std::string &log() const { return log_; }

  private:
    std::string console_;
    std::string log_;
};

// Little-endian fields of an archive made without a comment, for patching it into a fault.
struct ArchiveBytes {
    // The setters overwrite bytes in place and never change the length, so ecd and the offsets in
    // entries stay valid through a patch.
    Bytes data;
    size_t ecd = 0;
    std::vector<size_t> entries; // offsets of the central-directory headers

    explicit ArchiveBytes(Bytes bytes) : data(std::move(bytes)) {
        // An end record without a comment is exactly 22 bytes and closes the file, so its position
        // follows from the size. With a comment this offset would land in the wrong place, and
        // fewer than 22 bytes would make the subtraction wrap.
        ecd = data.size() - 22;
        // Walks the central directory from the offset stored in the end record, for as many
        // headers as its total count at +10 says. A header has 46 fixed bytes, then a name, an
        // extra field and a comment of variable length: a 7-byte name with a 24-byte extra field
        // and no comment moves pos on by 77.
        size_t pos = get32(ecd + 16);
        for (unsigned i = 0; i < get16(ecd + 10); ++i) {
            entries.push_back(pos);
            pos += 46 + get16(pos + 28) + get16(pos + 30) + get16(pos + 32);
        }
    }
    // The result is 32 bits wide so that get32 can shift the upper half left by 16 without signed
    // overflow. Bytes 0x50 0x4b read as 0x4b50.
    uint32_t get16(size_t at) const { return data[at] | data[at + 1] << 8; }
    uint32_t get32(size_t at) const { return get16(at) | get16(at + 2) << 16; }
    // Keeps the low 16 bits of v and drops the rest, low byte first.
    void set16(size_t at, uint32_t v) {
        data[at] = static_cast<uint8_t>(v);
        data[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    void set32(size_t at, uint32_t v) {
        set16(at, v & 0xffff);
        set16(at + 2, v >> 16);
    }
    // The directory header stores at +42 where the member's local header begins.
    size_t local_header(size_t entry) const { return get32(entries[entry] + 42); }
    // The data follows the 30 fixed bytes of the local header, its name and its extra field. Both
    // lengths are read from the local header itself, because its extra field may differ in length
    // from the one in the directory.
    size_t member_data(size_t entry) const {
        const size_t local = local_header(entry);
        return local + 30 + get16(local + 26) + get16(local + 28);
    }
};

class ZipReader : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array. A
        // new folder for each test also gives its archives paths that no earlier test has put in
        // the cache.
        char pattern[] = "/tmp/zarv_zip_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    // Runs a script with the test's folder as working directory, so scripts can use relative names
    // such as a.zip and m/x.bin. The import line comes first, so callers need not import zipfile
    // or os themselves.
    void python(const std::string &script) {
        std::ofstream(dir_ / "make.py")
            << "import zipfile, os\nos.chdir(" << '"' << dir_.string() << '"' << ")\n"
            << script;
        run("python3 " + path("make.py"));
    }

    fs::path dir_;
};

TEST(Crc32, CheckValueChainingAndZlibAgreement) {
    // 0xcbf43926 is the standard check value of CRC-32 for these nine digits.
    EXPECT_EQ(crc32_accumulate(0, "123456789", 9), 0xcbf43926u);
    // Null data gives 0 even with a length of 10, so the pointer must be tested before it is read.
    EXPECT_EQ(crc32_accumulate(0, nullptr, 10), 0u);
    EXPECT_EQ(crc32_accumulate(0, "", 0), 0u);
    // Entry 128 shows the polynomial itself: 0x80 shifts right seven times to reach 1, and the
    // eighth step shifts it out and leaves 0 xor 0xedb88320. It would differ in a table built for
    // the other bit order.
    EXPECT_EQ(crc32_table_address()[128], 0xedb88320u);

    const Bytes data = make_bytes(100000, 1);
    const uint32_t whole = crc32_accumulate(0, data.data(), static_cast<unsigned>(data.size()));
    EXPECT_EQ(whole, reference_crc(data));
    // The CRC of the first part is the start value for the second. With a split at 7, the parts
    // are 7 and 99993 bytes long, and the chained result must equal the CRC of the whole.
    for (size_t split : {size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{4096}, size_t{99999}}) {
        const uint32_t first = crc32_accumulate(0, data.data(), static_cast<unsigned>(split));
        EXPECT_EQ(crc32_accumulate(first, data.data() + split, static_cast<unsigned>(data.size() - split)),
                  whole)
            << split;
    }
    // Lengths 0 to 39 cover the short inputs and leftover tails that code working on several bytes
    // at a time must handle apart from its main loop.
    for (size_t n = 0; n < 40; ++n) {
        const Bytes part(data.begin(), data.begin() + static_cast<long>(n));
        EXPECT_EQ(crc32_accumulate(0, part.data(), static_cast<unsigned>(n)), reference_crc(part)) << n;
    }
}

// One archive: how it is made, and the members it holds (name inside the archive, contents).
struct Fixture {
    // The name also becomes the archive's file name, so it must be unique in the list and contain
    // no slash.
    const char *name;
    // Keys are full member names. Within one fixture the part after the last slash must be unique,
    // since the reader looks members up by that part.
    std::map<std::string, Bytes> members;
    std::string make;     // shell command run in the fixture's directory; empty: Python
    std::string python;   // script making "a.zip"
    unsigned ecd_retries; // "Retry reading of zip ecd" lines expected on opening
};

// Each fixture is a recipe and its expected result; nothing is written to disk here. The test puts
// the members under m/, runs the recipe to get a.zip and compares what the reader returns with
// these maps.
std::vector<Fixture> fixtures() {
    const std::map<std::string, Bytes> flat = {
        {"rom1.bin", make_bytes(3000, 1)}, {"prog.p1", make_bytes(70000, 2)}, {"empty.bin", {}}};
    const std::map<std::string, Bytes> nested = {{"set/rom1.bin", make_bytes(5000, 3)},
                                                 {"set/gfx/c1.rom", make_bytes(40000, 4)},
                                                 {"top.bin", make_bytes(100, 5)}};
    const std::map<std::string, Bytes> big = {{"v1.bin", make_bytes(3u << 20, 6)}};
    // Python statements run inside "with zipfile.ZipFile('a.zip', 'w', mode) as z:", one a line.
    const std::string write_members = "for n in sorted(members): z.write('m/' + n, n)\n";
    const std::string comment = "z.comment = b'C' * 2000\n";
    // A comment holding the end-record signature, with a record-like tail that does not end the file.
    const std::string fake_record = "z.comment = b'x' * 40 + b'PK\\x05\\x06' + bytes(18) + b'y' * 30\n";
    // Zip64 local headers (sizes in an extra field) on members that need no zip64 in the directory.
    const std::string write_zip64_members = "for n in sorted(members): f = z.open(n, 'w', force_zip64=True); "
                                            "f.write(open('m/' + n, 'rb').read()); f.close()\n";
    // Assembles the script: list the files below m by relative path, then open a.zip in a with
    // block. extra and writer get a single four-space indent in front, so each must be one line of
    // Python. os.walk's file lists leave folders out, so these archives have no folder entries.
    auto py = [&](const char *mode, const std::string &extra, const std::string &writer) {
        return "members = [os.path.relpath(os.path.join(r, f), 'm') for r, _, fs in os.walk('m') for f in "
               "fs]\n"
               "with zipfile.ZipFile('a.zip', 'w', zipfile." +
               std::string(mode) + ") as z:\n    pass\n" + (extra.empty() ? "" : "    " + extra) + "    " +
               writer;
    };
    // The last number follows from how far the end record lies from the end of the file. With a
    // 2000-byte comment it starts 2022 bytes back, so the 2048-byte retry finds it. The fake
    // record sits in a 92-byte comment, which puts the real one 114 bytes back, with no retry. The
    // fake one claims an empty comment but has 30 bytes after it, so the reader must pass over it.
    return {
        {"zip tool, stored", flat, "cd m && zip -q -0 ../a.zip *", "", 0},
        {"zip tool, deflated", flat, "cd m && zip -q -9 ../a.zip *", "", 0},
        {"zip tool, subfolders", nested, "cd m && zip -q -r ../a.zip .", "", 0},
        {"zip tool, 2000-byte comment", flat,
         "cd m && zip -q ../a.zip * && head -c 2000 /dev/zero | tr '\\0' C | zip -q -z ../a.zip", "", 1},
        {"zip tool, 3 MiB member", big, "cd m && zip -q -6 ../a.zip *", "", 0},
        {"python, stored", flat, "", py("ZIP_STORED", "", write_members), 0},
        {"python, deflated", flat, "", py("ZIP_DEFLATED", "", write_members), 0},
        {"python, subfolders", nested, "", py("ZIP_DEFLATED", "", write_members), 0},
        {"python, 2000-byte comment", flat, "", py("ZIP_DEFLATED", comment, write_members), 1},
        {"python, signature inside the comment", flat, "", py("ZIP_DEFLATED", fake_record, write_members), 0},
        {"python, stored with zip64 local headers", flat, "", py("ZIP_STORED", "", write_zip64_members), 0},
    };
}

TEST_F(ZipReader, LoadsEveryMemberByNameAndByCrc) {
    for (const Fixture &f : fixtures()) {
        SCOPED_TRACE(f.name);
        // Members left from the previous fixture would be packed again, as both kinds of recipe
        // take whatever is in m. An a.zip left behind would be extended by the zip tool, not
        // replaced. Both calls accept a missing path.
        fs::remove_all(dir_ / "m");
        fs::remove(dir_ / "a.zip");
        for (const auto &[name, data] : f.members)
            write_file(dir_ / "m" / name, data);
        if (!f.make.empty())
            run("cd " + dir_.string() + " && " + f.make);
        else
            python(f.python);
        // Each fixture is a new archive for the cache: give it its own path.
        const std::string archive = path(f.name + std::string(".zip"));
        fs::rename(dir_ / "a.zip", archive);

        Messages opening;
        ZipArchive *walk = zip_archive_open(archive.c_str());
        // The capture ends before the first check, since gtest prints failures to stdout and they
        // would be swallowed otherwise.
        opening.finish();
        ASSERT_NE(walk, nullptr) << opening.console();
        size_t retries = 0;
        for (size_t at = 0;
             (at = opening.log().find("Retry reading of zip ecd for 2048 bytes\n", at)) != std::string::npos;
             ++at)
            ++retries;
        EXPECT_EQ(retries, f.ecd_retries);
        EXPECT_EQ(opening.log().find("Retry reading of zip ecd for 4096"), std::string::npos);

        // The directory walk sees each member once with its true CRC and sizes.
        std::map<std::string, Bytes> unseen = f.members;
        while (ZipDirEntry *e = zip_next_entry(walk)) {
            if (e->name[std::strlen(e->name) - 1] == '/') continue; // folder entries of the zip tool
            std::string name = e->name;
            // A leading ./ from packing the folder "." is dropped so the name fits the map key.
            // Searching backwards from position 0 can match only at the start.
            if (name.rfind("./", 0) == 0) name = name.substr(2);
            // Members are erased once seen, so this fails for an unknown name as well as for a
            // member listed twice. What remains after the loop was never listed.
            ASSERT_EQ(unseen.count(name), 1u) << name;
            EXPECT_EQ(e->uncompressed_size, unseen[name].size());
            EXPECT_EQ(e->crc32, reference_crc(unseen[name]));
            unseen.erase(name);
        }
        EXPECT_TRUE(unseen.empty());
        zip_archive_close(walk);

        for (const auto &[name, data] : f.members) {
            SCOPED_TRACE(name);
            // For set/gfx/c1.rom the last slash is at 7 and the rest is c1.rom. Without a slash
            // rfind gives npos, npos + 1 wraps to 0, and the whole name is kept.
            const std::string short_name = name.substr(name.rfind('/') + 1);
            const uint32_t crc = reference_crc(data);
            // For empty.bin the second name is 00000000. zip_load_file must find it by that name,
            // although zip_find_checksum below must refuse to search for CRC 0.
            for (const std::string &wanted : {upper(short_name), crc_name(crc)}) {
                uint8_t *buffer = nullptr;
                unsigned length = 0;
                ASSERT_EQ(zip_load_file(archive.c_str(), wanted.c_str(), &buffer, &length), 0) << wanted;
                EXPECT_EQ(length, data.size());
                EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer));
                // The loaded buffer belongs to the caller and is released with free, not delete.
                std::free(buffer);
            }
            unsigned length = 0;
            // The CRC argument goes both ways: on entry it is the value to search for when the
            // name fails, on return the value found. Starting at 0 leaves the name as the sole way
            // to match.
            unsigned found_crc = 0;
            ASSERT_EQ(zip_find_checksum(archive.c_str(), short_name.c_str(), &length, &found_crc), 0);
            EXPECT_EQ(length, data.size());
            EXPECT_EQ(found_crc, crc);
            // Under another name it is found by its CRC, unless that is 0.
            length = 0;
            found_crc = crc;
            ASSERT_EQ(zip_find_checksum(archive.c_str(), "renamed.bin", &length, &found_crc),
                      crc != 0 ? 0 : -1);
            if (crc != 0) {
                EXPECT_EQ(length, data.size());
            }
        }
        uint8_t *buffer = nullptr;
        unsigned length = 0;
        EXPECT_EQ(zip_load_file(archive.c_str(), "missing.bin", &buffer, &length), -1);
    }
}

TEST_F(ZipReader, NameMatching) {
    // Three different sizes, so a wrong pick shows in the length as well. The first two share a
    // short name apart from case and need separate folders.
    const Bytes first = make_bytes(500, 1), second = make_bytes(600, 2), third = make_bytes(700, 3);
    write_file(dir_ / "m/set/rom1.bin", first);
    write_file(dir_ / "m/other/ROM1.BIN", second);
    write_file(dir_ / "m/x.bin", third);
    python("with zipfile.ZipFile('a.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
           "    for n in ['set/rom1.bin', 'other/ROM1.BIN', 'x.bin']: z.write('m/' + n, n)\n");
    const std::string zip = path("a.zip");
    struct Case {
        std::string wanted;
        int result;
        // Null where the load must fail; the buffer is then neither read nor freed.
        const Bytes *data;
    };
    const std::vector<Case> cases = {
        {"ROM1.BIN", 0, &first}, // the short name, any case; the first in directory order wins
        {"rom1.bin", 0, &first},
        {"set/rom1.bin", -1, nullptr}, // only the short name is compared
        {crc_name(reference_crc(third)), 0, &third},
        {upper(crc_name(reference_crc(third))), -1, nullptr},
        {"x.bi", -1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wanted);
        uint8_t *buffer = nullptr;
        unsigned length = 0;
        ASSERT_EQ(zip_load_file(zip.c_str(), c.wanted.c_str(), &buffer, &length), c.result);
        if (c.data != nullptr) {
            EXPECT_TRUE(Bytes(buffer, buffer + length) == *c.data);
            std::free(buffer);
        }
    }

    // zip_find_checksum matches short names, then the given CRC (never a CRC-named file, never CRC 0).
    unsigned length = 0, crc = 0;
    // crc is still 0 here, so there is no CRC to fall back on, and a name made of hex digits is
    // compared as a plain name.
    EXPECT_EQ(zip_find_checksum(zip.c_str(), crc_name(reference_crc(third)).c_str(), &length, &crc), -1);
    // By short name the first rom1.bin hides this member; its CRC still reaches it, which the
    // length of 600 proves.
    crc = reference_crc(second);
    ASSERT_EQ(zip_find_checksum(zip.c_str(), "unknown", &length, &crc), 0);
    EXPECT_EQ(length, second.size());
    crc = 0x12345678;
    EXPECT_EQ(zip_find_checksum(zip.c_str(), "unknown", &length, &crc), -1);
}

// A reader with room for fewer bytes than a member holds gets its first bytes, its whole size and the
// CRC-32 its directory gives; a member that claims 1.5 GiB from 1.5 MB is decoded only that far.
TEST_F(ZipReader, MemberLargerThanTheRoomIsDecodedOnlyAsFarAsTheRoom) {
    const Bytes data = make_bytes(100000, 9);
    write_file(dir_ / "m/stored.bin", data);
    write_file(dir_ / "m/deflated.bin", data);
    python("with zipfile.ZipFile('a.zip', 'w') as z:\n"
           "    z.write('m/stored.bin', 'stored.bin', zipfile.ZIP_STORED)\n"
           "    z.write('m/deflated.bin', 'deflated.bin', zipfile.ZIP_DEFLATED)\n");
    // The size is given in MiB: 1536 of them are 1536 << 20 = 1610612736 bytes, which still fits
    // the 32-bit size field.
    const std::string bomb = test_files::zip_bomb("huge.bin", 1536);
    write_file(dir_ / "bomb.zip", Bytes(bomb.begin(), bomb.end()));
    struct Case {
        const char *zip, *member;
        unsigned room;
        uint32_t size;
    };
    const Case cases[] = {
        {"a.zip", "stored.bin", 4096, 100000},     {"a.zip", "deflated.bin", 4096, 100000},
        {"a.zip", "deflated.bin", 99999, 100000},  {"a.zip", "deflated.bin", 100000, 100000},
        {"a.zip", "stored.bin", 1u << 20, 100000}, {"bomb.zip", "huge.bin", 4096, 1536u << 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.member << " in " << c.room);
        const auto start = std::chrono::steady_clock::now();
        uint8_t *buffer = nullptr;
        unsigned length = 0;
        uint32_t crc = 0;
        ASSERT_EQ(zip_load_file(path(c.zip).c_str(), c.member, &buffer, &length, c.room, &crc), 0);
        EXPECT_EQ(length, c.size);
        // The bytes that may be compared: 4096 of 100000 when the room is smaller, the full 100000
        // when the room is 1 MiB. length reports the whole member, so reading that many from the
        // buffer would run past its end.
        const size_t loaded = std::min<size_t>(c.room, c.size);
        // The size tells the two archives apart: 100000 means a member of a.zip with known bytes,
        // otherwise it is the bomb, which decodes to zeros.
        if (c.size == data.size()) {
            EXPECT_TRUE(Bytes(buffer, buffer + loaded) == Bytes(data.begin(), data.begin() + long(loaded)));
            EXPECT_EQ(crc, reference_crc(data));
        } else {
            EXPECT_TRUE(Bytes(buffer, buffer + loaded) == Bytes(loaded, 0));
            EXPECT_EQ(crc, test_files::zip_bomb_crc(1536));
        }
        std::free(buffer);
        // The limit covers opening, decoding and comparing. The work has to follow the room, 4096
        // bytes for the bomb, and not the claimed 1.5 GiB.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    }
}

TEST_F(ZipReader, CacheKeepsTheTwoArchivesUsedLastAndHoldsNoFileOpen) {
    for (const char *name : {"a", "b", "c"}) {
        // The letter's character code is the seed, so make_bytes(100, 'a') near the end of the
        // test gives the contents of a.bin again.
        write_file(dir_ / "m" / (std::string(name) + ".bin"), make_bytes(100, name[0]));
        run("cd " + dir_.string() + "/m && zip -q ../" + name + ".zip " + name + ".bin");
    }
    uint8_t *buffer = nullptr;
    unsigned length = 0;
    ASSERT_EQ(zip_load_file(path("a.zip").c_str(), "a.bin", &buffer, &length), 0);
    std::free(buffer);
    // Pointers from zip_cache_open belong to the cache and are not closed here. Comparing them
    // shows whether an archive was kept or opened anew. b must not be used once c has pushed it
    // out.
    ZipArchive *a = zip_cache_open(path("a.zip").c_str());
    EXPECT_EQ(a->file, nullptr); // suspended after the load
    ZipArchive *b = zip_cache_open(path("b.zip").c_str());
    ASSERT_NE(b, nullptr);
    // The cache, latest first, goes from b, a to a, b with this hit, and to c, a when c is opened.
    // Without the hit, a would be the one to go.
    EXPECT_EQ(zip_cache_open(path("a.zip").c_str()), a);   // a hit moves a to the front
    ZipArchive *c = zip_cache_open(path("c.zip").c_str()); // so b leaves the cache
    ASSERT_NE(c, nullptr);

    // With the files gone, cached archives still answer from their directories and reopen nothing
    // until data is needed; b has to be opened again, which fails.
    fs::rename(path("a.zip"), path("a.moved"));
    fs::rename(path("b.zip"), path("b.moved"));
    EXPECT_EQ(zip_cache_open(path("a.zip").c_str()), a);
    EXPECT_EQ(zip_cache_open(path("c.zip").c_str()), c);
    unsigned crc = 0;
    EXPECT_EQ(zip_find_checksum(path("a.zip").c_str(), "a.bin", &length, &crc), 0);
    // The calls below fail on purpose and print messages; they are collected here so that the text
    // can be checked after finish().
    Messages quiet;
    EXPECT_EQ(zip_cache_open(path("b.zip").c_str()), nullptr);
    EXPECT_EQ(zip_load_file(path("a.zip").c_str(), "a.bin", &buffer, &length), -1); // the reopen fails
    // A failed load takes the archive out of the cache: the next use opens it again.
    EXPECT_EQ(zip_cache_open(path("a.zip").c_str()), nullptr);
    // Neither the failed open of b nor the failed load from a has cost c its place. Its file is
    // still there, but the same pointer shows that it was not opened again.
    EXPECT_EQ(zip_cache_open(path("c.zip").c_str()), c);
    quiet.finish();
    EXPECT_NE(quiet.console().find("Error in zipfile " + path("a.zip")), std::string::npos);

    fs::rename(path("a.moved"), path("a.zip"));
    // With the file back in place the load succeeds, so an earlier failure is not remembered
    // against the path.
    ASSERT_EQ(zip_load_file(path("a.zip").c_str(), "a.bin", &buffer, &length), 0);
    EXPECT_TRUE(Bytes(buffer, buffer + length) == make_bytes(100, 'a'));
    std::free(buffer);
}

TEST_F(ZipReader, WalkStopsAtTheEndAndRewinds) {
    write_file(dir_ / "m/one.bin", make_bytes(10, 1));
    write_file(dir_ / "m/two.bin", make_bytes(20, 2));
    run("cd " + dir_.string() + "/m && zip -q -0 ../a.zip one.bin two.bin");
    ZipArchive *archive = zip_archive_open(path("a.zip").c_str());
    ASSERT_NE(archive, nullptr);
    // The second pass sees the same two names only because zip_rewind ran after the first. The
    // extra call after each walk checks that the end is stable and the walk doesn't start over by
    // itself.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::string> names;
        while (ZipDirEntry *e = zip_next_entry(archive))
            names.push_back(e->name);
        EXPECT_EQ(names, (std::vector<std::string>{"one.bin", "two.bin"}));
        EXPECT_EQ(zip_next_entry(archive), nullptr);
        zip_rewind(archive);
    }
    // The rewind at the end of the second pass makes this the first entry, one.bin. The entry is
    // used again after zip_suspend, so closing the file must leave the directory data intact.
    ZipDirEntry *e = zip_next_entry(archive);
    Bytes raw(e->compressed_size);
    EXPECT_EQ(zip_read_raw(archive, e, raw.data()), 0);
    EXPECT_TRUE(raw == make_bytes(10, 1)); // stored: the raw bytes are the data
    zip_suspend(archive);
    EXPECT_EQ(archive->file, nullptr);
    Bytes data(e->uncompressed_size);
    EXPECT_EQ(zip_read_entry(archive, e, data.data()), 0); // reopens the suspended file
    EXPECT_TRUE(data == make_bytes(10, 1));
    zip_archive_close(archive);
}

TEST_F(ZipReader, CommentLengthPastTheEndOfTheFileIsCutToTheFile) {
    write_file(dir_ / "m/one.bin", make_bytes(10, 1));
    run("cd " + dir_.string() + "/m && zip -q ../a.zip one.bin");
    ArchiveBytes a(read_file(path("a.zip")));
    // The field at +20 of the end record is the comment length. It now claims 500 bytes where the
    // file ends right after the 22-byte record, so the reader must cut the length to 0 and still
    // open the archive.
    a.set16(a.ecd + 20, 500);
    write_file(path("a.zip"), a.data);
    ZipArchive *archive = zip_archive_open(path("a.zip").c_str());
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->comment_length, 0);
    EXPECT_EQ(archive->ecd_length, 22u);
    ASSERT_NE(zip_next_entry(archive), nullptr);
    zip_archive_close(archive);
}

// A fault, the archive it is made in, and what the reader must say.
struct Fault {
    // The wording matters: the test looks for "stored" or "zip64 member s" in it and then loads
    // rom.bin, otherwise prog.bin. "zip64 member sizes" selects rom.bin, "zip64 member from
    // Python" does not. A new fault in rom.bin needs one of these phrases.
    const char *name;
    std::function<void(const std::string &)> make; // writes the archive at the given path
    const char *user_text;
    const char *detail;
    // In the table below -1 goes with data that can't be read, -2 with unsupported formats and -3
    // with sizes or deflate data that don't agree.
    int entry_result; // zip_read_entry's result for the member; 0 when the archive does not open
};

// The command changes into m first, so the archive path has to be absolute.
void zip_tool(const std::string &dir, const std::string &options, const std::string &archive) {
    run("cd " + dir + "/m && zip -q " + options + " " + archive + " *");
}

using Patch = std::function<void(ArchiveBytes &)>;

// Two members, a stored "rom.bin" and a deflated "prog.bin" (the last in the directory), then a patch.
std::function<void(const std::string &)> patched(Patch patch) {
    // The patch is captured by value, because the returned function runs long after this call has
    // ended.
    return [patch](const std::string &archive) {
        const std::string dir = fs::path(archive).parent_path().string();
        write_file(fs::path(dir) / "m/rom.bin", make_bytes(3000, 1));
        // Two zip runs give each member its own method: the first creates the archive with rom.bin
        // stored, the second adds prog.bin deflated and leaves rom.bin as it is. Neither adds a
        // comment, as ArchiveBytes requires.
        run("cd " + dir + "/m && zip -q -0 " + archive + " rom.bin");
        write_file(fs::path(dir) / "m/prog.bin", make_bytes(3000, 2));
        run("cd " + dir + "/m && zip -q -9 " + archive + " prog.bin");
        ArchiveBytes a(read_file(archive));
        patch(a);
        write_file(archive, a.data);
    };
}

// Indexes into ArchiveBytes::entries, in the order in which patched() adds the members.
constexpr size_t STORED = 0, DEFLATED = 1;

std::vector<Fault> faults() {
    auto raw = [](Bytes bytes) {
        return [bytes](const std::string &archive) { write_file(archive, bytes); };
    };
    // The script is stored beside the archive and receives the archive path as sys.argv[1].
    auto by_python = [](std::string script) {
        return [script](const std::string &archive) {
            std::ofstream(archive + ".py") << "import zipfile\n" << script;
            run("cd " + fs::path(archive).parent_path().string() + " && python3 " + archive + ".py " +
                archive);
        };
    };
    // The largest byte in here is 78, from the last run (4999 / 64), and 'P' is 80, so the
    // end-record signature can't occur by chance.
    Bytes no_record = make_bytes(5000, 9);
    // Most patches change one field and leave its partner alone. Setting +8 of the end record to 1
    // makes the entries on this disk differ from the total of 2 at +10; 3001 at +24 of a directory
    // header asks for one byte more than the stream yields. The byte 0x07 starts a deflate stream
    // with block type 3, which the format reserves.
    return {
        {"no such file", [](const std::string &) {}, FILESYSTEM, "Opening for reading", 0},
        {"empty file", raw({}), CORRUPT, "Empty file", 0},
        {"shorter than an end record", raw(Bytes{'P', 'K', 5, 6, 0, 0}), CORRUPT,
         "Reading ECD (end of central directory)", 0},
        {"no end record", raw(no_record), CORRUPT, "Reading ECD (end of central directory)", 0},
        {"archive with no members", by_python("import sys\nzipfile.ZipFile(sys.argv[1], 'w').close()\n"),
         UNSUPPORTED, "Cannot span disks", 0},
        {"directory on another disk", patched([](ArchiveBytes &a) { a.set16(a.ecd + 4, 1); }), UNSUPPORTED,
         "Cannot span disks", 0},
        {"entry counts differ", patched([](ArchiveBytes &a) { a.set16(a.ecd + 8, 1); }), UNSUPPORTED,
         "Cannot span disks", 0},
        {"zip64 archive",
         [](const std::string &a) {
             const std::string d = fs::path(a).parent_path().string();
             write_file(fs::path(d) / "m/rom.bin", make_bytes(100, 1));
             // The -fz option forces zip64 structures, so 100 bytes of data are enough for this
             // case.
             zip_tool(d, "-fz", a);
         },
         UNSUPPORTED, "Zip64 format not supported", 0},
        {"directory past the end of the file",
         patched([](ArchiveBytes &a) { a.set32(a.ecd + 16, static_cast<uint32_t>(a.data.size())); }), CORRUPT,
         "Reading central directory", 0},
        {"directory size past the end of the file",
         patched([](ArchiveBytes &a) { a.set32(a.ecd + 12, 0x7fffffff); }), CORRUPT,
         "Reading central directory", 0},
        {"directory cut inside a header", patched([](ArchiveBytes &a) {
             // The directory now ends 20 bytes into the second header, inside its 46 fixed bytes.
             a.set32(a.ecd + 12, static_cast<uint32_t>(a.entries[DEFLATED] + 20 - a.entries[STORED]));
         }),
         CORRUPT, "Truncated header in central directory", 0},
        {"name running past the directory", patched([](ArchiveBytes &a) {
             // Here the second header's 46 fixed bytes fit, but just one of the eight letters of
             // prog.bin does.
             a.set32(a.ecd + 12, static_cast<uint32_t>(a.entries[DEFLATED] + 47 - a.entries[STORED]));
         }),
         CORRUPT, "Invalid filename length in directory", 0},
        {"stored sizes differ", patched([](ArchiveBytes &a) { a.set32(a.entries[STORED] + 24, 2999); }),
         CORRUPT, "Wrong uncompressed size in store compression", -3},
        {"stored sizes larger than the file", patched([](ArchiveBytes &a) {
             // Both sizes get the same value so that the check for equal stored sizes passes and
             // the fault shows up when the data is read.
             a.set32(a.entries[STORED] + 20, 0x7ffffff0);
             a.set32(a.entries[STORED] + 24, 0x7ffffff0);
         }),
         CORRUPT, "Reading compressed data", -1},
        {"stored data behind a bad local header",
         patched([](ArchiveBytes &a) { a.set16(a.local_header(STORED) + 28, 0xffff); }), CORRUPT,
         "Reading compressed data", -1},
        {"deflated size past what deflate can give",
         patched([](ArchiveBytes &a) { a.set32(a.entries[DEFLATED] + 24, 0x7ffffff0); }), CORRUPT,
         "Inflating compressed data", -3},
        {"deflated size one byte more",
         patched([](ArchiveBytes &a) { a.set32(a.entries[DEFLATED] + 24, 3001); }), CORRUPT,
         "Inflating compressed data", -3},
        {"compressed size one byte more than the stream", patched([](ArchiveBytes &a) {
             // The deflate stream ends one byte before the claimed end, so leftover input counts
             // as corrupt even though the output would be complete.
             a.set32(a.entries[DEFLATED] + 20, a.get32(a.entries[DEFLATED] + 20) + 1);
         }),
         CORRUPT, "Inflating compressed data", -3},
        {"corrupt deflate data", patched([](ArchiveBytes &a) { a.data[a.member_data(DEFLATED)] = 0x07; }),
         CORRUPT, "Inflating compressed data", -3},
        {"version needed 45", patched([](ArchiveBytes &a) { a.data[a.entries[DEFLATED] + 6] = 45; }),
         UNSUPPORTED, "Version too new", -2},
        {"system needed not 0", patched([](ArchiveBytes &a) { a.data[a.entries[DEFLATED] + 7] = 3; }),
         UNSUPPORTED, "OS not supported", -2},
        {"member on another disk", patched([](ArchiveBytes &a) { a.set16(a.entries[DEFLATED] + 34, 1); }),
         UNSUPPORTED, "Cannot span disks", -2},
        {"zip64 member sizes", patched([](ArchiveBytes &a) {
             // 0xffffffff in a 32-bit size field is zip's sign that the real size is in a zip64
             // field. Both fields are set, so comparing them with each other would reveal nothing.
             a.set32(a.entries[STORED] + 20, 0xffffffff);
             a.set32(a.entries[STORED] + 24, 0xffffffff);
         }),
         UNSUPPORTED, "Zip64 format not supported", -2},
        {"zip64 member from Python",
         by_python("import sys\nwith zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                   "    with z.open('prog.bin', 'w', force_zip64=True) as f: f.write(bytes(3000))\n"),
         UNSUPPORTED, "Version too new", -2},
        {"bzip2 member",
         by_python("import sys\nwith zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_BZIP2) as z:\n"
                   "    z.writestr('prog.bin', bytes(3000))\n"),
         UNSUPPORTED, "Compression method unsupported", -2},
    };
}

// A folder or a named pipe where an archive is looked for is no archive: it is named once, by the file
// layer, with no corrupt-archive lines after it, and a pipe that no one writes to holds nothing up.
TEST_F(ZipReader, SomethingOtherThanAFileInTheArchivesPlaceIsNamedAndSkipped) {
    struct Case {
        const char *name;
        std::function<void(const std::string &)> make;
        const char *kind;
    };
    const Case cases[] = {
        {"a folder", [](const std::string &a) { fs::create_directory(a); }, "a folder"},
        {"a named pipe", [](const std::string &a) { ASSERT_EQ(mkfifo(a.c_str(), 0600), 0); }, "a named pipe"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = path("other" + std::to_string(n++) + ".zip");
        c.make(archive);
        Messages m;
        uint8_t *buffer = nullptr;
        unsigned length = 0;
        EXPECT_EQ(zip_load_file(archive.c_str(), "rom.bin", &buffer, &length), -1);
        EXPECT_EQ(zip_archive_open(archive.c_str()), nullptr);
        m.finish();
        const std::string line = archive + " is " + c.kind + ", not a file: skipped\n";
        // One line for each of the two calls and nothing else: the comparison is exact, so an
        // added "Error in zipfile" line would fail it.
        EXPECT_EQ(m.console(), line + line);
    }
}

TEST_F(ZipReader, FaultsGetTheirMessagesAndNoData) {
    int n = 0;
    for (const Fault &f : faults()) {
        SCOPED_TRACE(f.name);
        // A new path for each case: the cache must not answer from an earlier one.
        const std::string archive = path("fault" + std::to_string(n++) + ".zip");
        f.make(archive);
        // The member the fault is in; for the archive faults it is the last one in the directory.
        const char *member =
            std::strstr(f.name, "stored") != nullptr || std::strstr(f.name, "zip64 member s") != nullptr
                ? "rom.bin"
                : "prog.bin";
        // The console text must match exactly, while the log needs only to contain its line,
        // because the reader logs other things too, such as retries for the end record.
        const std::string expected_console = "Error in zipfile " + archive + "\n" + f.user_text + "\n";
        const std::string expected_log = "Error in zipfile " + archive + ": " + f.detail + "\n";
        {
            Messages m;
            uint8_t *buffer = nullptr;
            unsigned length = 0;
            EXPECT_EQ(zip_load_file(archive.c_str(), member, &buffer, &length), -1);
            m.finish();
            EXPECT_EQ(m.console(), expected_console);
            EXPECT_NE(m.log().find(expected_log), std::string::npos) << m.log();
        }
        if (f.entry_result == 0) continue;
        // The member's own read gives its result, with a buffer of the size the member claims when that
        // is small enough to allocate (the larger claims are refused before anything is read).
        Messages m;
        // A member fault must not keep the archive from opening. This handle is the test's own,
        // separate from the load above, and the open has to stay silent, since the console text
        // may hold the read's error alone.
        ZipArchive *a = zip_archive_open(archive.c_str());
        ASSERT_NE(a, nullptr);
        ZipDirEntry *e;
        // The body is empty because the condition does the work: it stops at the wanted member or
        // with e null at the end of the directory, which the next check catches.
        while ((e = zip_next_entry(a)) != nullptr && std::strcmp(e->name, member) != 0) {
        }
        ASSERT_NE(e, nullptr);
        Bytes buffer(e->uncompressed_size < (16u << 20) ? e->uncompressed_size : 1);
        EXPECT_EQ(zip_read_entry(a, e, buffer.data()), f.entry_result);
        zip_archive_close(a);
        m.finish();
        EXPECT_EQ(m.console(), expected_console);
    }
}

} // namespace
