#include "payload/lzhuf_decode.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lzhuf {
namespace {

constexpr int K = TABLE_BITS;
// The depth recorded for every node below the mirrored levels.
constexpr uint8_t kDeep = 0xFF;

// Where speed is wanted the swap is inlined into the walks over the mirrored
// levels, the walks are unrolled and rare paths kept out of the loop; the
// small build (the stub) calls and loops there, and leaves the compiler to
// place the rest.
#if defined(__OPTIMIZE_SIZE__)
constexpr bool kSmallBuild = true;
#define QX_INLINE
#define QX_RARE
#define QX_UNLIKELY(condition) (condition)
#else
constexpr bool kSmallBuild = false;
#define QX_INLINE __attribute__((always_inline)) inline
#define QX_RARE __attribute__((noinline))
#define QX_UNLIKELY(condition) __builtin_expect(condition, 0)
#endif
#define QX_NOINLINE __attribute__((noinline))
static_assert(K <= 15 && T <= 0x400, "a table entry holds a node in 10 bits and a depth in 4");
static_assert(K < SCRATCH_COUNTERS, "one scratch counter per mirrored level");

// The code bits, most significant first, in a buffer as wide as a register:
// the next bit to take is its top bit. Bytes past the end read as zero.
#if UINTPTR_MAX > 0xFFFFFFFFu
using Word = uint64_t;
#else
using Word = uint32_t;
#endif
constexpr int kWordBits = static_cast<int>(sizeof(Word) * 8);

inline Word LoadBigEndian(const uint8_t* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if constexpr (sizeof(Word) == 8) {
    w = static_cast<Word>(__builtin_bswap64(w));
  } else {
    w = static_cast<Word>(__builtin_bswap32(static_cast<uint32_t>(w)));
  }
#endif
  return w;
}

// The last node of the run of nodes from c + 1 on whose count is f
// (freq[c + 1] is f; the sentinel freq[T] ends every run).
inline int RunEnd(const uint16_t* freq, int c, unsigned f) {
#if defined(__SSE2__)
  // Eight counts at a time. The sentinel freq[T] is 0xFFFF and counts stay
  // below it, so a run never reaches past it, and the reads beyond it stay
  // among the scratch counters.
  const __m128i run = _mm_set1_epi16(static_cast<short>(f));
  for (int l = c + 2;; l += 8) {
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(freq + l));
    unsigned other = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(next, run))) ^ 0xFFFFu;
    if (other != 0) return l - 1 + static_cast<int>(__builtin_ctz(other) >> 1);
  }
#else
  // Two counts at a time; the first of them is the low half of the word on
  // a little-endian machine.
  const uint32_t both = f * 0x10001u;
  for (int l = c + 1;; l += 2) {
    uint32_t pair;
    std::memcpy(&pair, freq + l + 1, 4);
    uint32_t other = pair ^ both;
    if (other != 0) {
      uint32_t first = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? other & 0xFFFF : other >> 16;
      return first != 0 ? l : l + 1;
    }
  }
#endif
}

struct BitReader {
  BitReader(const uint8_t* stream, uint32_t length)
      : in(stream),
        end(stream + length),
        wordsEnd(length >= sizeof(Word) ? reinterpret_cast<uintptr_t>(end - sizeof(Word)) + 1 : 0) {}

  const uint8_t* in;
  const uint8_t* const end;
  const uintptr_t wordsEnd;  // a whole word can be read from below here (0: nowhere)
  Word buf = 0;              // valid bits at the top, zeros below
  int count = 0;             // number of valid bits
  uint32_t zeros = 0;        // bytes read past the end of the stream

  // Tops the buffer up to at least kWordBits - 7 bits.
  void Refill() {
    if (reinterpret_cast<uintptr_t>(in) < wordsEnd) {
      // Whole bytes that fit go in; the bits of a byte that fits only in
      // part are added again, the same, by the next refill.
      buf |= LoadBigEndian(in) >> count;
      in += (kWordBits - 1 - count) >> 3;
      count |= kWordBits - 8;
      return;
    }
    RefillNearEnd();
  }
  QX_RARE void RefillNearEnd() {
    while (count <= kWordBits - 8) {
      Word b = 0;
      if (in < end) {
        b = *in++;
      } else {
        ++zeros;
      }
      buf |= b << (kWordBits - 8 - count);
      count += 8;
    }
  }
  unsigned Peek(int n) const { return static_cast<unsigned>(buf >> (kWordBits - n)); }
  void Skip(int n) {
    buf <<= n;
    count -= n;
  }
  unsigned Take(int n) {
    unsigned v = Peek(n);
    Skip(n);
    return v;
  }
};

