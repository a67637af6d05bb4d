// The cheat screens' primitives: raw keys, the screen clear with its version mark, text drawn with a frame
// output after each, the list layout and selection loop, the line and number editors and the address
// format of a CPU.
#include "ui/cheatscreen.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpuintrf.h"
#include "dos/frameout.h"
#include "inputcodes.h"
#include "osdepend.h"

// The four metrics stay 0 until cheat_screen_metrics_take copies them from the running machine.
// Centring, erasing and menu layout all compute with them, so the copy must come before the first
// screen is drawn.
int cheat_area_height = 0, cheat_area_width = 0, cheat_line_height = 0, cheat_column_width = 0;

namespace {

// The US layout of the main block, and the keypad's digits and operators in both tables.
constexpr std::array<std::array<char, 128>, 2> build_key_chars() {
    std::array<std::array<char, 128>, 2> t{};
    const char *const rows[2][4] = {{"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"},
                                    {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "ZXCVBNM<>?"}};
    // Each row is placed by the scan code of its first key alone, so the codes along a row must be
    // consecutive: 'e' is the third character of its row and lands at KEY_Q + 2. Entries nobody
    // fills stay 0, which means "no character".
    const int first[4] = {KEY_1, KEY_Q, KEY_A, KEY_Z};
    const int pad_digits[10] = {KEY_0_PAD, KEY_1_PAD, KEY_2_PAD, KEY_3_PAD, KEY_4_PAD,
                                KEY_5_PAD, KEY_6_PAD, KEY_7_PAD, KEY_8_PAD, KEY_9_PAD};
    for (int s = 0; s < 2; s++) {
        for (int r = 0; r < 4; r++)
            for (int i = 0; rows[s][r][i] != '\0'; i++)
                t[s][first[r] + i] = rows[s][r][i];
        for (int d = 0; d < 10; d++)
            t[s][pad_digits[d]] = char('0' + d);
        t[s][KEY_SPACE] = ' ';
        t[s][KEY_MINUS_PAD] = '-';
        t[s][KEY_PLUS_PAD] = '+';
        t[s][KEY_ASTERISK] = '*';
        t[s][KEY_ASTERISK_PAD] = '*';
        t[s][KEY_SLASH_PAD] = '/';
        t[s][KEY_EQUAL_PAD] = '=';
    }
    return t;
}
constexpr std::array<std::array<char, 128>, 2> key_chars = build_key_chars();

// The x of a text of that many characters centred in the area; 0 when it does not fit.
int centred_x(int length) {
    // With an area 320 wide and columns of 8, ten characters start at (320 - 80) / 2 = 120; 41
    // characters give -4 and so start at 0.
    const int x = (cheat_area_width - length * cheat_column_width) / 2;
    return x < 0 || x > cheat_area_width ? 0 : x;
}

void draw_items(const UiTextItem *items, int update) {
    // Before a display is open (or without a font) there is nothing to draw on.
    if (active_machine->screen_bitmap == nullptr || active_machine->ui_font_set == nullptr) return;
    ui_draw_text_list(items, 0, update);
}

void draw_one(const char *text, int color, int x, int y, int update) {
    // The list drawer takes an array ended by a NULL text, hence the second entry.
    const UiTextItem items[] = {{text, color, x, y}, {nullptr, 0, 0, 0}};
    draw_items(items, update);
}

void draw_version_mark() {
    draw_one("v0.7", UI_COLOR_NORMAL, 1, cheat_area_height - cheat_line_height, 1);
}

// Waits for a key and its release.
void wait_key_and_release() {
    cheat_wait_release(cheat_wait_key());
}

// Caps lock counts just like a shift key, so it also picks the shifted digits and signs: with it
// the 1 key gives '!'.
bool shift_held() {
    return osd_key_down(KEY_LSHIFT) || osd_key_down(KEY_RSHIFT) || osd_key_down(KEY_CAPSLOCK);
}

bool is_hex_letter_key(int key) {
    // The letters are compared one by one because scan codes follow the keyboard's rows, not the
    // alphabet.
    return key == KEY_A || key == KEY_B || key == KEY_C || key == KEY_D || key == KEY_E || key == KEY_F;
}

// The next and the previous valid BCD value of up to three digits.
int bcd_next(int v) {
    // Adding 6 skips the six codes A to F of a digit and carries into the next one: 0x09 becomes
    // 0x0A, then 0x10. The low digit must be corrected first, since its carry can spoil the middle
    // one: 0x99 becomes 0x9A, 0xA0, then 0x100.
    v++;
    if ((v & 0x0f) > 9) v += 0x06;
    if ((v & 0xf0) > 0x90) v += 0x60;
    return v;
}
int bcd_previous(int v) {
    // The borrow leaves F in a digit, and taking 6 off turns it into 9: 0x10 becomes 0x0F, then
    // 0x09, and 0x100 becomes 0xFF, 0xF9, then 0x99. v must be at least 1, as there is no BCD
    // value below 0.
    v--;
    if ((v & 0x0f) > 9) v -= 0x06;
    if ((v & 0xf0) > 0x90) v -= 0x60;
    return v;
}
// The nearest valid two-digit BCD value at or below v.
int bcd_floor(int v) {
    // 0xFF gives 0x99 here; 0x4C passes this test and becomes 0x49 below.
    if (v > 0x99) return 0x99;
    if ((v & 0x0f) > 9) v = (v & 0xf0) | 9;
    return v;
}

} // namespace

