# The program's end-to-end tests run the test cartridge, so they need the assembled fixture.
if(TARGET dos_program_test)
  add_dependencies(dos_program_test neogeo_fixture)
  target_compile_definitions(dos_program_test PRIVATE NEOGEO_FIXTURE_DIR="${CMAKE_BINARY_DIR}/fixtures/neogeo")
endif()