// The tree of the published decoder plus the mirror of its top K levels:
// depth and code of every node, and for every K-bit prefix its row of the
// nodes it passes and the node it leads to.
class Tree {
  using Row = uint16_t[K + 1];

 public:
  explicit Tree(DecoderState& s) : s_(s) {}

  void Start() {
    s_.tree.Start();
    Mirror();
  }

  // The leaf that the next code bits lead to; depth receives its depth.
  int Find(BitReader& bits, unsigned prefix, int* depth) const {
    unsigned e = s_.rows[prefix][K];
    int node = static_cast<int>(e & 0x3FF);
    int d = static_cast<int>(e >> 10);
    bits.Skip(d);
    if constexpr (kWordBits == 64) {
      // No leaf lies deeper than 21. The sibling order makes the tree a
      // Huffman tree for its counts, where no node counts less than a deeper
      // one outside its subtree. So on the way up from a leaf each node
      // counts its child on the way plus that child's sibling, which counts
      // no less than the grandchild on the way: the counts grow at least as
      // the Fibonacci numbers, and the root's stays within 0x8000. A refill
      // leaves at least 57 bits: enough for a code and a position.
      int before = bits.count;
      for (int child = s_.tree.son[node]; child < T; child = s_.tree.son[node]) {
        node = child + static_cast<int>(bits.Take(1));
      }
      d += before - bits.count;
    } else {
      while (s_.tree.son[node] < T) {
        if (bits.count == 0) bits.Refill();
        node = s_.tree.son[node] + static_cast<int>(bits.Take(1));
        ++d;
      }
    }
    *depth = d;
    return node;
  }

  int Symbol(int leaf) const { return s_.tree.son[leaf] - T; }

  // Counts one more occurrence of the symbol at leaf, found at depth d with
  // the first K code bits in prefix: every node from the leaf to the root is
  // incremented, and a node whose count passes the next node's first trades
  // places with the last node of its old count, exactly as the published
  // update does.
  //
  // The root only ever grows, so it is counted first. Below the mirrored
  // levels the path goes by parent links (depths are kept only within the
  // mirrored levels, kDeep below them); within them its nodes come from a
  // row: the prefix's, or after a climb the row of the node reached.
  // Below a leaf the prefix's row holds a scratch counter per level, so a
  // leaf within the mirrored levels counts all K of them and the walk has
  // no entry that depends on the depth. A swap moves the counted node to a
  // new place: the count goes on from there, along that place's row when
  // it lies at the same depth, as it nearly always does, and through
  // CountFrom otherwise.
  void Update(int leaf, int d, unsigned prefix) {
    uint16_t* const freq = s_.tree.freq;
    bool rebuilt = freq[R] == MAX_FREQ;
    if (QX_UNLIKELY(rebuilt)) {
      // Halve the counts and rebuild first; the symbol's leaf has moved.
      int symbol = Symbol(leaf);
      s_.tree.Reconst();
      Mirror();
      leaf = s_.tree.prnt[symbol + T];
      d = s_.depth[leaf];
    }
    ++freq[R];
    if constexpr (kSmallBuild) {
      if (!rebuilt && d <= K) {
        int moved = Walk(s_.rows[prefix], K);
        if (moved < 0) return;
        leaf = s_.tree.prnt[moved];
        d = s_.depth[leaf];
      }
      CountFrom(leaf, d);
      return;
    }
    if (QX_UNLIKELY(rebuilt)) {
      CountFrom(leaf, d);
      return;
    }
    const uint16_t* row = s_.rows[prefix];
    int level = K;
    if (d > K) {
      int c = s_.tree.prnt[CountDeep(leaf)];
      d = s_.depth[c];
      if (d > K) c = Climb(c, &d);
      row = RowOf(c, d);
      level = d;
    }
    int moved = Walk(row, level);
    if (QX_UNLIKELY(moved >= 0)) {
      int c = s_.tree.prnt[moved];
      CountFrom(c, s_.depth[c]);
    }
  }