char cheat_key_char(int shifted, int scan) {
    // The range test keeps 0 and codes beyond the keyboard from indexing the table.
    return scan >= 1 && scan <= KEY_CODE_COUNT ? key_chars[shifted ? 1 : 0][scan] : 0;
}

void cheat_screen_metrics_take() {
    const ActiveMachine &m = *active_machine;
    cheat_area_height = m.ui_area_height;
    cheat_area_width = m.ui_area_width;
    cheat_line_height = m.ui_char_height;
    cheat_column_width = m.ui_char_width;
}

int cheat_wait_key() {
    // The window is tested before the wait and again after it, because it can be closed while the
    // wait is on. Every loop built on this function treats KEY_ESC as leaving, so a closed window
    // unwinds them one after the other.
    if (osd_window_closed()) return KEY_ESC;
    // The screen is output before the wait, so that the user sees whatever was drawn since the last
    // output (a watch line, a moved cursor) while the keyboard holds the program.
    osd_update_frame();
    const int key = osd_wait_key();
    return key == 0 || osd_window_closed() ? KEY_ESC : key;
}

void cheat_wait_release(int key) {
    // Each turn outputs a frame while the key stays down. Without this wait a key that closes one
    // screen could still be down when the next one starts reading.
    while (key > 0 && osd_key_down(key) && !osd_window_closed())
        osd_update_frame();
}

void cheat_screen_clear() {
    osd_clear_bitmap(active_machine->screen_bitmap);
    // Clearing wipes the mark too, so it is drawn anew; its update also puts the cleared screen on
    // the display.
    draw_version_mark();
}

void cheat_line_erase(int y, int ui_relative) {
    const ActiveMachine &m = *active_machine;
    // A column width of 0, before the metrics are taken, gives no blanks instead of a division by
    // zero.
    const int columns = cheat_column_width > 0 ? cheat_area_width / cheat_column_width : 0;
    const std::string blanks(size_t(std::max(columns, 0)), ' ');
    if (ui_relative)
        draw_one(blanks.c_str(), UI_COLOR_NORMAL, 0, y, 0);
    else
        draw_one(blanks.c_str(), UI_COLOR_NORMAL, -m.ui_left, y - m.ui_top, 0);
}

void cheat_draw_text(int cursor, int x, int y, const char *format, ...) {
    // Text beyond 83 characters is cut, and the length used for centring and for the cursor is
    // that of the cut text.
    char text[84];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const int length = int(std::strlen(text));
    // Since 0 asks for centring, a text cannot be pinned to the left edge by passing 0. An x
    // outside the area falls back to 0 afterwards.
    if (x == 0) x = centred_x(length);
    if (x < 0 || x > cheat_area_width) x = 0;
    draw_one(text, UI_COLOR_NORMAL, x, y, 1);
    if (cursor) draw_one("_", UI_COLOR_INVERSE, x + length * cheat_column_width, y, 1);
}

