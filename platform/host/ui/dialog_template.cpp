// Reading extended dialog templates (DIALOGEX), bounded by the resource's size.

#include <string.h>

#include "platform/host/ui/ui.h"

namespace {

// A cursor over the template's bytes; every read checks the bounds and fails once, for good.
struct Reader {
  // Start of the template. Offsets in at are relative to it, so the 4-byte alignment of items is
  // counted from the template's first byte, not from its address.
  const BYTE* base;
  size_t size;
  size_t at;
  // The first read that runs past size clears this, and nothing sets it again. Later reads then
  // return 0, so callers need to check it only once after a run of reads.
  bool ok;

  bool Need(size_t n) {
    // The at > size test keeps size - at from wrapping around. Once ok is false, every later call
    // fails too.
    if (!ok || at > size || size - at < n) ok = false;
    return ok;
  }
  WORD Word() {
    if (!Need(2)) return 0;
    WORD v = (WORD)(base[at] | (base[at + 1] << 8));
    at += 2;
    return v;
  }
  DWORD Dword() {
    if (!Need(4)) return 0;
    DWORD v = (DWORD)base[at] | ((DWORD)base[at + 1] << 8) | ((DWORD)base[at + 2] << 16) |
              ((DWORD)base[at + 3] << 24);
    at += 4;
    return v;
  }
  BYTE Byte() {
    if (!Need(1)) return 0;
    return base[at++];
  }
  void AlignTo(size_t boundary) {
    // Rounds up to a multiple of boundary: at 6 with boundary 4 gives 8, and at 8 stays 8.
    size_t aligned = (at + boundary - 1) / boundary * boundary;
    if (aligned > size) {
      at = size;  // the last item may end without padding
      return;
    }
    at = aligned;
  }
  // A zero-terminated UTF-16 text, as ANSI.
  std::string Text() {
    std::vector<WCHAR> units;
    for (;;) {
      WORD unit = Word();
      if (!ok) return std::string();
      // The terminating zero is consumed but not kept, so "OK" uses six bytes and yields two
      // units.
      if (unit == 0) break;
      units.push_back(unit);
    }
    return world::ui::Utf16ToAnsi(units.data(), units.size());
  }
  // A name-or-number field: 0x0000 none, 0xFFFF then a number, else a text.
  world::ui::TemplateName Name() {
    world::ui::TemplateName name;
    if (!Need(2)) return name;
    // Peeked without advancing, so for a text this first unit is read again by Text().
    WORD first = (WORD)(base[at] | (base[at + 1] << 8));
    if (first == 0x0000) {
      at += 2;
    } else if (first == 0xFFFF) {
      at += 2;
      name.ordinal = Word();
    } else {
      name.name = Text();
    }
    return name;
  }
};

}  // namespace

namespace world {
namespace ui {

const char* PredefinedClassName(int ordinal) {
  switch (ordinal) {
    case 0x80: return "Button";
    case 0x81: return "Edit";
    case 0x82: return "Static";
    case 0x83: return "ListBox";
    case 0x84: return "ScrollBar";
    case 0x85: return "ComboBox";
  }
  return "";
}

// Fills out only when the whole template reads within size. On any failure out is left untouched
// and false is returned.
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate* out) {
  if (!data || !out) return false;
  Reader r{(const BYTE*)data, size, 0, true};
  DialogTemplate t;
  WORD version = r.Word();
  WORD signature = r.Word();
  // Only the extended layout, version 1 with signature 0xFFFF, is accepted.
  if (!r.ok || version != 1 || signature != 0xFFFF) return false;
  t.helpId = r.Dword();
  t.exStyle = r.Dword();
  t.style = r.Dword();
  WORD count = r.Word();
  t.x = (short)r.Word();
  t.y = (short)r.Word();
  t.cx = (short)r.Word();
  t.cy = (short)r.Word();
  t.menu = r.Name();
  t.windowClass = r.Name();
  t.title = r.Text();
  // The font block is present only when the style has DS_SETFONT; otherwise hasFont keeps its
  // default.
  if (t.style & DS_SETFONT) {
    t.hasFont = true;
    t.pointSize = r.Word();
    t.weight = r.Word();
    t.italic = r.Byte();
    t.charset = r.Byte();
    t.typeface = r.Text();
  }
  // One check covers every header read, since a failed read leaves ok false for good.
  if (!r.ok) return false;
  for (WORD i = 0; i < count; ++i) {
    // Each item starts on a 4-byte boundary.
    r.AlignTo(4);
    DialogItemTemplate item;
    item.helpId = r.Dword();
    item.exStyle = r.Dword();
    item.style = r.Dword();
    item.x = (short)r.Word();
    item.y = (short)r.Word();
    item.cx = (short)r.Word();
    item.cy = (short)r.Word();
    item.id = (int)r.Dword();
    item.windowClass = r.Name();
    item.title = r.Name();
    WORD extraCount = r.Word();
    // The extraCount bytes of item data are copied raw, and Need checks them before the pointer
    // arithmetic reads them.
    if (!r.Need(extraCount)) return false;
    item.extra.assign(r.base + r.at, r.base + r.at + extraCount);
    r.at += extraCount;
    if (!r.ok) return false;
    t.items.push_back(item);
  }
  *out = t;
  return true;
}

namespace {

// FNV-1a over the bytes: cheap, and what tells cached templates apart before comparing.
unsigned long long HashOf(const BYTE* bytes, size_t size) {
  unsigned long long hash = 1469598103934665603ULL;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ULL;
  return hash;
}

bool SameBytes(const std::string& kept, const BYTE* bytes, size_t size) {
  if (kept.size() != size) return false;
  for (size_t i = 0; i < size; ++i)
    if ((BYTE)kept[i] != bytes[i]) return false;
  return true;
}

struct CachedTemplate {
  unsigned long long hash;
  std::string bytes;
  std::shared_ptr<const DialogTemplate> parsed;
};

}  // namespace

// Returns a parsed template that is shared between callers passing identical bytes. It returns
// null when data is null or fails to parse; failures are not cached, so bad data is parsed again
// on every call.
std::shared_ptr<const DialogTemplate> SharedDialogTemplate(const void* data, size_t size) {
  // Process-wide cache of at most kMostKept entries. A hit does not move its entry, so the oldest
  // insertion is the one evicted.
  static std::vector<CachedTemplate> cache;
  const size_t kMostKept = 32;
  if (!data) return nullptr;
  const BYTE* bytes = (const BYTE*)data;
  const unsigned long long hash = HashOf(bytes, size);
  for (const CachedTemplate& kept : cache)
    if (kept.hash == hash && SameBytes(kept.bytes, bytes, size)) return kept.parsed;
  auto parsed = std::make_shared<DialogTemplate>();
  if (!ParseDialogTemplate(data, size, parsed.get())) return nullptr;
  if (cache.size() == kMostKept) cache.erase(cache.begin());
  // The bytes are copied, so the cache does not depend on the caller's buffer staying alive.
  cache.push_back({hash, std::string((const char*)data, size), parsed});
  return parsed;
}

}  // namespace ui
}  // namespace world
