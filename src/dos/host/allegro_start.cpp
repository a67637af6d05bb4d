// Starts the graphics library, falling back to its stub system driver when no display can be opened.
#include "dos/host/allegro_start.h"

#include <allegro.h>

#include <cerrno>
#include <cstdlib>

AllegroStart start_allegro() {
    // Started once per process; the library's own exit hook shuts it down.
    static AllegroStart state = [] {
        if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) == 0) return ALLEGRO_STARTED;
        if (install_allegro(SYSTEM_NONE, &errno, atexit) == 0) return ALLEGRO_STARTED_STUB;
        return ALLEGRO_NOT_STARTED;
    }();
    return state;
}
