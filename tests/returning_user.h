// A game's input settings file as a user who has run the game before has it, written where the run looks
// for it (the configuration directory of the options): the run then shows no first-run notice.
#pragma once

#include "osdepend.h"

inline void write_returning_user_settings(const char *game) {
    OsdFile *file = osd_fopen(game, nullptr, OSD_FILE_CONFIG, 1);
    if (file == nullptr) return;
    // A file of another version of the game's rows: nothing in it is used, but the game has run before.
    osd_fwrite(file, "ZARVCFG\x04", 8);
    osd_fclose(file);
}
