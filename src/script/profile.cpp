#include "script/profile.h"

#include "common/text.h"
#include "platform/platform.h"

namespace {

constexpr unsigned kLargestFile = 1u << 28;
constexpr unsigned kNothingChanged = 0xFFFFFFFFu;
constexpr unsigned kFewestSlots = 64;
constexpr uint32_t kHeader = 0x80000000u;  // marks a slot that indexes a section header

// One indexed line: a section header (the first of its name) or a key of
// such a section (the first of its name there).
struct Slot {
  uint32_t hash;
  uint32_t where;  // the line's offset + 1, with kHeader for a header; 0: empty slot
  uint32_t other;  // a key: its header's offset; a header: the end of the section's last non-blank line
};

// The text of the one file the service holds.
struct Held {
  char path[TEXT_SIZE];
  bool active;
  bool keepFile;  // the file exists but was not read: never write over it
  char* text;
  unsigned length;
  unsigned capacity;
  unsigned diskLength;   // the file's length as last read or written
  unsigned changedFrom;  // the first byte changed since then
  Slot* slots;
  unsigned slotCount;  // a power of two
  unsigned used;
};

Held g_held;
unsigned g_generation;

// ---- Lines ------------------------------------------------------------------

struct Range {
  unsigned begin;
  unsigned end;
  unsigned Length() const { return end - begin; }
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

Range Trim(Range r) {
  while (r.begin < r.end && IsBlank(g_held.text[r.begin])) ++r.begin;
  while (r.end > r.begin && IsBlank(g_held.text[r.end - 1])) --r.end;
  return r;
}

// Names compare byte for byte after ASCII case folding; a zero byte is a
// byte like any other here.
bool SameName(const char* a, unsigned aLength, const char* b, unsigned bLength) {
  if (aLength != bLength) return false;
  for (unsigned i = 0; i < aLength; ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

bool RangeIs(Range r, const char* name, unsigned nameLength) {
  return SameName(g_held.text + r.begin, r.Length(), name, nameLength);
}

// One line: its text without the line end, and where the next line starts.
struct Line {
  Range text;
  unsigned next;
};

Line LineAt(unsigned pos) {
  unsigned end = pos;
  while (end < g_held.length && !IsLineEnd(g_held.text[end])) ++end;
  unsigned next = end;
  if (next < g_held.length) {
    bool crLf = g_held.text[next] == '\r' && next + 1 < g_held.length && g_held.text[next + 1] == '\n';
    next += crLf ? 2 : 1;
  }
  return Line{{pos, end}, next};
}

enum class Kind { Blank, Other, Header, Key };

struct Parsed {
  Kind kind;
  Range name;
  Range value;
};

Parsed Parse(const Line& line) {
  Parsed p{Kind::Blank, {}, {}};
  Range t = Trim(line.text);
  if (t.Length() == 0) return p;
  const char* text = g_held.text;
  p.kind = Kind::Other;
  if (text[t.begin] == ';') return p;
  if (text[t.begin] == '[') {
    unsigned close = t.end;
    while (close > t.begin + 1 && text[close - 1] != ']') --close;
    if (close == t.begin + 1) return p;  // no "]": no section
    p.kind = Kind::Header;
    p.name = Trim(Range{t.begin + 1, close - 1});
    return p;
  }
  unsigned equals = t.begin;
  while (equals < t.end && text[equals] != '=') ++equals;
  p.kind = Kind::Key;
  p.name = Trim(Range{t.begin, equals});
  p.value = equals < t.end ? Trim(Range{equals + 1, t.end}) : Range{t.end, t.end};
  return p;
}

Parsed ParseAt(unsigned pos) { return Parse(LineAt(pos)); }

// ---- The index --------------------------------------------------------------

uint32_t HashBytes(uint32_t hash, const char* p, unsigned n) {
  for (unsigned i = 0; i < n; ++i) hash = (hash ^ static_cast<unsigned char>(FoldCase(p[i]))) * 16777619u;
  return hash;
}

uint32_t SectionHash(const char* name, unsigned n) { return HashBytes(2166136261u, name, n); }
uint32_t KeyHash(uint32_t sectionHash, const char* name, unsigned n) {
  return HashBytes(sectionHash ^ 0x5bd1e995u, name, n);
}

unsigned OffsetOf(const Slot& slot) { return (slot.where & ~kHeader) - 1; }

// The slot of the line called name among those of that hash: a header when
// owner is kHeader, else a key of the section whose header is at owner.
Slot* Lookup(uint32_t hash, uint32_t owner, const char* name, unsigned n) {
  if (g_held.slots == nullptr) return nullptr;
  unsigned mask = g_held.slotCount - 1;
  for (unsigned i = hash & mask; g_held.slots[i].where != 0; i = (i + 1) & mask) {
    Slot& slot = g_held.slots[i];
    uint32_t slotOwner = (slot.where & kHeader) != 0 ? kHeader : slot.other;
    if (slot.hash == hash && slotOwner == owner && RangeIs(ParseAt(OffsetOf(slot)).name, name, n)) return &slot;
  }
  return nullptr;
}

Slot* FindHeader(const char* name, unsigned n) { return Lookup(SectionHash(name, n), kHeader, name, n); }

Slot* FindKey(const Slot& header, const char* name, unsigned n) {
  return Lookup(KeyHash(header.hash, name, n), OffsetOf(header), name, n);
}

Slot& Insert(uint32_t hash, uint32_t where, uint32_t other) {
  unsigned mask = g_held.slotCount - 1;
  unsigned i = hash & mask;
  while (g_held.slots[i].where != 0) i = (i + 1) & mask;
  g_held.slots[i] = Slot{hash, where, other};
  ++g_held.used;
  return g_held.slots[i];
}

// Indexes the lines in [from, to): each first header, and in a first
// section the first key of each name. section is the header the lines at
// from belong to, if any. False once the table is more than half full.
bool IndexLines(unsigned from, unsigned to, Slot* section) {
  for (unsigned pos = from; pos < to;) {
    Line line = LineAt(pos);
    Parsed p = Parse(line);
    const char* name = g_held.text + p.name.begin;
    unsigned n = p.name.Length();
    if (p.kind == Kind::Header) {
      bool first = FindHeader(name, n) == nullptr;
      section = first ? &Insert(SectionHash(name, n), (pos + 1) | kHeader, line.next) : nullptr;
    } else if (p.kind != Kind::Blank && section != nullptr) {
      section->other = line.next;
      if (p.kind == Kind::Key && FindKey(*section, name, n) == nullptr) {
        Insert(KeyHash(section->hash, name, n), pos + 1, OffsetOf(*section));
      }
    }
    if (g_held.used * 2 > g_held.slotCount) return false;
    pos = line.next;
  }
  return true;
}

// Indexes the whole text into a fresh table of slotCount slots; false, with
// the old table kept, when the memory cannot be had or the table is too small.
bool BuildIndex(unsigned slotCount) {
  auto* slots = static_cast<Slot*>(sys::TakeBlock(slotCount * sizeof(Slot)));
  if (slots == nullptr) return false;
  FillBytes(slots, 0, slotCount * sizeof(Slot));
  Slot* oldSlots = g_held.slots;
  unsigned oldCount = g_held.slotCount, oldUsed = g_held.used;
  g_held.slots = slots;
  g_held.slotCount = slotCount;
  g_held.used = 0;
  bool fits = IndexLines(0, g_held.length, nullptr);
  if (!fits) {
    g_held.slots = oldSlots;
    g_held.slotCount = oldCount;
    g_held.used = oldUsed;
  }
  sys::ReleaseBlock(fits ? oldSlots : slots);
  return fits;
}

constexpr unsigned kMostSlots = (1u << 30) / sizeof(Slot);

// Makes room for extra more slots, growing the table while it can; false
// when the table is missing or would fill up.
bool RoomFor(unsigned extra) {
  if (g_held.slots == nullptr) return false;
  if ((g_held.used + extra) * 2 <= g_held.slotCount) return true;
  if (g_held.slotCount < kMostSlots) BuildIndex(g_held.slotCount * 2);
  return g_held.used + extra < g_held.slotCount;
}

// Moves every indexed offset at or after at by delta. A change at the end
// of the text moves nothing but the content end of the last section, which
// its caller sets.
void ShiftIndex(unsigned at, unsigned oldEnd, int delta) {
  if (at >= oldEnd || delta == 0) return;
  for (unsigned i = 0; i < g_held.slotCount; ++i) {
    Slot& slot = g_held.slots[i];
    if (slot.where == 0) continue;
    if (OffsetOf(slot) >= at) slot.where = static_cast<uint32_t>(static_cast<int>(slot.where) + delta);
    if (slot.other >= at) slot.other = static_cast<uint32_t>(static_cast<int>(slot.other) + delta);
  }
}

// ---- The text ---------------------------------------------------------------

bool Reserve(unsigned total) {
  if (total <= g_held.capacity) return true;
  if (total > kLargestFile) return false;
  unsigned capacity = total + total / 2 + 1024;
  auto* text = static_cast<char*>(sys::TakeBlock(capacity));
  if (text == nullptr) return false;
  CopyBytes(text, g_held.text, g_held.length);
  sys::ReleaseBlock(g_held.text);
  g_held.text = text;
  g_held.capacity = capacity;
  return true;
}

// Replaces the bytes [at, at + removed) by the pieces, in order, and moves
// the index along.
bool Splice(unsigned at, unsigned removed, const char* const* pieces, unsigned count) {
  unsigned inserted = 0;
  for (unsigned i = 0; i < count; ++i) inserted += TextLength(pieces[i]);
  unsigned oldLength = g_held.length;
  if (!Reserve(oldLength - removed + inserted)) return false;
  char* text = g_held.text;
  unsigned tail = oldLength - (at + removed);
  if (inserted > removed) {
    for (unsigned i = tail; i-- > 0;) text[at + inserted + i] = text[at + removed + i];
  } else {
    for (unsigned i = 0; i < tail; ++i) text[at + inserted + i] = text[at + removed + i];
  }
  unsigned pos = at;
  for (unsigned i = 0; i < count; ++i) {
    for (const char* p = pieces[i]; *p != 0; ++p) text[pos++] = *p;
  }
  g_held.length = oldLength - removed + inserted;
  if (at < g_held.changedFrom) g_held.changedFrom = at;
  ShiftIndex(at, oldLength, static_cast<int>(inserted) - static_cast<int>(removed));
  return true;
}

// True when the text's last line, before its final line end, is blank.
bool EndsWithBlankLine() {
  unsigned end = g_held.length - 1;
  if (end > 0 && g_held.text[end] == '\n' && g_held.text[end - 1] == '\r') --end;
  unsigned begin = end;
  while (begin > 0 && !IsLineEnd(g_held.text[begin - 1])) --begin;
  return Trim(Range{begin, end}).Length() == 0;
}

void Load(const char* path) {
  CopyText(g_held.path, TEXT_SIZE, path);
  g_held.active = true;
  g_held.length = 0;
  g_held.changedFrom = kNothingChanged;
  ++g_generation;
  sys::File file = sys::OpenRead(path);
  if (file != nullptr) {
    uint32_t size = sys::Size(file);
    bool whole = size != sys::INVALID_SIZE && Reserve(size) && sys::Read(file, g_held.text, size) == size;
    g_held.length = whole ? size : 0;
    g_held.keepFile = !whole;
    sys::Close(file);
  } else {
    g_held.keepFile = sys::GetAttributes(path) != sys::INVALID_ATTRIBUTES;
  }
  g_held.diskLength = g_held.length;
  for (unsigned count = kFewestSlots; !BuildIndex(count) && count < kMostSlots;) count *= 2;
}

// Makes path the held file, writing out the previous one first.
void Hold(const char* path) {
  if (g_held.active && EqualNoCase(g_held.path, path)) return;
  ProfileClose();
  Load(path);
}

// The first key of that name in the first section of that name.
const Slot* Find(const char* section, const char* key) {
  const Slot* header = FindHeader(section, TextLength(section));
  return header != nullptr ? FindKey(*header, key, TextLength(key)) : nullptr;
}

void ReplaceValue(Slot& header, const Slot& key, const char* value) {
  Line line = LineAt(OffsetOf(key));
  unsigned at = line.text.begin;
  while (at < line.text.end && g_held.text[at] != '=') ++at;
  const char* pieces[] = {at < line.text.end ? "" : "=", value};
  if (at < line.text.end) ++at;
  unsigned oldLength = g_held.length;
  // A last line without line end grows at the end of the text.
  if (Splice(at, line.text.end - at, pieces, 2) && line.text.end == oldLength) header.other = g_held.length;
}

}  // namespace

unsigned ProfileGetString(const char* section, const char* key, char* buffer, unsigned size, const char* path) {
  if (size == 0) return 0;
  buffer[0] = 0;
  Hold(path);
  const Slot* slot = Find(section, key);
  if (slot == nullptr) return 0;
  Range value = ParseAt(OffsetOf(*slot)).value;
  const char* text = g_held.text;
  if (value.Length() >= 2) {
    char first = text[value.begin];
    if ((first == '"' || first == '\'') && text[value.end - 1] == first) {
      ++value.begin;
      --value.end;
    }
  }
  unsigned count = 0;
  while (count < value.Length() && count < size - 1 && text[value.begin + count] != 0) {
    buffer[count] = text[value.begin + count];
    ++count;
  }
  buffer[count] = 0;
  return count;
}

int ProfileGetInt(const char* section, const char* key, int defaultValue, const char* path) {
  char value[TEXT_SIZE];
  if (ProfileGetString(section, key, value, VALUE_READ_SIZE, path) == 0) return defaultValue;
  const char* p = value;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  constexpr unsigned kLargest = 0x7FFFFFFF;
  unsigned result = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    unsigned digit = static_cast<unsigned>(*p - '0');
    result = result > (kLargest - digit) / 10 ? kLargest : result * 10 + digit;
  }
  return negative ? -static_cast<int>(result) : static_cast<int>(result);
}

void ProfileWriteString(const char* section, const char* key, const char* value, const char* path) {
  Hold(path);
  char line[TEXT_SIZE];  // the value as written: one line, up to its first CR or LF
  unsigned n = 0;
  for (; value[n] != 0 && !IsLineEnd(value[n]) && n + 1 < TEXT_SIZE; ++n) line[n] = value[n];
  line[n] = 0;
  if (!RoomFor(2)) return;
  Slot* header = FindHeader(section, TextLength(section));
  const Slot* existing = header != nullptr ? FindKey(*header, key, TextLength(key)) : nullptr;
  if (existing != nullptr) {
    // Only a key that was there can turn empty.
    ReplaceValue(*header, *existing, line);
    ++g_generation;
    return;
  }
  if (header == nullptr) {
    // A new section goes at the end of the text, after a blank line.
    const char* lead = "";
    if (g_held.length > 0 && !IsLineEnd(g_held.text[g_held.length - 1])) {
      lead = "\r\n\r\n";
    } else if (g_held.length > 0 && !EndsWithBlankLine()) {
      lead = "\r\n";
    }
    const char* pieces[] = {lead, "[", section, "]\r\n"};
    unsigned at = g_held.length;
    if (!Splice(at, 0, pieces, 4)) return;
    IndexLines(at, g_held.length, nullptr);
    header = FindHeader(section, TextLength(section));
    if (header == nullptr) return;  // a name that does not read back as it was given
  }
  // A new key goes after the last non-blank line of its section.
  unsigned at = header->other;
  const char* pieces[] = {at > 0 && !IsLineEnd(g_held.text[at - 1]) ? "\r\n" : "", key, "=", line, "\r\n"};
  unsigned length = g_held.length;
  if (Splice(at, 0, pieces, 5)) IndexLines(at, at + (g_held.length - length), header);
}

bool ProfileFlush(const char* path) {
  if (!g_held.active || g_held.changedFrom == kNothingChanged || !EqualNoCase(g_held.path, path)) return true;
  if (g_held.keepFile) return false;  // what is held stays unwritten rather than replace the file
  unsigned from = g_held.changedFrom;
  sys::File file = nullptr;
  // Only the tail changed and the file does not shrink: write the tail.
  if (from > 0 && from <= g_held.diskLength && g_held.length >= g_held.diskLength) file = sys::OpenWrite(path);
  if (file == nullptr) {
    from = 0;
    file = sys::CreateWrite(path);
  }
  unsigned count = g_held.length - from;
  bool written = file != nullptr && sys::SeekTo(file, from) && sys::Write(file, g_held.text + from, count) == count;
  sys::Close(file);
  g_held.diskLength = g_held.length;
  // A flush that failed leaves the file unknown: the next one writes it whole.
  g_held.changedFrom = written ? kNothingChanged : 0;
  return written;
}

unsigned ProfileGeneration(const char* path) {
  Hold(path);
  return g_generation;
}

void ProfileClose() {
  if (g_held.active) ProfileFlush(g_held.path);
  ProfileDiscard();
}

void ProfileDiscard() {
  sys::ReleaseBlock(g_held.text);
  sys::ReleaseBlock(g_held.slots);
  g_held = Held{};
  ++g_generation;
}
