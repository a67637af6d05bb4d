# The 68000's op-code table is computed at compile time; clang's default limit on constant-evaluation
# steps is too small for walking all 65536 words.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set_source_files_properties(${CMAKE_SOURCE_DIR}/src/cpu/m68000/m68ktable.cpp
                              PROPERTIES COMPILE_OPTIONS "-fconstexpr-steps=1000000000")
endif()
