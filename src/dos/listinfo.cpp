// The "-listinfo" records. Tools parse this text, so its lines, their order and the quoting stay fixed.
#include "dos/listinfo.h"

#include <cstring>
#include <utility>

#include "cpuintrf.h"
#include "inptport.h"
#include "sound/sndintrf.h"

namespace {

// NULL and empty text count as not numeric. listinfo_game uses this to leave out the year line for
// a partly known year such as "198?".
bool all_digits(const char *text) {
    if (text == nullptr || *text == '\0') return false;
    for (; *text != '\0'; text++)
        if (*text < '0' || *text > '9') return false;
    return true;
}

// An entry that names itself as its parent counts as having none.
bool has_parent(const GameEntry *game) {
    return game->clone_of != nullptr && game->clone_of != game;
}

void print_quoted_line(FILE *out, const char *label, const char *text) {
    std::fprintf(out, "\t%s ", label);
    print_quoted_text(out, text);
    std::fprintf(out, "\n");
}

void listinfo_video(FILE *out, const GameEntry *game) {
    // The visible area holds inclusive bounds, hence the + 1: min_x 0 and max_x 287 make a width
    // of 288.
    const MachineSpec *spec = game->machine;
    int width = spec->visible_area.max_x - spec->visible_area.min_x + 1;
    int height = spec->visible_area.max_y - spec->visible_area.min_y + 1;
    // The listing gives the size as the player sees it, so a game turned by 90 degrees has width
    // and height exchanged: 288 x 224 is printed as x 224 y 288.
    if (game->orientation & ORIENT_SWAP_XY) std::swap(width, height);
    std::fprintf(out, "\tvideo (");
    std::fprintf(out, (spec->video_attributes & VIDEO_IS_VECTOR) ? " screen vector" : " screen raster");
    std::fprintf(out, " x %d y %d colors %d freq %d )\n", width, height, spec->total_colors,
                 spec->frames_per_second);
}

// The BIOS and the sound program every Neo Geo game loads, and the YM3812's drum samples.
void listinfo_resources(FILE *out) {
    std::fprintf(out, "resource (\n\tname neogeo\n\tdescription \"Neo Geo BIOS\"\n"
                      "\trom ( name neo-geo.rom size 131072 crc 9036d879 )\n"
                      "\trom ( name ng-sm1.rom size 131072 crc 97cf998b )\n"
                      "\trom ( name ng-sfix.rom size 131072 crc 354029fc )\n"
                      ")\n\n");
    std::fprintf(out, "resource (\n\tname ym3812\n\tdescription \"YM-3812 samples\"\n"
                      "\tsample bassdrum.sam\n\tsample snardrum.sam\n\tsample tomtom.sam\n"
                      "\tsample topcmbal.sam\n\tsample hihat.sam\n"
                      ")\n\n");
}

// The name of the control that an input port stands for, or NULL for ports such as buttons and
// coins. The range tests rely on the numeric order of the IPT_ joystick constants, so inserting or
// reordering constants there changes the result.
const char *control_kind(uint32_t type) {
    uint32_t kind = type & IPT_KIND_MASK;
    // The four-way flag sits outside the kind bits, so it is taken from the full type.
    bool four_way = (type & IPF_4WAY) != 0;
    if (kind >= IPT_JOYSTICK_UP && kind <= IPT_RIGHT_STICK_UP) return four_way ? "joy4way" : "joy8way";
    if (kind >= IPT_RIGHT_STICK_DOWN && kind <= IPT_LEFT_STICK_RIGHT)
        return four_way ? "doublejoy4way" : "doublejoy8way";
    switch (kind) {
    case IPT_PADDLE: return "paddle";
    case IPT_DIAL: return "dial";
    case IPT_TRACK_X:
    case IPT_TRACK_Y: return "trackball";
    case IPT_AD_STICK_X:
    case IPT_AD_STICK_Y: return "stick";
    default: return nullptr;
    }
}

} // namespace

