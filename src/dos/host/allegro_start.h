// Starting the graphics library where there may be no display: its own system driver when one can be
// used, else its stub driver, so that the configuration file, the options and the listings still work.
#pragma once

enum AllegroStart : int {
    ALLEGRO_STARTED = 0,      // a system driver of the platform is running
    ALLEGRO_STARTED_STUB = 1, // only the stub driver: no display, keyboard or timers
    ALLEGRO_NOT_STARTED = -1,
};

AllegroStart start_allegro();

// True once the connection to the X display has broken (the X server went away): the run is to end as
// if its window had been closed.
bool allegro_display_lost();
