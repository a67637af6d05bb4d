// Starts the graphics library, falling back to its stub system driver when no display can be opened, and
// notes the loss of the X display instead of letting it end the process.
#include "dos/host/allegro_start.h"

#include <allegro.h>
#include <xalleg.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

std::atomic<bool> display_lost{false};

// The library's X driver sets no handler for a broken connection, so Xlib's own ends the process with
// exit, from whichever thread saw the error, most often the library's input thread: the exit hooks then
// tear down the library and the audio mixer while the emulation still runs on them. These two return
// instead, which leaves the connection dead (Xlib calls on it do nothing more), and the run ends in order
// at the end of its frame, as for the window's close button.
int say_display_lost(Display *) {
    if (!display_lost.exchange(true))
        std::fprintf(stderr, "The connection to the X display was lost: the run ends as if its window "
                             "were closed\n");
    return 0;
}

void note_display_lost(Display *display, void *) {
    display_lost.store(true);
    // Xlib took the display's lock for the exit it expected; the other threads waiting on it must get
    // their (now empty) calls back.
    XUnlockDisplay(display);
}

// The library puts handlers of its own on these signals, which shut the library down inside the handler.
// A termination or a crash that comes while a frame is being put into the window finds the screen's lock
// held by the very thread it interrupted: the shutdown then waits on that lock for ever, or aborts. The
// handlers the process had are put back: the program sets its own right after the start, and a process that
// has none ends by the signal's default action.
constexpr int LIBRARY_SIGNALS[] = {SIGINT, SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGTERM};

int install_keeping_signal_handlers(int system_id) {
    struct sigaction saved[std::size(LIBRARY_SIGNALS)];
    for (size_t i = 0; i < std::size(LIBRARY_SIGNALS); i++)
        sigaction(LIBRARY_SIGNALS[i], nullptr, &saved[i]);
    const int result = install_allegro(system_id, &errno, atexit);
    for (size_t i = 0; i < std::size(LIBRARY_SIGNALS); i++)
        sigaction(LIBRARY_SIGNALS[i], &saved[i], nullptr);
    return result;
}

} // namespace

AllegroStart start_allegro() {
    // Started once per process; the library's own exit hook shuts it down.
    static AllegroStart state = [] {
        if (install_keeping_signal_handlers(SYSTEM_AUTODETECT) == 0) {
            if (system_driver != nullptr && system_driver->id == SYSTEM_XWINDOWS &&
                _xwin.display != nullptr) {
                XSetIOErrorHandler(say_display_lost);
                XSetIOErrorExitHandler(_xwin.display, note_display_lost, nullptr);
            }
            return ALLEGRO_STARTED;
        }
        if (install_keeping_signal_handlers(SYSTEM_NONE) == 0) return ALLEGRO_STARTED_STUB;
        return ALLEGRO_NOT_STARTED;
    }();
    return state;
}

bool allegro_display_lost() {
    return display_lost.load();
}
