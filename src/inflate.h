// Raw DEFLATE decoding into a buffer of known size: stored, fixed and dynamic Huffman blocks.
#pragma once

#include <cstdint>
#include <cstdio>

int inflate_from_file(FILE *file, unsigned int compressed_length, uint8_t *out, unsigned int out_length);
// Decodes only the first out_length bytes of the stream: 0 when that many came out without error, whatever
// follows them; -1 when the stream fails or ends first. A reader that has room for less than a member
// claims to hold decodes no more than its room.
int inflate_prefix_from_file(FILE *file, unsigned int compressed_length, uint8_t *out,
                             unsigned int out_length);
int inflate_from_memory(const uint8_t *in, unsigned int in_length, uint8_t *out, unsigned int out_length);
void free_fixed_decode_tables();
