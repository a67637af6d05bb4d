// Raw DEFLATE decoding into a buffer of known size: stored, fixed and dynamic Huffman blocks.
#pragma once

#include <cstdint>
#include <cstdio>

int inflate_from_file(FILE* file, unsigned int compressed_length, uint8_t* out, unsigned int out_length);
int inflate_from_memory(const uint8_t* in, unsigned int in_length, uint8_t* out, unsigned int out_length);
void free_fixed_decode_tables();
