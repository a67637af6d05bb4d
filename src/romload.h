// Filling a game's memory regions from its ROM list, with the length and CRC-32 checks and their messages.
#pragma once

#include "driver.h"

int readroms();
void print_rom_list(const RomModule* romp, const char* name);
void print_disclaimer();
