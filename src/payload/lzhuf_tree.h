// The adaptive Huffman tree of LZHUF, the same for the decoder and the
// encoder: symbols are leaves, frequencies stay in sibling order, and every
// coded symbol increments its path to the root. When the root's frequency
// reaches MAX_FREQ all frequencies are halved and the tree is rebuilt.
#pragma once

#include <cstdint>

#include "payload/lzhuf.h"

namespace lzhuf {

// Counters after the sentinel that a user of the tree may count into
// freely: entry T + 1 + 2 m for m < SCRATCH_COUNTERS, each followed by
// another 0xFFFF, so that a count of less than 0xFFFF there never passes its
// neighbour. Start() sets them to 0.
inline constexpr int SCRATCH_COUNTERS = 16;
inline constexpr int ScratchCounter(int m) { return T + 1 + 2 * m; }

struct HuffTree {
  uint16_t freq[T + 1 + 2 * SCRATCH_COUNTERS];  // node frequencies; freq[T] is a 0xFFFF sentinel
  int16_t prnt[T + N_CHAR];  // parents; prnt[T + s] is the leaf of symbol s
  int16_t son[T];         // first child of an inner node, T + symbol for a leaf

  // The initial tree: every symbol with frequency 1, inner nodes paired in order.
  void Start();
  // Counts one more occurrence of symbol and restores the sibling order.
  void Update(int symbol);
  // Halves every count and rebuilds the tree: what Update does first when
  // the root's count has reached MAX_FREQ.
  void Reconst();
};

}  // namespace lzhuf
