# adpcm_encode: our own ADPCM-A/ADPCM-B encoder, a build-time tool for sample data (the demo cartridge's
# samples) and the encoder the sound tests share through tests/fixtures/adpcm_encoder.h.
add_executable(adpcm_encode ${CMAKE_SOURCE_DIR}/tests/fixtures/adpcm_encode.cpp)
if(TARGET sound_adpcm_test)
  add_dependencies(sound_adpcm_test adpcm_encode)
endif()