void print_quoted_text(FILE *out, const char *text) {
    std::fputc('"', out);
    // NULL prints as an empty pair of quotes, so callers need not test for it.
    for (const char *p = text != nullptr ? text : ""; *p != '\0'; p++) {
        char c = *p;
        switch (c) {
        case '\a': std::fputs("\\a", out); break;
        case '\b': std::fputs("\\b", out); break;
        case '\t': std::fputs("\\t", out); break;
        case '\n': std::fputs("\\n", out); break;
        case '\v': std::fputs("\\v", out); break;
        case '\f': std::fputs("\\f", out); break;
        case '\r': std::fputs("\\r", out); break;
        case '"': std::fputs("\\\"", out); break;
        case '\\': std::fputs("\\\\", out); break;
        default:
            // Compared with character constants instead of isprint, so the locale has no
            // influence. Bytes of 0x80 and above fail one of the two tests whether char is signed
            // or not, and 0x7f comes out as \x7f.
            if (c >= ' ' && c <= '~') {
                std::fputc(c, out);
            } else {
                // The listing's readers expect bytes of 0x80 and above as a sign-extended value
                // ("\xffffffe9"), so the byte is widened as a signed char whatever the host's char is.
                int value = static_cast<signed char>(c);
                std::fprintf(out, "\\x%2x", static_cast<unsigned int>(value));
            }
        }
    }
    std::fputc('"', out);
}

// Walks the ROM table up to its end row and prints one line per file, joining the rows that belong
// to the same file. The "romof" line comes first and is printed even when the game has no table of
// its own.
void listinfo_roms(FILE *out, const GameEntry *game) {
    if (has_parent(game)) std::fprintf(out, "\tromof %s\n", game->clone_of->name);
    if (game->rom == nullptr) return;
    const RomModule *row = game->rom;
    while (!rom_is_end(*row)) {
        // Rows that are neither a file nor the end describe something else and print nothing.
        if (!rom_is_file(*row)) {
            row++;
            continue;
        }
        // Name and checksum come from the file's first row; the rows after it add to the size
        // alone.
        const RomModule *file = row;
        uint32_t size = rom_length(*row);
        // A continue row adds its length and a reload row replaces the total, as it reads the same
        // file from the start. A file of 0x8000 with a continue of 0x8000 has size 65536; a
        // following reload of 0x10000 leaves it at 65536 instead of doubling it. The loop ends on
        // the first row of something else, so the outer loop must not step again.
        for (row++; rom_is_continue(*row) || rom_is_reload(*row); row++)
            size = rom_is_reload(*row) ? rom_length(*row) : size + rom_length(*row);
        std::fprintf(out, "\trom (");
        if (file->name[0] != '\0') std::fprintf(out, " name %s", file->name);
        std::fprintf(out, " size %d crc %08x )\n", int(size), file->crc);
    }
}

void listinfo_samples(FILE *out, const GameEntry *game) {
    const char *const *names = game->sample_names;
    if (names == nullptr || names[0] == nullptr) return;
    const char *const *first = names;
    // A first entry that starts with '*' names the game whose samples are shared and is no sample
    // itself. It prints as "sampleof" unless it names this very game.
    if (names[0][0] == '*') {
        if (std::strcmp(names[0] + 1, game->name) != 0) std::fprintf(out, "\tsampleof %s\n", names[0] + 1);
        first++;
    }
    for (const char *const *name = first; *name != nullptr; name++) {
        // Empty names hold a place in the table for a sample number without a file.
        if ((*name)[0] == '\0') continue;
        bool repeated = false;
        // Looks back through the names already passed, so a sample used under several numbers is
        // listed once, at its first place.
        for (const char *const *earlier = first; earlier != name && !repeated; earlier++)
            repeated = std::strcmp(*earlier, *name) == 0;
        if (!repeated) std::fprintf(out, "\tsample %s\n", *name);
    }
}

void listinfo_chips(FILE *out, const GameEntry *game) {
    for (const MachineCpu &cpu : game->machine->cpu) {
        // Unused slots of the fixed CPU table hold the dummy type.
        if (cpu_type_of(cpu.cpu_type) == CPU_DUMMY) continue;
        // cpu_type carries flag bits along with the type, and the audio flag selects which kind is
        // printed.
        std::fprintf(out, "\tchip (%s name %s clock %d )\n",
                     (cpu.cpu_type & CPU_FLAG_AUDIO) ? " type audio" : " type cpu",
                     cpu_type_name(cpu.cpu_type), cpu.cpu_clock);
    }
    for (const SoundChipEntry &chip : game->machine->sound) {
        if (chip.type == SOUND_DUMMY) continue;
        int count = sound_num(&chip);
        // A chip type that reports a count of 0 still gets one line, without a clock. A count of 2
        // gives two identical lines, both with the clock.
        for (int i = 0; i < (count > 0 ? count : 1); i++) {
            std::fprintf(out, "\tchip ( type audio name %s", sound_name(&chip));
            if (count != 0) std::fprintf(out, " clock %d", sound_clock(&chip));
            std::fprintf(out, " )\n");
        }
    }
}