int cheat_menu_layout(const char *const *texts, UiTextItem *items, int first_y) {
    int n = 0, y = first_y;
    for (; texts[n] != nullptr; n++) {
        // An empty text is a separator that advances only half a line. With a line height of 8 and
        // first_y 10, "A", "" and "B" land at 10, 14 and 24. The items point at the caller's
        // strings, which must live as long as the items are drawn.
        if (n > 0) y += texts[n][0] != '\0' ? cheat_line_height + 2 : cheat_line_height / 2;
        items[n] = {texts[n], UI_COLOR_NORMAL, centred_x(int(std::strlen(texts[n]))), y};
    }
    items[n] = {nullptr, 0, 0, 0};
    return n;
}

int cheat_select_menu(int *selected, UiTextItem *items, int return_home_end, int wait_release, int minimum,
                      int maximum, int clear, int *result) {
    // The caller keeps calling while *result is CHEAT_MENU_AGAIN and can act on the returned key
    // between passes. Only HOME and END are handled inside, unless return_home_end hands them to
    // the caller too.
    if (clear) cheat_screen_clear();
    // An empty range has nothing to select, so the limits are shown until a key is pressed and the
    // menu reports that it was left.
    if (maximum < minimum) {
        cheat_draw_text(0, 0, 0, "SM : Mini = %d - Maxi = %d", minimum, maximum);
        const int key = cheat_wait_key();
        cheat_wait_release(key);
        *result = CHEAT_MENU_LEAVE;
        *selected = CHEAT_VALUE_CANCELLED;
        return key;
    }
    int key;
    for (;;) {
        for (int i = 0; i <= maximum && items[i].text != nullptr; i++)
            items[i].color = i == *selected ? UI_COLOR_INVERSE : UI_COLOR_NORMAL;
        draw_items(items, 1);
        key = cheat_wait_key();
        if ((key == KEY_HOME || key == KEY_END) && !return_home_end) {
            *selected = key == KEY_HOME ? minimum : maximum;
            continue;
        }
        break;
    }
    // Separators have an empty text, and the moves below step over them in the direction of
    // travel: with "A", "" and "B", UP from 2 passes 1 and stops at 0. The skip ends at the limit
    // of the range even if that item is empty, so the first and last items should have a text.
    auto empty = [&](int i) { return items[i].text[0] == '\0'; };
    switch (key) {
    case KEY_ESC:
    case KEY_TAB:
        cheat_wait_release(key);
        *result = CHEAT_MENU_LEAVE;
        break;
    case KEY_ENTER:
        cheat_wait_release(key);
        *result = CHEAT_MENU_SELECT;
        break;
    case KEY_UP:
        *selected = *selected <= minimum ? maximum : *selected - 1;
        while (*selected > minimum && empty(*selected))
            (*selected)--;
        *result = CHEAT_MENU_AGAIN;
        break;
    case KEY_DOWN:
        *selected = *selected >= maximum ? minimum : *selected + 1;
        while (*selected < maximum && empty(*selected))
            (*selected)++;
        *result = CHEAT_MENU_AGAIN;
        break;
    default: *result = CHEAT_MENU_AGAIN; break;
    }
    if (wait_release) cheat_wait_release(key);
    return key;
}

