// The table of built-in games, in the order the front end lists them.
#include "driver.h"

GameEntry* game_list[] = {nullptr};
