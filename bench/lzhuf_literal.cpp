#include "lzhuf_literal.h"

#include <cstdlib>

namespace literal {

enum : int {
  N = 4096,
  F = 60,
  THRESHOLD = 2,
  N_CHAR = 256 - THRESHOLD + F,
  T = N_CHAR * 2 - 1,
  R = T - 1,
  MAX_FREQ = 0x8000,
  BLOCK = 4095,
};

struct State {
  unsigned short freq[T + 1];
  short prnt[T + N_CHAR];
  short son[T];
  unsigned char text_buf[N + F - 1];
  unsigned char d_code[256];
  unsigned char d_len[256];
  unsigned char out[BLOCK];
  unsigned out_count;
  unsigned short getbuf;
  unsigned char getlen;
  const unsigned char* in;
  const unsigned char* in_end;
  Sink sink;
  void* context;
};

namespace {

void MakeTables(State* s) {
  // Rows: first-byte values per upper value, number of upper values, code length.
  static const int rows[6][3] = {{32, 1, 3}, {16, 3, 4}, {8, 8, 5}, {4, 12, 6}, {2, 24, 7}, {1, 16, 8}};
  int byte = 0, upper = 0;
  for (int r = 0; r < 6; r++) {
    for (int v = 0; v < rows[r][1]; v++, upper++) {
      for (int k = 0; k < rows[r][0]; k++, byte++) {
        s->d_code[byte] = (unsigned char)upper;
        s->d_len[byte] = (unsigned char)rows[r][2];
      }
    }
  }
}

void Refill(State* s) {
  while (s->getlen <= 8) {
    unsigned b = 0;
    if (s->in < s->in_end) b = *s->in++;
    s->getbuf = (unsigned short)(s->getbuf | (b << (8 - s->getlen)));
    s->getlen = (unsigned char)(s->getlen + 8);
  }
}

int GetBit(State* s) {
  Refill(s);
  int bit = s->getbuf >> 15;
  s->getbuf = (unsigned short)(s->getbuf << 1);
  s->getlen--;
  return bit;
}

int GetByte(State* s) {
  Refill(s);
  int byte = s->getbuf >> 8;
  s->getbuf = (unsigned short)(s->getbuf << 8);
  s->getlen = (unsigned char)(s->getlen - 8);
  return byte;
}

void StartHuff(State* s) {
  for (int i = 0; i < N_CHAR; i++) {
    s->freq[i] = 1;
    s->son[i] = (short)(i + T);
    s->prnt[i + T] = (short)i;
  }
  int i = 0;
  for (int j = N_CHAR; j <= R; j++) {
    s->freq[j] = (unsigned short)(s->freq[i] + s->freq[i + 1]);
    s->son[j] = (short)i;
    s->prnt[i] = s->prnt[i + 1] = (short)j;
    i += 2;
  }
  s->freq[T] = 0xFFFF;
  s->prnt[R] = 0;
}

void Reconst(State* s) {
  int j = 0;
  for (int i = 0; i < T; i++) {
    if (s->son[i] >= T) {
      s->freq[j] = (unsigned short)((s->freq[i] + 1) / 2);
      s->son[j] = s->son[i];
      j++;
    }
  }
  int i = 0;
  for (j = N_CHAR; j < T; j++) {
    unsigned f = (unsigned)s->freq[i] + s->freq[i + 1];
    int k = j - 1;
    while (f < s->freq[k]) k--;
    k++;
    for (int m = j; m > k; m--) {
      s->freq[m] = s->freq[m - 1];
      s->son[m] = s->son[m - 1];
    }
    s->freq[k] = (unsigned short)f;
    s->son[k] = (short)i;
    i += 2;
  }
  for (i = 0; i < T; i++) {
    int k = s->son[i];
    s->prnt[k] = (short)i;
    if (k < T) s->prnt[k + 1] = (short)i;
  }
}

void Update(State* s, int symbol) {
  if (s->freq[R] == MAX_FREQ) Reconst(s);
  int c = s->prnt[symbol + T];
  do {
    unsigned k = ++s->freq[c];
    if (k > s->freq[c + 1]) {
      int l = c + 1;
      while (k > s->freq[l + 1]) l++;
      s->freq[c] = s->freq[l];
      s->freq[l] = (unsigned short)k;
      int i = s->son[c];
      s->prnt[i] = (short)l;
      if (i < T) s->prnt[i + 1] = (short)l;
      int j = s->son[l];
      s->son[l] = (short)i;
      s->prnt[j] = (short)c;
      if (j < T) s->prnt[j + 1] = (short)c;
      s->son[c] = (short)j;
      c = l;
    }
    c = s->prnt[c];
  } while (c != 0);
}

int DecodeChar(State* s) {
  int c = s->son[R];
  while (c < T) c = s->son[c + GetBit(s)];
  c -= T;
  Update(s, c);
  return c;
}

int DecodePosition(State* s) {
  unsigned i = (unsigned)GetByte(s);
  unsigned upper = (unsigned)s->d_code[i] << 6;
  int n = s->d_len[i] - 2;
  while (n-- > 0) i = (i << 1) + (unsigned)GetBit(s);
  return (int)(upper | (i & 0x3F));
}

void PutByte(State* s, int r, unsigned char b) {
  s->out[s->out_count++] = b;
  if (s->out_count == BLOCK) {
    s->sink(s->context, s->out, BLOCK);
    s->out_count = 0;
  }
  s->text_buf[r] = b;
}

}  // namespace

State* NewState() { return static_cast<State*>(std::calloc(1, sizeof(State))); }

void FreeState(State* state) { std::free(state); }

uint64_t Decode(State* s, const uint8_t* stream, uint32_t streamLength, uint32_t declaredLength, Sink sink,
                void* context) {
  s->in = stream;
  s->in_end = stream + streamLength;
  s->getbuf = 0;
  s->getlen = 0;
  s->out_count = 0;
  s->sink = sink;
  s->context = context;
  MakeTables(s);
  uint64_t count = 0;
  if (declaredLength != 0) {
    StartHuff(s);
    for (int i = 0; i < N - F; i++) s->text_buf[i] = ' ';
    for (int i = N - F; i < N; i++) s->text_buf[i] = 0;
    int r = N - F;
    while (count < declaredLength) {
      int c = DecodeChar(s);
      if (c < 256) {
        PutByte(s, r, (unsigned char)c);
        r = (r + 1) & (N - 1);
        count++;
      } else {
        int i = (r - DecodePosition(s) - 1) & (N - 1);
        int len = c - 255 + THRESHOLD;
        count += (uint64_t)len;
        for (int k = 0; k < len; k++) {
          PutByte(s, r, s->text_buf[(i + k) & (N - 1)]);
          r = (r + 1) & (N - 1);
        }
      }
    }
  }
  sink(context, s->out, s->out_count);
  return count;
}

}  // namespace literal
