// Text state files: the state of emulated components as named arrays of hexadecimal numbers, one section
// "[module.instance]" per component instance, written and read back through the file layer.
#pragma once

#include <cstdint>
#include <string>

struct OsdFile;

struct StateVariable {
    StateVariable *next;
    char *name;
    unsigned count;     // values stored
    unsigned allocated; // bytes of storage
    unsigned width;     // bytes per value: 1, 2 or 4 (0 until the first value is read)
    unsigned section;   // the section the variable was read in
    uint8_t *values;
};

struct StateFile {
    OsdFile *file;
    // The current section; an empty module means none.
    std::string module;
    int instance;
    bool has_section;
    unsigned section; // number of the current section among those read
    unsigned sections_read;
    int position; // where reading goes on in the file
    StateVariable *variables;
};

StateFile *state_create(const char *name);
StateFile *state_open(const char *name);
void state_close(StateFile *file);
void state_free_variables(StateFile *file);

void emit(StateFile *file, const char *format, ...) __attribute__((format(printf, 2, 3)));

void state_save_section(StateFile *file, const char *module, int instance);
void state_save_UINT8(StateFile *file, const char *module, int instance, const char *name,
                      const uint8_t *values, unsigned count);
void state_save_INT8(StateFile *file, const char *module, int instance, const char *name,
                     const int8_t *values, unsigned count);
void state_save_UINT16(StateFile *file, const char *module, int instance, const char *name,
                       const uint16_t *values, unsigned count);
void state_save_INT16(StateFile *file, const char *module, int instance, const char *name,
                      const int16_t *values, unsigned count);
void state_save_UINT32(StateFile *file, const char *module, int instance, const char *name,
                       const uint32_t *values, unsigned count);
void state_save_INT32(StateFile *file, const char *module, int instance, const char *name,
                      const int32_t *values, unsigned count);

void state_load_section(StateFile *file, const char *module, int instance);
void state_load_UINT8(StateFile *file, const char *module, int instance, const char *name, uint8_t *values,
                      unsigned count);
void state_load_INT8(StateFile *file, const char *module, int instance, const char *name, int8_t *values,
                     unsigned count);
void state_load_UINT16(StateFile *file, const char *module, int instance, const char *name, uint16_t *values,
                       unsigned count);
void state_load_INT16(StateFile *file, const char *module, int instance, const char *name, int16_t *values,
                      unsigned count);
void state_load_UINT32(StateFile *file, const char *module, int instance, const char *name, uint32_t *values,
                       unsigned count);
void state_load_INT32(StateFile *file, const char *module, int instance, const char *name, int32_t *values,
                      unsigned count);