// Sums up the input ports in one line. Players, buttons and coins are the highest numbers found,
// not counts of entries, so a port list with buttons 1 and 3 alone gives "buttons 3".
void listinfo_input(FILE *out, const GameEntry *game) {
    int players = 0, buttons = 0, coins = 0;
    const char *control = nullptr;
    for (const InputPort *port = game->input_ports;
         port != nullptr && (port->type & IPT_KIND_MASK) != IPT_END; port++) {
        uint32_t kind = port->type & IPT_KIND_MASK;
        // The player field counts from 0 in steps of IPF_PLAYER2, so a port without player bits
        // belongs to player 1. A game with at least one port therefore has at least one player;
        // without ports it prints 0.
        int player = int((port->type & IPF_PLAYER_MASK) / IPF_PLAYER2) + 1;
        if (player > players) players = player;
        // A later control replaces an earlier one, so the order of the ports decides for a game
        // with several kinds.
        if (const char *c = control_kind(port->type)) control = c;
        if (kind >= IPT_BUTTON1 && kind <= IPT_BUTTON8 && int(kind - IPT_BUTTON1) + 1 > buttons)
            buttons = int(kind - IPT_BUTTON1) + 1;
        if (kind >= IPT_COIN1 && kind <= IPT_COIN4 && int(kind - IPT_COIN1) + 1 > coins)
            coins = int(kind - IPT_COIN1) + 1;
    }
    std::fprintf(out, "\tinput ( players %d", players);
    if (control != nullptr) std::fprintf(out, " control %s", control);
    if (buttons != 0) std::fprintf(out, " buttons %d", buttons);
    if (coins != 0) std::fprintf(out, " coins %d", coins);
    std::fprintf(out, " )\n");
}

void listinfo_driver(FILE *out, const GameEntry *game) {
    std::fprintf(out, "\tdriver (");
    std::fprintf(out, (game->flags & GAME_NOT_WORKING) ? " status preliminary" : " status good");
    // Wrong colours win over imperfect ones when a game has both flags.
    if (game->flags & GAME_WRONG_COLORS)
        std::fprintf(out, " color preliminary");
    else if (game->flags & GAME_IMPERFECT_COLORS)
        std::fprintf(out, " color imperfect");
    else
        std::fprintf(out, " color good");
    // Both directions are needed: a game that can only read or only write its scores counts as
    // preliminary.
    bool hiscore = game->hiscore_read != nullptr && game->hiscore_write != nullptr;
    std::fprintf(out, hiscore ? " hiscore good" : " hiscore preliminary");
    std::fprintf(out,
                 (game->machine->video_attributes & VIDEO_NEEDS_16BIT) ? " colordeep 16" : " colordeep 8");
    std::fprintf(out, " credits ");
    print_quoted_text(out, game->credits);
    std::fprintf(out, " )\n");
}

// Name and the sections below are printed for every game; description, year, manufacturer and
// parent appear when there is something to print.
void listinfo_game(FILE *out, const GameEntry *game) {
    std::fprintf(out, "game (\n\tname %s\n", game->name);
    if (game->description != nullptr) print_quoted_line(out, "description", game->description);
    if (all_digits(game->year)) std::fprintf(out, "\tyear %s\n", game->year);
    if (game->manufacturer != nullptr) print_quoted_line(out, "manufacturer", game->manufacturer);
    // The shared BIOS set is no game, so its games have no "cloneof" line, while listinfo_roms
    // still names it in "romof".
    if (has_parent(game) && std::strcmp(game->clone_of->name, "neogeo") != 0)
        std::fprintf(out, "\tcloneof %s\n", game->clone_of->name);
    listinfo_roms(out, game);
    listinfo_samples(out, game);
    listinfo_chips(out, game);
    listinfo_video(out, game);
    listinfo_input(out, game);
    listinfo_driver(out, game);
    std::fprintf(out, ")\n\n");
}

void listinfo_all(FILE *out, GameEntry *const *games) {
    for (; *games != nullptr; games++)
        listinfo_game(out, *games);
    listinfo_resources(out);
}
