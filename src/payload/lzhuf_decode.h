// The LZHUF decoder. It produces exactly the bytes of the published 1988
// decoder for every stream and declared length, including streams that end
// early (the rest decodes from zero bits) and a last match that reaches past
// the declared length (it is written in full).
//
// Use:
//   1. The caller owns a DecoderState (about 30 KB). Nothing is global, so two
//      decoders can run side by side; nothing carries over between calls.
//   2. Call Decode once per stream with the stream's bytes, its declared
//      length and a sink. Decode builds a fresh tree and ring, then hands the
//      output to the sink in pieces of 4095 bytes followed by one closing
//      piece of 0 to 4094 bytes (the closing call also comes for length 0).
//   3. Decode has no failure result: bytes past the end of the stream read as
//      zero and are never taken from memory, so any input is safe.
//
// How it is fast while the tree stays exactly the published one: the top
// TABLE_BITS levels of the tree are mirrored in one row per value of the
// next TABLE_BITS bits, which holds the node those bits pass at each level
// and the node they lead to. A symbol is found with one lookup, and its
// count is carried up through those levels without chasing parent links.
// Only a swap that changes the shape within the top levels redraws the rows
// below the two nodes. Output goes straight into a window that also serves
// as the ring of recent bytes.
#pragma once

#include <cstdint>

#include "payload/lzhuf.h"
#include "payload/lzhuf_tree.h"

namespace lzhuf {

inline constexpr uint32_t OUTPUT_BLOCK = 4095;
inline constexpr int TABLE_BITS = 7;

struct DecoderState {
  HuffTree tree;
  // Depth of every node down to depth TABLE_BITS (the root is 0); 0xFF for
  // the nodes below, and for the scratch counters.
  uint8_t depth[T + 1 + 2 * SCRATCH_COUNTERS];
  // For every node down to depth TABLE_BITS: the code bits that lead to it.
  uint16_t code[T];
  // For every value p of the next TABLE_BITS code bits: the node that p
  // passes at each depth 1 to TABLE_BITS (below a leaf, that depth's
  // scratch counter), as the offset in bytes of its count in tree.freq (in
  // the small build: its index), then the node p leads to (a leaf, or the
  // node at depth TABLE_BITS) in the low 10 bits with its depth above them.
  alignas(16) uint16_t rows[1 << TABLE_BITS][TABLE_BITS + 1];
  PositionTables tables;
  // The last N bytes produced, then the output not yet handed to the sink:
  // up to 4 pieces, a longest match past them and room for copying in words.
  uint8_t window[N + 4 * OUTPUT_BLOCK + F + 16];
};

// Receives decoded bytes; count may be 0 for the closing piece.
using Sink = void (*)(void* context, const uint8_t* data, uint32_t count);

struct DecodeResult {
  // Bytes produced: declaredLength, or up to 59 more when the last match
  // reaches past it (it is written in full).
  uint64_t produced;
  // Code bits the symbols took; more than 8 * streamLength when the stream
  // ran out and zero bits stood in for the rest.
  uint64_t bitsUsed;
};

// Decodes the stream into the sink.
DecodeResult Decode(DecoderState& state, const uint8_t* stream, uint32_t streamLength,
                    uint32_t declaredLength, Sink sink, void* context);

}  // namespace lzhuf