 private:
  // A node as a row holds it: where speed is wanted, its count's offset in
  // bytes (one instruction less per level); in the small build its index.
  static constexpr int kRowScale = kSmallBuild ? 1 : sizeof(uint16_t);
  static uint16_t Offset(int x) { return static_cast<uint16_t>(x * kRowScale); }
  uint16_t* CountAt(unsigned offset) const {
    return reinterpret_cast<uint16_t*>(reinterpret_cast<char*>(s_.tree.freq) + offset * (sizeof(uint16_t) / kRowScale));
  }

  // The first row that passes node x at depth d <= K.
  const uint16_t* RowOf(int x, int d) const { return s_.rows[size_t{s_.code[x]} << (K - d)]; }

  // Counts node c, which lies below the mirrored levels, and returns the
  // place that now holds it. A node down here passes its neighbour's count
  // too often for a guess (about three times in four for a leaf): it takes
  // the place of the last node of its count, its own when that is itself,
  // without a test, and the two trade subtrees as in Swap. Only an inner
  // node traded with a place in the mirror makes rows redrawn, a rare and
  // well-predicted test.
  QX_INLINE int CountDeep(int c) {
    uint16_t* const freq = s_.tree.freq;
    int16_t* const prnt = s_.tree.prnt;
    int16_t* const son = s_.tree.son;
    unsigned f = freq[c];
    int l = RunEnd(freq, c - 1, f);
    freq[l] = static_cast<uint16_t>(f + 1);  // freq[c] stays f unless l is c
    int i = son[c];
    int j = son[l];
    prnt[i] = prnt[i + (i < T)] = static_cast<int16_t>(l);
    prnt[j] = prnt[j + (j < T)] = static_cast<int16_t>(c);
    son[l] = static_cast<int16_t>(i);
    son[c] = static_cast<int16_t>(j);
    if (QX_UNLIKELY((i < T || j < T) & (s_.depth[l] != kDeep))) Redraw(c, l);
    return l;
  }

  // Counts node c, which lies below the mirrored levels, and its ancestors
  // by parent links while they lie there too; returns the first that lies
  // within them, not yet counted, and its depth in *d.
  QX_INLINE int Climb(int c, int* d) {
    uint16_t* const freq = s_.tree.freq;
    int depth;
    do {
      if constexpr (kSmallBuild) {
        uint16_t k = static_cast<uint16_t>(freq[c] + 1);
        freq[c] = k;
        if (k > freq[c + 1]) c = Swap(c, k);
      } else {
        c = CountDeep(c);
      }
      c = s_.tree.prnt[c];
      depth = s_.depth[c];
    } while (depth > K);
    *d = depth;
    return c;
  }

  // Counts node c at depth d and its ancestors below the root.
  QX_NOINLINE void CountFrom(int c, int d) {
    for (;;) {
      if (d > K) c = Climb(c, &d);
      int moved = Walk(RowOf(c, d), d);
      if (moved < 0) return;
      c = s_.tree.prnt[moved];
      d = s_.depth[c];
    }
  }

  // Counts the node at depth level of the row and its ancestors below the
  // root. Returns -1, or the node that a swap moved to another depth, whose
  // ancestors are then left to count. Where speed is wanted the walk is
  // unrolled, with an entry at every depth.
  QX_INLINE int Walk(const uint16_t* row, int level) {
    int moved = -1;
    if constexpr (kSmallBuild) {
      while (level > 0 && (moved = Step(row, level)) < 0) --level;
      return moved;
    }
    static_assert(K == 7, "one entry per mirrored level");
    switch (level) {
#define QX_STEP(L)                                           \
  case L:                                                    \
    if ((moved = Step(row, L)) >= 0 || L == 1) return moved; \
    [[fallthrough]];
      QX_STEP(7)
      QX_STEP(6)
      QX_STEP(5)
      QX_STEP(4)
      QX_STEP(3)
      QX_STEP(2)
      QX_STEP(1)
#undef QX_STEP
      default:
        break;
    }
    return moved;
  }

