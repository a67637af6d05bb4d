# adpcm_encode: our own ADPCM-A/ADPCM-B encoder, a build-time tool for sample data (the demo cartridge's
# samples) and the encoder the sound tests share through tests/fixtures/adpcm_encoder.h.
add_executable(adpcm_encode ${CMAKE_SOURCE_DIR}/tests/fixtures/adpcm_encode.cpp)
