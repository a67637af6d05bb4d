// The cheat screens' primitives: raw keys, the screen clear with its version mark, text drawn with a frame
// output after each, the list layout and selection loop, the line and number editors and the address
// format of a CPU.
#include "ui/cheatscreen.h"

int cheat_area_height = 0, cheat_area_width = 0, cheat_line_height = 0, cheat_column_width = 0;