  // Counts the node at depth level of the row. When that passes the next
  // node's count, the node trades places with the last of its old count;
  // from a place at the same depth the path to the root goes on through
  // the new place's ancestors, which its row gives. Returns -1, or the new
  // place when it lies at another depth.
  QX_INLINE int Step(const uint16_t*& row, int level) {
    uint16_t* const freq = s_.tree.freq;
    uint16_t* f = CountAt(row[level - 1]);
    uint16_t k = static_cast<uint16_t>(*f + 1);
    *f = k;
    if (QX_UNLIKELY(k > f[1])) {
      int l = Swap(static_cast<int>(f - freq), k);
      if (s_.depth[l] != level) return l;
      row = RowOf(l, level);
    }
    return -1;
  }

  // Node c's count has just become k, more than the next node's: c trades
  // places with l, the last node whose count is k - 1, as the published
  // update does. Returns l, which now holds c's count and subtree.
  QX_INLINE int Swap(int c, unsigned k) {
    uint16_t* const freq = s_.tree.freq;
    int16_t* const prnt = s_.tree.prnt;
    int16_t* const son = s_.tree.son;
    int l = RunEnd(freq, c, k - 1);
    freq[c] = static_cast<uint16_t>(k - 1);  // freq[l], the count of the run
    freq[l] = static_cast<uint16_t>(k);
    // The children move with their counts. A leaf's son is T + symbol, and
    // only its one entry prnt[T + symbol] is written (twice).
    int i = son[c];
    int j = son[l];
    prnt[i] = prnt[i + (i < T)] = static_cast<int16_t>(l);
    prnt[j] = prnt[j + (j < T)] = static_cast<int16_t>(c);
    son[l] = static_cast<int16_t>(i);
    son[c] = static_cast<int16_t>(j);
    // Two leaves trading symbols change nothing in the mirror, nor do two
    // places at the same depth below it.
    if ((i < T || j < T) && (kSmallBuild || s_.depth[c] != s_.depth[l] || s_.depth[c] < K)) Redraw(c, l);
    return l;
  }

  // After c and l traded subtrees: the two places keep their depths and
  // codes, but what hangs below them changed. The mirror is redrawn below
  // whichever lies in it. When the two lie at different depths, the subtree
  // that moved down may leave nodes below the mirror: the nodes that the
  // upper place's rows held are first taken for deep, and the drawing gives
  // the depth back to those that are still in it. The subtree that moved up
  // stays in the mirror whole and is drawn anew.
  QX_NOINLINE void Redraw(int c, int l) {
    int dc = s_.depth[c];
    int dl = s_.depth[l];
    if (dc != dl && (dc < K || dl < K)) {
      if (dc < dl) {
        MarkDeep(c, dc);
      } else {
        MarkDeep(l, dl);
      }
    }
    if (dc < K) Draw(c, dc);
    if (dl < K) Draw(l, dl);
  }

  // Takes every node that node x's rows hold below depth d for deep.
  void MarkDeep(int x, int d) {
    const Row* first = s_.rows + (unsigned{s_.code[x]} << (K - d));
    for (unsigned r = 0; r < 1u << (K - d); ++r) {
      for (int level = d + 1; level <= K; ++level) s_.depth[first[r][level - 1] / kRowScale] = kDeep;
      s_.depth[first[r][K] & 0x3FF] = kDeep;
    }
    s_.depth[x] = static_cast<uint8_t>(d);
  }

  // Records node x at depth d, and what lies below it down to depth K, in
  // the rows that pass it. Below a leaf the rows get each level's scratch
  // counter.
  void Draw(int x, int d) {
    if constexpr (kSmallBuild) {
      DrawColumns(x, d, s_.code[x]);
    } else {
      // The rows below one node share their columns down to its depth, so
      // each is written whole from a pattern that holds x's ancestors (the
      // root has none: its rows are all drawn anew).
      Row pattern;
      std::memcpy(pattern, RowOf(x, d), sizeof(Row));
      const unsigned c = s_.code[x];
      switch (d) {
        case 0:
          DrawRows<0>(x, c, pattern);
          break;
        case 1:
          DrawRows<1>(x, c, pattern);
          break;
        case 2:
          DrawRows<2>(x, c, pattern);
          break;
        case 3:
          DrawRows<3>(x, c, pattern);
          break;
        case 4:
          DrawRowsInline<4>(x, c, pattern);
          break;
        case 5:
          DrawRowsInline<5>(x, c, pattern);
          break;
        default:
          DrawRowsInline<6>(x, c, pattern);
          break;
      }
    }
  }

