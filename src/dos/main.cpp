// Program entry: banner, early switches, the graphics and audio libraries, the front-end commands, the
// choice of the game and its options, the input recordings, and the run.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos/audio.h"
#include "dos/frontend.h"
#include "dos/host/allegro_start.h"
#include "dos/options.h"
#include "dos/startup.h"
#include "driver.h"
#include "errorlog.h"
#include "machine.h"
#include "osdepend.h"

namespace {

void close_run_files() {
    if (game_options.errorlog != nullptr) {
        std::fclose(game_options.errorlog);
        game_options.errorlog = nullptr;
        error_log = nullptr;
    }
    if (game_options.playback != nullptr) osd_fclose(game_options.playback);
    if (game_options.record != nullptr) osd_fclose(game_options.record);
    game_options.playback = game_options.record = nullptr;
}

} // namespace

int main(int argc, char **argv) {
    std::printf("QNZARV Build 9\n");
    const char *playback_name = take_early_switches(argc, argv);

    // Without a display the library's stub driver still serves the configuration file and the listings.
    if (start_allegro() == ALLEGRO_NOT_STARTED) {
        std::printf("Unable to start the graphics library\n");
        std::exit(1);
    }
    install_fatal_signal_handlers();
    select_config_file("zarv.cfg");
    if (init_audio_library() != 0) {
        std::printf("Unable to initialize SEAL\n");
        std::exit(1);
    }

    int frontend = run_frontend_commands(argc, argv);
    if (frontend != FRONTEND_CONTINUE) std::exit(frontend);

    // The playback file is opened before the other options are read, so its directory is read alone.
    read_input_log_directory();
    if (!recording_names_usable(argc, argv)) std::exit(1);
    int game = -1;
    std::string recorded_game;
    if (playback_name != nullptr) {
        game_options.playback = osd_fopen(playback_name, nullptr, OSD_FILE_INPUT_LOG, 0);
        if (game_options.playback == nullptr) {
            std::printf("Unable to play back \"%s\"\n", playback_name);
            std::exit(1);
        }
        game = game_from_recording_header(game_options.playback, &recorded_game);
    }
    if (game < 0 && playback_name != nullptr && game_word(argc, argv) == nullptr)
        game = game_of_recording(argc, argv, playback_name, recorded_game);
    else if (game < 0)
        game = choose_game(argc, argv);
    if (game < 0) std::exit(1);

    read_options(argc, argv, game);
    if (sound_options.soundcard == 0) {
        active_machine->sample_rate = 0;
        game_options.samplerate = 0;
    }
    if (!open_recording(argc, argv, game_list[game]->name)) {
        close_run_files();
        std::exit(1);
    }

    defer_interrupt_to_frame_end(true);
    int result = emulate_game(game);
    close_run_files();
    defer_interrupt_to_frame_end(false);
    end_if_interrupted();
    std::exit(result);
}
