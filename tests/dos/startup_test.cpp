// The game choice by title: the distance of a typed word from a title and the pick among equal ones.
#include "dos/startup.h"

#include <gtest/gtest.h>

#include <vector>

#include "driver.h"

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