  // DrawRows for node x at depth D with code c, on a pattern that holds its
  // ancestors. Small subtrees (from depth 4 on) are drawn without calls.
  template <int D>
  QX_RARE void DrawRows(int x, unsigned c, Row& pattern) {
    DrawRowsInline<D>(x, c, pattern);
  }
  template <int D>
  QX_INLINE void DrawRowsInline(int x, unsigned c, Row& pattern) {
    static_assert(K == 7 && D < K);
    s_.code[x] = static_cast<uint16_t>(c);
    s_.depth[x] = static_cast<uint8_t>(D);
    if constexpr (D > 0) pattern[D - 1] = Offset(x);
    int child = s_.tree.son[x];
    if (child < T) {
      for (unsigned k = 0; k < 2; ++k) {
        if constexpr (D + 1 == K) {
          s_.code[child + k] = static_cast<uint16_t>((c << 1) | k);
          s_.depth[child + k] = static_cast<uint8_t>(K);
          pattern[K - 1] = Offset(child + static_cast<int>(k));
          pattern[K] = static_cast<uint16_t>((child + k) | K << 10);
          std::memcpy(s_.rows[(c << 1) | k], pattern, sizeof(Row));
        } else if constexpr (D + 1 >= 4) {
          DrawRowsInline<D + 1>(child + static_cast<int>(k), (c << 1) | k, pattern);
        } else {
          DrawRows<D + 1>(child + static_cast<int>(k), (c << 1) | k, pattern);
        }
      }
      return;
    }
    for (int level = D + 1; level <= K; ++level) pattern[level - 1] = Offset(ScratchCounter(level));
    pattern[K] = static_cast<uint16_t>(x | D << 10);
    Row* first = s_.rows + (c << (K - D));
    for (unsigned r = 0; r < 1u << (K - D); ++r) std::memcpy(first[r], pattern, sizeof(Row));
  }

  // The same a column at a time, in less code.
  void DrawColumns(int x, int d, unsigned c) {
    s_.code[x] = static_cast<uint16_t>(c);
    s_.depth[x] = static_cast<uint8_t>(d);
    Row* const first = s_.rows + (c << (K - d));
    const unsigned rows = 1u << (K - d);
    if (d > 0) {
      for (unsigned r = 0; r < rows; ++r) first[r][d - 1] = Offset(x);
    }
    int child = s_.tree.son[x];
    if (d < K && child < T) {
      DrawColumns(child, d + 1, c << 1);
      DrawColumns(child + 1, d + 1, (c << 1) | 1);
      return;
    }
    for (unsigned r = 0; r < rows; ++r) {
      first[r][K] = static_cast<uint16_t>(x | d << 10);
      for (int level = d + 1; level <= K; ++level) first[r][level - 1] = Offset(ScratchCounter(level));
    }
  }

  // The whole mirror, after the tree was built or rebuilt. A parent always
  // lies above its children, so one pass down the indices gives every depth.
  void Mirror() {
    for (int level = 1; level <= K; ++level) s_.tree.freq[ScratchCounter(level)] = 0;
    s_.depth[R] = 0;
    for (int x = R; x >= 0; --x) {
      int child = s_.tree.son[x];
      if (child < T) s_.depth[child] = s_.depth[child + 1] = s_.depth[x] < K ? s_.depth[x] + 1 : kDeep;
    }
    s_.code[R] = 0;
    Draw(R, 0);
  }

  DecoderState& s_;
};

// Output: the window holds the last N bytes produced, then the bytes not yet
// handed to the sink; a match copies from the window at its distance.
class Output {
 public:
  Output(uint8_t* window, Sink sink, void* context) : window_(window), sink_(sink), context_(context) {
    // The ring before the first byte, as seen from the write position 4036:
    // slots 4036..4095 (zero, never written) and then 0..4035 (spaces).
    std::memset(window, 0, F);
    std::memset(window + F, ' ', N - F);
  }

  // Where the first byte goes, and where four full pieces are pending.
  uint8_t* Start() const { return window_ + N; }
  uint8_t* FlushAt() const { return window_ + N + 4 * OUTPUT_BLOCK; }

