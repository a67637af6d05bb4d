// The game choice by title: the distance of a typed word from a title and the pick among equal ones; where
// a recording's data begin.
#include "dos/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../file_helpers.h"
#include "dos/options.h"
#include "driver.h"
#include "osdepend.h"

TEST(FuzzyNameDistance, SkippedRunsPlusLeftoverLetters) {
    struct Case {
        const char *typed;
        const char *title;
        int distance;
    };
    const Case cases[] = {
        {"", "Anything", 0},
        {"samurai", "Samurai Shodown", 0}, // a prefix in another case
        {"SAMURAI S", "samurai shodown", 0},
        {"ss", "Samurai Shodown", 1},       // one run skipped: "amurai "
        {"ssd", "Samurai Shodown", 2},      // "amurai " and "o"
        {"kof", "The King of Fighters", 2}, // "The " and "ing "
        {"xyz", "Samurai", 4},              // a run at the first character, then three left over
        {"samurai!", "Samurai", 1},
        {"1941", "1941 Counter", 0},
        {"a", "", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fuzzy_name_distance(c.typed, c.title), c.distance) << c.typed << " / " << c.title;
}

TEST(ClosestTitle, TiesKeepTheEarlierGameUnlessAWorkingCloneBeatsOneWithProblems) {
    GameEntry parent{};
    parent.name = "parent";
    auto entry = [&](const char *description, uint32_t flags, bool clone) {
        GameEntry g{};
        g.name = description;
        g.description = description;
        g.flags = flags;
        g.clone_of = clone ? &parent : nullptr;
        return g;
    };
    struct Case {
        std::vector<GameEntry> games;
        int pick;
    };
    const Case cases[] = {
        {{entry("Alpha One", 0, false), entry("Alpha Two", 0, true)}, 0},
        {{entry("Alpha One", GAME_IMPERFECT_COLORS, false), entry("Alpha Two", 0, true)}, 1},
        {{entry("Alpha One", GAME_NO_SOUND, false), entry("Alpha Two", GAME_NOT_WORKING, true)}, 0},
        {{entry("Alpha One", GAME_NO_SOUND, false), entry("Alpha Two", 0, false)}, 0},
        {{entry("Beta", 0, false), entry("Alpha Two", GAME_NOT_WORKING, true)}, 1}, // nearer wins anyway
        {{}, -1},
    };
    for (const Case &c : cases) {
        std::vector<GameEntry> games = c.games;
        std::vector<GameEntry *> list;
        for (GameEntry &g : games)
            list.push_back(&g);
        list.push_back(nullptr);
        EXPECT_EQ(find_closest_title(list.data(), "alpha"), c.pick);
    }
}

// A recording whose first byte is no letter or digit has no header: its data begin at its first byte. A
// header that names no game stays read, and the data begin after it.
TEST(RecordingHeader, DataBeginAtTheFirstByteUnlessAHeaderWasRead) {
    struct Case {
        const char *what;
        std::string recording;
        std::string first_data;
    };
    const std::string frames = "\x12\x34\x56\x78";
    const Case cases[] = {
        {"a zero byte first", std::string("\0\x01", 2) + std::string(30, 'k') + frames,
         std::string("\0\x01", 2)},
        {"a blank first", " kof98" + std::string(26, '\0') + frames, " k"},
        {"a header naming no game", "nosuchgame" + std::string(22, '\0') + frames, "\x12\x34"},
    };
    test_files::ScratchDir dir;
    const DirectoryOptions saved = directory_options;
    directory_options.inp = dir.path();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test_files::write_file(dir / "take.inp", c.recording);
        OsdFile *recording = osd_fopen("take", nullptr, OSD_FILE_INPUT_LOG, 0);
        ASSERT_NE(recording, nullptr);
        EXPECT_EQ(game_from_recording_header(recording), -1);
        char data[2] = {};
        EXPECT_EQ(osd_fread(recording, data, 2), 2);
        EXPECT_EQ(std::string(data, 2), c.first_data);
        osd_fclose(recording);
    }
    directory_options = saved;
}