int cheat_edit_line(int x, int y, char *text, int maximum, int hex) {
    // All editing happens in a copy, so the caller's text changes only on ENTER. The extra byte
    // keeps the copy terminated when it is full; a longer initial text is cut to maximum.
    std::vector<char> buffer(size_t(maximum) + 1, '\0');
    std::strncpy(buffer.data(), text, size_t(maximum));
    int length = int(std::strlen(buffer.data()));
    int cursor = length;
    int result = 0;
    while (result == 0) {
        cheat_line_erase(y, 1);
        const int left = x != 0 ? x : centred_x(length);
        char glyph[2] = {0, 0};
        // The loop runs one cell past the text so that a cursor at the end has a blank to be shown
        // on. The cells are drawn without an update; the version mark after them brings the whole
        // line to the display.
        for (int i = 0; i <= length; i++) {
            glyph[0] = i < length ? buffer[size_t(i)] : ' ';
            draw_one(glyph, i == cursor ? UI_COLOR_INVERSE : UI_COLOR_NORMAL, left + i * cheat_column_width,
                     y, 0);
        }
        draw_version_mark();
        const int key = cheat_wait_key();
        switch (key) {
        case KEY_ESC:
        case KEY_TAB:
            cheat_wait_release(key);
            result = CHEAT_EDIT_CANCELLED;
            break;
        case KEY_ENTER:
            cheat_wait_release(key);
            std::memcpy(text, buffer.data(), size_t(length) + 1);
            result = CHEAT_EDIT_ACCEPTED;
            break;
        case KEY_BKSPACE:
            if (length > 0 && cursor > 0) {
                // The tail moves with its terminator: "ABCD" with the cursor at 2 moves "CD" and
                // the zero down to give "ACD", cursor 1.
                std::memmove(&buffer[size_t(cursor) - 1], &buffer[size_t(cursor)],
                             size_t(length - cursor) + 1);
                length--;
                cursor--;
            }
            break;
        case KEY_HOME: cursor = 0; break;
        case KEY_END: cursor = length; break;
        case KEY_LEFT:
            if (cursor > 0) cursor--;
            break;
        case KEY_RIGHT:
            if (cursor < length) cursor++;
            break;
        case KEY_INS:
            // INS opens a blank under the cursor, making "AB CD" from "ABCD" at 2. It needs a free
            // character, or the moved terminator would leave the buffer; at the end of the line
            // there is nothing to push.
            if (length < maximum && cursor < length) {
                std::memmove(&buffer[size_t(cursor) + 1], &buffer[size_t(cursor)],
                             size_t(length - cursor) + 1);
                buffer[size_t(cursor)] = ' ';
                length++;
            }
            break;
        case KEY_DEL:
            // DEL empties the whole line. Filling the entire buffer keeps every byte past the
            // length zero, which typing at the end relies on.
            std::fill(buffer.begin(), buffer.end(), '\0');
            length = cursor = 0;
            break;
        default: {
            if (length >= maximum) break;
            char c = 0;
            if (hex) {
                // Hexadecimal input ignores shift: digits come from the unshifted table and
                // letters from the shifted one, so A to F are stored as capitals.
                if (key >= KEY_1 && key <= KEY_0) c = cheat_key_char(0, key);
                if (is_hex_letter_key(key)) c = cheat_key_char(1, key);
            } else {
                c = cheat_key_char(shift_held(), key);
            }
            if (c == 0) {
                cheat_wait_release(key);
                break;
            }
            // Typing overwrites the character under the cursor and lengthens the line only at its
            // end, where the next byte is already the terminator.
            buffer[size_t(cursor)] = c;
            if (cursor == length) length++;
            cursor++;
            break;
        }
        }
    }
    cheat_line_erase(y, 1);
    return result;
}