  // Copies a match of length bytes from distance bytes back to to and
  // returns the end: byte by byte in effect, so a distance below the length
  // repeats the last distance bytes. Words are copied where the distance
  // allows; the window has room for the overrun.
  static uint8_t* Copy(uint8_t* to, unsigned distance, int length) {
    const uint8_t* from = to - distance;
    if (distance < 8) {
      for (int k = 0; k < length; ++k) to[k] = from[k];
    } else {
      std::memcpy(to, from, 8);
      std::memcpy(to + 8, from + 8, 8);
      for (int k = 16; k < length; k += 8) std::memcpy(to + k, from + k, 8);
    }
    return to + length;
  }

  // Hands out the four full pieces before at, keeps the last N bytes before
  // them as the ring, and returns where the bytes past them now lie.
  QX_RARE uint8_t* Settle(uint8_t* at) {
    uint8_t* const flushAt = FlushAt();
    for (uint8_t* p = Start(); p < flushAt; p += OUTPUT_BLOCK) sink_(context_, p, OUTPUT_BLOCK);
    size_t spill = static_cast<size_t>(at - flushAt);
    std::memmove(window_, flushAt - N, N + spill);
    return Start() + spill;
  }

  // The rest up to at: full pieces, then the closing piece.
  void Finish(uint8_t* at) {
    uint8_t* p = Start();
    for (; at - p >= static_cast<long>(OUTPUT_BLOCK); p += OUTPUT_BLOCK) sink_(context_, p, OUTPUT_BLOCK);
    sink_(context_, p, static_cast<uint32_t>(at - p));
  }

 private:
  uint8_t* const window_;
  Sink sink_;
  void* context_;
};

}  // namespace

DecodeResult Decode(DecoderState& s, const uint8_t* stream, uint32_t streamLength, uint32_t declaredLength,
                    Sink sink, void* context) {
  Output out(s.window, sink, context);
  FillPositionTables(s.tables);
  uint8_t* const start = out.Start();
  uint8_t* const flushAt = out.FlushAt();
  uint8_t* at = start;
  uint64_t settled = 0;  // bytes handed out by Settle; the rest lie from start to at
  uint64_t bitsUsed = 0;
  if (declaredLength != 0) {
    Tree tree(s);
    tree.Start();
    BitReader bits(stream, streamLength);
    // Symbols are decoded in runs that stop at the flush point or at the
    // declared length, whichever comes first, so that the loop over them
    // tests one bound. A last match that passes both is handed out whole by
    // Finish.
    while (settled + static_cast<uint64_t>(at - start) < declaredLength) {
      if (at >= flushAt) {
        settled += static_cast<uint64_t>(flushAt - start);
        at = out.Settle(at);
        continue;
      }
      uint64_t left = declaredLength - settled - static_cast<uint64_t>(at - start);
      uint8_t* const stop = left < static_cast<uint64_t>(flushAt - at) ? at + left : flushAt;
      do {
        bits.Refill();
        unsigned prefix = bits.Peek(K);
        int depth = 0;
        int leaf = tree.Find(bits, prefix, &depth);
        int c = tree.Symbol(leaf);
        tree.Update(leaf, depth, prefix);
        if (c < 256) {
          *at++ = static_cast<uint8_t>(c);
        } else {
          // The position of a match: its first byte gives the upper six bits
          // and how many more bits follow, and the last six bits read are the
          // low six. A wide buffer still holds the bits after the deepest
          // code.
          if (kWordBits < 64 && bits.count < 14) bits.Refill();
          unsigned first = bits.Peek(8);
          int more = s.tables.d_len[first] - 2;
          unsigned low = bits.Peek(8 + more) & 0x3F;
          unsigned distance = ((static_cast<unsigned>(s.tables.d_code[first]) << 6) | low) + 1;
          bits.Skip(8 + more);
          at = Output::Copy(at, distance, MatchLength(c));
        }
      } while (at < stop);
    }
    bitsUsed = (static_cast<uint64_t>(bits.in - stream) + bits.zeros) * 8 - static_cast<uint64_t>(bits.count);
  }
  out.Finish(at);
  return DecodeResult{settled + static_cast<uint64_t>(at - start), bitsUsed};
}

}  // namespace lzhuf
