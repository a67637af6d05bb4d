// Runs the self-made test cartridge (tests/fixtures/neogeo, assembled into the build tree) through the
// program's own life cycle with no display: its neogeo.drv section rewrites the "dummy" record, the ROM
// sets are found under the fixture's roms directory, and a frame hook ends the run. Shared by the
// fixture test and the benchmark.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../dos/forwarding_input_host.h"
#include "../returning_user.h"
#include "cpuintrf.h"
#include "dos/fileio.h"
#include "dos/host/audiokit.h"
#include "dos/options.h"
#include "driver.h"
#include "drivers/neodrv.h"
#include "drivers/neogeo.h"
#include "drivers/neogeo_video.h"
#include "inputcodes.h"
#include "machine.h"
#include "osdepend.h"

// What the cartridge and the sound program left for the test, taken at the last frame (the regions are
// freed when the run ends).
struct FixtureResult {
    int status = -1;               // emulate_game's result
    int frames = 0;                // frames run
    std::vector<uint32_t> main_pc; // where the 68000 stood at the end of each frame
    int cycles_per_frame[2] = {};  // the 68000's and the Z80's, as the running machine times them
    std::vector<uint8_t> work_ram, sound_ram;
    std::vector<uint16_t> vram, palette; // the video RAM and the current palette bank
    // The screen bitmap as its pens show, 3 bytes a pixel, when a display was open.
    int screen_width = 0, screen_height = 0;
    std::vector<uint8_t> screen_rgb;
    uint16_t word(uint32_t address) const { // a 68000 word of the work RAM
        uint16_t w;
        std::memcpy(&w, work_ram.data() + (address - 0x100000), 2);
        return w;
    }
    uint32_t longword(uint32_t address) const { return uint32_t(word(address)) << 16 | word(address + 2); }
    uint8_t byte(uint32_t address) const { return work_ram[(address - 0x100000) ^ 1]; }
};

class FixtureRunner {
  public:
    // hi_dir: where the run keeps its .hi file and its input settings, so that test programs running
    // side by side never share a settings file.
    explicit FixtureRunner(const std::string &hi_dir) {
        dummy_ = find_driver_index("dummy");
        saved_ = *game_list[dummy_];
        directory_options.hi = hi_dir;
        saved_cfg_dir_ = directory_options.cfg;
        directory_options.cfg = hi_dir;
        init_search_paths(NEOGEO_FIXTURE_DIR "/roms", "");
        game_options.samplerate = 44100; // the sound CPU runs only when there is sound
        game_options.samplebits = 16;
        // Sound plays on the silent device, which keeps time without a sound card.
        soundcard_ = sound_options.soundcard;
        sound_options.soundcard = audiokit_silent_device();
    }
    ~FixtureRunner() {
        *game_list[dummy_] = saved_;
        sound_options.soundcard = soundcard_;
        directory_options.cfg = saved_cfg_dir_;
    }

    // Called at every frame update, once the frame's sound is made: a test's own look at the machine.
    static inline void (*each_frame)() = nullptr;
    // Whether the run passes the start-up screens with a key of its own; a test that looks at them passes
    // them with its own input host.
    static inline bool answer_start_up = true;

    // Runs the named section for `frames` frames, on the machine record it names or on `machine`.
    FixtureResult run(const char *name, int frames, MachineSpec *machine = nullptr) {
        static FixtureResult *result;
        static int left;
        FixtureResult out;
        result = &out;
        left = frames;
        int index = dummy_;
        name_ = name;
        if (load_driver_description_from(NEOGEO_FIXTURE_DIR "/neogeo.drv", name_.c_str(), &index) < 0)
            return out;
        if (machine != nullptr) game_list[index]->machine = machine;
        // A returning user's run: no first-run notice; the game information that every run shows is passed
        // with a key (it passes by itself when the run finds no keyboard).
        write_returning_user_settings(game_list[index]->name);
        std::optional<StartUpKey> key;
        if (answer_start_up) key.emplace(input_host());
        answering_ = key ? &*key : nullptr;
        frame_quit_hook = [] {
            if (answering_ != nullptr) answering_->done();
            answering_ = nullptr;
            result->frames++;
            if (each_frame != nullptr) each_frame();
            cpu_set_active(0);
            result->main_pc.push_back(cpu_get_pc());
            result->cycles_per_frame[0] = cpu_cycles_per_frame();
            cpu_set_active(1);
            result->cycles_per_frame[1] = cpu_cycles_per_frame();
            cpu_set_active(-1);
            if (--left > 0) return 0;
            result->work_ram.assign(neogeo_work_ram, neogeo_work_ram + NEOGEO_WORK_RAM_SIZE);
            uint8_t *sound = active_machine->memory_region[NEOGEO_REGION_AUDIOCPU];
            result->sound_ram.assign(sound + 0xf800, sound + 0x10000);
            if (neogeo_vram != nullptr) {
                result->vram.assign(neogeo_vram, neogeo_vram + NEOGEO_VRAM_WORDS);
                result->palette.assign(neogeo_palette_current, neogeo_palette_current + 4096);
            }
            if (const EmuBitmap *screen = active_machine->screen_bitmap) {
                result->screen_width = screen->width;
                result->screen_height = screen->height;
                result->screen_rgb.resize(size_t(screen->width) * screen->height * 3);
                uint8_t *out = result->screen_rgb.data();
                for (int y = 0; y < screen->height; y++)
                    for (int x = 0; x < screen->width; x++, out += 3) {
                        const int pen = screen->depth == 16
                                            ? reinterpret_cast<const uint16_t *>(screen->line[y])[x]
                                            : screen->line[y][x];
                        osd_get_pen_rgb(pen, &out[0], &out[1], &out[2]);
                    }
            }
            return 1;
        };
        out.status = emulate_game(index);
        answering_ = nullptr;
        frame_quit_hook = nullptr;
        *game_list[dummy_] = saved_;
        return out;
    }

  private:
    // Holds ENTER on the keypad from the run's start to its first frame: a new key for the game
    // information's wait, which takes only the highest key held, and this is the highest code; no game row
    // uses it. The test's own host (or the library's) answers everything else.
    class StartUpKey final : public ForwardingInputHost {
      public:
        explicit StartUpKey(InputHost &keys) : ForwardingInputHost(keys) {
            osd_key_pressed_once(KEY_ENTER_PAD); // not held yet: it counts as new once it is
            held_ = true;
            set_input_host(this);
        }
        ~StartUpKey() override { set_input_host(&target_); }
        void done() { held_ = false; }
        bool key_held(int scan) override { return (held_ && scan == KEY_ENTER_PAD) || target_.key_held(scan); }

      private:
        bool held_ = false;
    };
    static inline StartUpKey *answering_ = nullptr;

    int dummy_;
    int soundcard_;
    std::string saved_cfg_dir_;
    GameEntry saved_;
    std::string name_;
};
