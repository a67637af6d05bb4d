// The graphics library's keyboard, joysticks and mouse as an InputHost, and the one table that maps the
// system's key codes (PC scan codes) to the library's key codes and back. Nothing else knows the library's
// codes.
#pragma once

class InputHost;

InputHost &allegro_input_host();

// The library's key code for scan code `scan` (1-115), 0 for a scan code without a key.
int scan_to_library_key(int scan);
// The scan code for a library key code, 0 for a key that has no scan code here.
int library_key_to_scan(int library_key);
