#include "payload/lzhuf_tree.h"

namespace lzhuf {

void HuffTree::Start() {
  for (int i = 0; i < N_CHAR; ++i) {
    freq[i] = 1;
    son[i] = static_cast<int16_t>(i + T);
    prnt[i + T] = static_cast<int16_t>(i);
  }
  for (int i = 0, j = N_CHAR; j <= R; i += 2, ++j) {
    freq[j] = static_cast<uint16_t>(freq[i] + freq[i + 1]);
    son[j] = static_cast<int16_t>(i);
    prnt[i] = prnt[i + 1] = static_cast<int16_t>(j);
  }
  freq[T] = 0xFFFF;
  for (int m = 0; m < SCRATCH_COUNTERS; ++m) {
    freq[ScratchCounter(m)] = 0;
    freq[ScratchCounter(m) + 1] = 0xFFFF;
  }
  prnt[R] = 0;
}

// Halves every leaf frequency and rebuilds the inner nodes in sibling order.
//
// The published rebuild pairs nodes 0 and 1, 2 and 3, ... and inserts each
// new inner node after every node of no greater frequency, shifting the rest
// up. The leaves stay in order and the inner nodes come out in order of
// frequency, so the result is the merge of the two sequences, a leaf first
// where frequencies tie, and inner node m has its children at 2 m and 2 m + 1:
// built here in one pass instead of by shifting.
void HuffTree::Reconst() {
  uint16_t leafFreq[N_CHAR];
  int16_t leafSon[N_CHAR];
  int leaves = 0;
  for (int i = 0; i < T && leaves < N_CHAR; ++i) {
    if (son[i] >= T) {
      leafFreq[leaves] = static_cast<uint16_t>((freq[i] + 1) / 2);
      leafSon[leaves] = son[i];
      ++leaves;
    }
  }
  uint16_t innerFreq[N_CHAR - 1];
  int made = 0;    // inner nodes whose children are placed
  int placed = 0;  // inner nodes placed
  int leaf = 0;
  for (int at = 0; at < T; ++at) {
    while (made < N_CHAR - 1 && 2 * made + 1 < at) {
      innerFreq[made] = static_cast<uint16_t>(freq[2 * made] + freq[2 * made + 1]);
      ++made;
    }
    if (leaf < N_CHAR && (placed == made || leafFreq[leaf] <= innerFreq[placed])) {
      freq[at] = leafFreq[leaf];
      son[at] = leafSon[leaf];
      ++leaf;
    } else {
      freq[at] = innerFreq[placed];
      son[at] = static_cast<int16_t>(2 * placed);
      ++placed;
    }
  }
  for (int i = 0; i < T; ++i) {
    int k = son[i];
    prnt[k] = static_cast<int16_t>(i);
    if (k < T) prnt[k + 1] = static_cast<int16_t>(i);
  }
}

void HuffTree::Update(int symbol) {
  if (freq[R] == MAX_FREQ) Reconst();
  int c = prnt[symbol + T];
  do {
    unsigned k = ++freq[c];
    if (k > freq[c + 1]) {
      int l = c + 1;
      while (k > freq[l + 1]) ++l;
      freq[c] = freq[l];
      freq[l] = static_cast<uint16_t>(k);

      int i = son[c];
      prnt[i] = static_cast<int16_t>(l);
      if (i < T) prnt[i + 1] = static_cast<int16_t>(l);

      int j = son[l];
      son[l] = static_cast<int16_t>(i);
      prnt[j] = static_cast<int16_t>(c);
      if (j < T) prnt[j + 1] = static_cast<int16_t>(c);
      son[c] = static_cast<int16_t>(j);

      c = l;
    }
    c = prnt[c];
  } while (c != 0);
}

}  // namespace lzhuf
