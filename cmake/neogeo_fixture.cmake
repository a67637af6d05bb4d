# The test BIOS and test cartridge: assembled from tests/fixtures/neogeo at build time into
# <build>/fixtures/neogeo/roms/neogeo (the parent set every game searches), with the neogeo.drv sections
# that describe them (their CRCs filled in from the files as built) in <build>/fixtures/neogeo.
find_program(NEOGEO_M68K_AS m68k-linux-gnu-as REQUIRED)
find_program(NEOGEO_M68K_LD m68k-linux-gnu-ld REQUIRED)
find_program(NEOGEO_M68K_OBJCOPY m68k-linux-gnu-objcopy REQUIRED)
find_program(NEOGEO_Z80ASM z80asm REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(NEOGEO_FIXTURE_SRC ${CMAKE_SOURCE_DIR}/tests/fixtures/neogeo)
set(NEOGEO_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures/neogeo)
set(NEOGEO_FIXTURE_ROMS ${NEOGEO_FIXTURE_DIR}/roms/neogeo)
file(MAKE_DIRECTORY ${NEOGEO_FIXTURE_ROMS})

# One 68000 binary: source, load address, output file, extra assembler arguments, byte order. Program and
# BIOS ROMs hold their words low byte first, as the ROM list loads them without an exchange.
function(neogeo_m68k_binary source address output swap)
  get_filename_component(stem ${output} NAME_WE)
  set(obj ${NEOGEO_FIXTURE_DIR}/${stem}.o)
  set(elf ${NEOGEO_FIXTURE_DIR}/${stem}.elf)
  if(swap)
    set(order --reverse-bytes=2)
  else()
    set(order)
  endif()
  add_custom_command(
    OUTPUT ${NEOGEO_FIXTURE_ROMS}/${output}
    COMMAND ${NEOGEO_M68K_AS} -mcpu=68000 --register-prefix-optional -I ${NEOGEO_FIXTURE_SRC} ${ARGN}
            -o ${obj} ${NEOGEO_FIXTURE_SRC}/${source}
    COMMAND ${NEOGEO_M68K_LD} -Ttext=${address} -o ${elf} ${obj}
    COMMAND ${NEOGEO_M68K_OBJCOPY} -O binary ${order} ${elf} ${NEOGEO_FIXTURE_ROMS}/${output}
    DEPENDS ${NEOGEO_FIXTURE_SRC}/${source} ${NEOGEO_FIXTURE_SRC}/layout.inc
    VERBATIM)
endfunction()

neogeo_m68k_binary(bios.s 0xc00000 zarvbios.bin TRUE)
neogeo_m68k_binary(cart.s 0 zarvp1.bin TRUE)
neogeo_m68k_binary(gfx.s 0 zarvs1.bin FALSE --defsym FILE=1)
neogeo_m68k_binary(gfx.s 0 zarvc1.bin FALSE --defsym FILE=2)
neogeo_m68k_binary(gfx.s 0 zarvc2.bin FALSE --defsym FILE=3)

# The sound program twice: waiting in HALT, and never waiting.
foreach(variant "zarvm1;0" "zarvm1b;1")
  list(GET variant 0 stem)
  list(GET variant 1 busy)
  file(WRITE ${NEOGEO_FIXTURE_DIR}/${stem}_mode.asm "BUSY: equ ${busy}\n")
  add_custom_command(
    OUTPUT ${NEOGEO_FIXTURE_ROMS}/${stem}.bin
    COMMAND ${NEOGEO_Z80ASM} -o ${NEOGEO_FIXTURE_ROMS}/${stem}.bin ${NEOGEO_FIXTURE_DIR}/${stem}_mode.asm
            ${NEOGEO_FIXTURE_SRC}/sound.asm
    DEPENDS ${NEOGEO_FIXTURE_SRC}/sound.asm
    VERBATIM)
endforeach()

# The sample ROMs: sounds made by a script, encoded by our own ADPCM encoder (zarvv1 ADPCM-A, zarvv2
# ADPCM-B).
foreach(variant "zarvv1;a" "zarvv2;b")
  list(GET variant 0 stem)
  list(GET variant 1 kind)
  add_custom_command(
    OUTPUT ${NEOGEO_FIXTURE_ROMS}/${stem}.bin
    COMMAND ${Python3_EXECUTABLE} ${NEOGEO_FIXTURE_SRC}/make_samples.py ${kind} ${NEOGEO_FIXTURE_DIR}/${stem}.raw
    COMMAND $<TARGET_FILE:adpcm_encode> ${kind} ${NEOGEO_FIXTURE_DIR}/${stem}.raw ${NEOGEO_FIXTURE_ROMS}/${stem}.bin
            --pad 256
    DEPENDS ${NEOGEO_FIXTURE_SRC}/make_samples.py adpcm_encode
    VERBATIM)
endforeach()

set(NEOGEO_FIXTURE_FILES zarvp1.bin zarvs1.bin zarvc1.bin zarvc2.bin zarvbios.bin zarvm1.bin zarvm1b.bin
                         zarvv1.bin zarvv2.bin)
list(TRANSFORM NEOGEO_FIXTURE_FILES PREPEND ${NEOGEO_FIXTURE_ROMS}/)
add_custom_command(
  OUTPUT ${NEOGEO_FIXTURE_DIR}/neogeo.drv
  COMMAND ${Python3_EXECUTABLE} ${NEOGEO_FIXTURE_SRC}/fill_crcs.py ${NEOGEO_FIXTURE_SRC}/neogeo.drv.in
          ${NEOGEO_FIXTURE_DIR}/neogeo.drv ${NEOGEO_FIXTURE_ROMS}
  DEPENDS ${NEOGEO_FIXTURE_FILES} ${NEOGEO_FIXTURE_SRC}/neogeo.drv.in ${NEOGEO_FIXTURE_SRC}/fill_crcs.py
  VERBATIM)

# The demo's own data files, which a run finds in the directory it starts in: the cheat database, the
# cheat help, the game history and the game information.
set(NEOGEO_FIXTURE_DATA CHEAT.DAT CHEAT.HLP history.dat zarvinfo.dat)
list(TRANSFORM NEOGEO_FIXTURE_DATA PREPEND ${NEOGEO_FIXTURE_DIR}/ OUTPUT_VARIABLE NEOGEO_FIXTURE_DATA_FILES)
foreach(name ${NEOGEO_FIXTURE_DATA})
  add_custom_command(
    OUTPUT ${NEOGEO_FIXTURE_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${NEOGEO_FIXTURE_SRC}/${name} ${NEOGEO_FIXTURE_DIR}/${name}
    DEPENDS ${NEOGEO_FIXTURE_SRC}/${name}
    VERBATIM)
endforeach()

add_custom_target(neogeo_fixture ALL DEPENDS ${NEOGEO_FIXTURE_DIR}/neogeo.drv ${NEOGEO_FIXTURE_DATA_FILES})
foreach(target drivers_neogeo_fixture_test drivers_neogeo_video_test zarv_neogeo_bench sound_demo_sound_test
               dos_input_test dos_audio_test drivers_neogeo_state_test ui_setup_window_test
               drivers_neogeo_altloader_test ui_cheatmenu_test ui_cheatfile_test ui_cheatsearch_test
               ui_cheat_window_test drivers_neogeo_state_window_test quickstate_fuzz)
  if(TARGET ${target})
    add_dependencies(${target} neogeo_fixture)
    target_compile_definitions(${target} PRIVATE NEOGEO_FIXTURE_DIR="${NEOGEO_FIXTURE_DIR}")
  endif()
endforeach()