int cheat_edit_value(int value, int bcd, int zero_based, int wrap, int value_twice, int minimum, int maximum,
                     const char *format, const char *prompt, int clear, int y) {
    if (clear) cheat_screen_clear();
    if (maximum < minimum) {
        cheat_draw_text(0, 0, 0, "SV : Mini = %d - Maxi = %d", minimum, maximum);
        wait_key_and_release();
        return CHEAT_VALUE_CANCELLED;
    }
    if (bcd) {
        // The limits are made valid BCD before any stepping, because the steps below expect valid
        // BCD values.
        minimum = bcd_floor(minimum);
        maximum = bcd_floor(maximum);
    }
    auto next = [&](int v) { return bcd ? bcd_next(v) : v + 1; };
    auto previous = [&](int v) { return bcd ? bcd_previous(v) : v - 1; };
    // A stored 0 is shown as 1 when the range starts at 0 and the caller does not count from 0.
    const bool one_higher = minimum == 0 && !zero_based;
    // Range and value move up together and ENTER takes the step back: a stored 3 in 0 to 9 shows
    // as 4 in 1 to 10 and returns 3. In BCD a maximum of 0x99 becomes 0x100, which is why three
    // digits can be shown.
    if (one_higher) {
        minimum = next(minimum);
        maximum = next(maximum);
        value = next(value);
    }
    const int h = cheat_line_height;
    int hint_y = y;
    if (prompt != nullptr && prompt[0] != '\0') {
        cheat_draw_text(0, 0, y, "%s", prompt);
        hint_y = y + h + 2;
    }
    cheat_draw_text(0, 0, hint_y, "(Arrow Keys Change Value)");
    const int value_y = hint_y + 2 * h;
    int result = 0;
    bool done = false;
    while (!done) {
        char text[84];
        // BCD values ignore the caller's format. Otherwise format must take one int, or two when
        // value_twice is set, as for showing the same number in two notations.
        if (bcd)
            std::snprintf(text, sizeof text, value >= 256 ? "%03X" : "%02X", unsigned(value));
        else if (value_twice)
            std::snprintf(text, sizeof text, format, value, value);
        else
            std::snprintf(text, sizeof text, format, value);
        cheat_line_erase(value_y, 1);
        cheat_draw_text(0, 0, value_y, "%s", text);
        const int key = cheat_wait_key();
        switch (key) {
        case KEY_ESC:
        case KEY_TAB:
            cheat_wait_release(key);
            result = CHEAT_VALUE_CANCELLED;
            done = true;
            break;
        case KEY_ENTER:
            cheat_wait_release(key);
            result = one_higher ? previous(value) : value;
            done = true;
            break;
        case KEY_F1:
            // F1 returns at once, without the chosen value and without waiting for the release.
            // This code and the cancel code are negative numbers, so a range must not include
            // them.
            result = CHEAT_VALUE_F1;
            done = true;
            break;
        case KEY_UP:
        case KEY_RIGHT:
            if (value < maximum)
                value = next(value);
            else if (wrap)
                value = minimum;
            break;
        case KEY_DOWN:
        case KEY_LEFT:
            if (value > minimum)
                value = previous(value);
            else if (wrap)
                value = maximum;
            break;
        case KEY_HOME: value = minimum; break;
        case KEY_END: value = maximum; break;
        default: cheat_wait_release(key); break;
        }
    }
    if (clear) cheat_screen_clear();
    return result;
}

const char *cheat_address_format(int cpu, int label) {
    static char format[32];
    // The bits are rounded up to whole hexadecimal digits: 16 bits give 4 and "%04X", 21 bits give
    // 6 and "%06X".
    const int digits = (cpu_n_address_bits(cpu) + 3) / 4;
    char digits_format[8];
    if (digits >= 4 && digits <= 8)
        std::snprintf(digits_format, sizeof digits_format, "%%0%dX", digits);
    else
        std::snprintf(digits_format, sizeof digits_format, "%%X");
    // The padding fills the conversion to 8 characters, 4 blanks before "%04X" and 6 before "%X",
    // so the labelled format has the same length for every CPU.
    if (label)
        std::snprintf(format, sizeof format, "Addr:  %*s%s", 8 - int(std::strlen(digits_format)), "",
                      digits_format);
    else
        std::snprintf(format, sizeof format, "%s", digits_format);
    return format;
}

bool cheat_is_bcd(int value) {
    // The first test bounds the high digit and the second the low one: 0x99 passes, 0x9A fails the
    // first and 0x4C the second.
    return value < 0x9a && (value & 0x0f) < 10;
}

// The settings are saved before the body zeroes them. Guards may nest: an inner one saves and
// restores 0, and the outermost brings the user's settings back.
CheatFrameskipOff::CheatFrameskipOff() : frameskip_(frameskip), autoframeskip_(autoframeskip) {
    frameskip = 0;
    autoframeskip = 0;
}
CheatFrameskipOff::~CheatFrameskipOff() {
    // Whatever was assigned to the two settings while the guard lived is overwritten here.
    frameskip = frameskip_;
    autoframeskip = autoframeskip_;
}
