// The shell's special folders by CSIDL, the ID lists that name them, and the shell
// allocator (SHGetMalloc, CoTaskMemFree) those lists are freed with.
#include <stdlib.h>

#include <string>

#include "platform/host/shell/shell.h"

namespace world {
namespace shell {
namespace {

// Every block carries its size in front, and a mark so DidAlloc and Free know their own.
const uint32_t kBlockMark = 0x564C4D41;  // "VLMA"
struct BlockHeader {
  uint32_t mark;
  uint32_t reserved;
  size_t size;
};

// Steps back one header from the caller's pointer and accepts it only when the mark matches. Null,
// or a pointer whose preceding mark differs, gives null, so Free then ignores the pointer and
// DidAlloc answers 0.
BlockHeader* HeaderOf(void* block) {
  if (!block) return nullptr;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  return header->mark == kBlockMark ? header : nullptr;
}

// Returns the address just past the header. A request for 10 bytes mallocs sizeof(BlockHeader) +
// 10, and the caller sees only the last 10; size keeps the 10 for GetSize and Realloc.
void* AllocateBlock(size_t size) {
  BlockHeader* header = static_cast<BlockHeader*>(malloc(sizeof(BlockHeader) + size));
  if (!header) return nullptr;
  header->mark = kBlockMark;
  header->reserved = 0;
  header->size = size;
  return header + 1;
}

// Clearing the mark before free means a second FreeBlock on the same pointer, while that memory
// still holds the header, no longer recognises it.
void FreeBlock(void* block) {
  BlockHeader* header = HeaderOf(block);
  if (!header) return;
  header->mark = 0;
  free(header);
}

// A single static instance serves every caller. AddRef and Release return fixed counts and never
// delete it, so callers may Release it freely.
struct ShellAllocator : public IMalloc {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef(void) override { return 2; }
  ULONG STDMETHODCALLTYPE Release(void) override { return 1; }
  void* STDMETHODCALLTYPE Alloc(size_t size) override { return AllocateBlock(size); }
  // A null block behaves like Alloc. Every other resize moves the block: a new one is taken,
  // min(old size, new size) bytes are copied, then the old one is freed. If the new allocation
  // fails, null comes back and the old block stays valid.
  void* STDMETHODCALLTYPE Realloc(void* block, size_t size) override {
    if (!block) return AllocateBlock(size);
    BlockHeader* header = HeaderOf(block);
    if (!header) return nullptr;
    void* moved = AllocateBlock(size);
    if (!moved) return nullptr;
    memcpy(moved, block, header->size < size ? header->size : size);
    FreeBlock(block);
    return moved;
  }
  void STDMETHODCALLTYPE Free(void* block) override { FreeBlock(block); }
  // Pointers that HeaderOf does not recognise report (size_t)-1.
  size_t STDMETHODCALLTYPE GetSize(void* block) override {
    BlockHeader* header = HeaderOf(block);
    return header ? header->size : (size_t)-1;
  }
  int STDMETHODCALLTYPE DidAlloc(void* block) override { return HeaderOf(block) ? 1 : 0; }
  void STDMETHODCALLTYPE HeapMinimize(void) override {}
};

ShellAllocator theAllocator;

// An ID list of this layer: one item [cb][kind][path and zero], then the zero cb.
const BYTE kPathItem = 'P', kVirtualItem = 'V';

}  // namespace

// Each pair is a CSIDL and its default path. Two CSIDLs share the Desktop path, and the list is
// built once on first call.
const std::vector<std::pair<int, std::string>>& DefaultSpecialFolders() {
  // Made in this order: Program Files first, so that it is PROGRA~1 as on Windows.
  static const std::vector<std::pair<int, std::string>> folders = {
      {CSIDL_PROGRAM_FILES, "C:\\Program Files"},
      {CSIDL_DESKTOP, "C:\\Users\\user\\Desktop"},
      {CSIDL_PROGRAMS, "C:\\Users\\user\\Start Menu\\Programs"},
      {CSIDL_PERSONAL, "C:\\Users\\user\\Documents"},
      {CSIDL_DESKTOPDIRECTORY, "C:\\Users\\user\\Desktop"},
      {CSIDL_COMMON_PROGRAMS, "C:\\ProgramData\\Start Menu\\Programs"},
      {CSIDL_COMMON_DESKTOPDIRECTORY, "C:\\Users\\Public\\Desktop"},
      {CSIDL_APPDATA, "C:\\Users\\user\\AppData\\Roaming"},
      {CSIDL_WINDOWS, "C:\\Windows"},
      {CSIDL_SYSTEM, "C:\\Windows\\System32"},
  };
  return folders;
}

}  // namespace shell

// The places live in the machine's settings, so they are saved with it.
void SetSpecialFolder(int csidl, const std::string& path) {
  // An empty path is stored too, so the CSIDL exists in the map and SHGetSpecialFolderLocation
  // answers E_FAIL for it rather than E_INVALIDARG. Only a non-empty path gets its folder created.
  core::TheMachine().specialFolders[csidl] = path;
  if (!path.empty()) MakeFolder(path);
}

// Gives "" both for an unknown CSIDL and for one set to empty; callers that must tell these apart
// look in the map themselves.
std::string SpecialFolder(int csidl) {
  auto& folders = core::TheMachine().specialFolders;
  auto found = folders.find(csidl);
  return found == folders.end() ? "" : found->second;
}

namespace internal {

// Builds a two-byte little-endian cb covering the whole item, one kind byte, the path with its
// zero, then a two-byte zero terminator. For "C:\Windows" (10 chars) cb is 2+1+10+1 = 14, and the
// block is 16 bytes. An empty path gives a virtual item with cb 4. An item over 0xFFFF bytes
// cannot be encoded in cb and gives null. The block comes from the shell allocator, so
// CoTaskMemFree releases it.
LPITEMIDLIST NewIdList(const std::string& path) {
  size_t itemSize = 2 + 1 + path.size() + 1;
  if (itemSize > 0xFFFF) return nullptr;
  BYTE* list = static_cast<BYTE*>(shell::AllocateBlock(itemSize + 2));
  if (!list) return nullptr;
  list[0] = (BYTE)(itemSize & 0xFF);
  list[1] = (BYTE)(itemSize >> 8);
  list[2] = path.empty() ? shell::kVirtualItem : shell::kPathItem;
  memcpy(list + 3, path.c_str(), path.size() + 1);
  list[itemSize] = 0;
  list[itemSize + 1] = 0;
  return reinterpret_cast<LPITEMIDLIST>(list);
}

}  // namespace internal
}  // namespace world

HRESULT WINAPI SHGetMalloc(LPMALLOC* malloc) {
  if (!malloc) return E_INVALIDARG;
  *malloc = nullptr;
  // When the fault fires, *malloc stays null and the error is taken from GetLastError.
  if (world::internal::FaultFires("SHGetMalloc", "")) return HRESULT_FROM_WIN32(GetLastError());
  *malloc = &world::shell::theAllocator;
  return S_OK;
}

// Delegates to FreeBlock, so only blocks of this allocator are released; other pointers, and null,
// are ignored.
void WINAPI CoTaskMemFree(LPVOID block) { world::shell::FreeBlock(block); }

HRESULT WINAPI SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* idList) {
  if (!idList) return E_INVALIDARG;
  *idList = nullptr;
  // Only the low byte selects the folder; flag bits above it, such as CSIDL_FLAG_CREATE, are
  // dropped.
  int csidl = folder & 0xFF;
  std::string path = world::SpecialFolder(csidl);
  if (world::internal::FaultFires("SHGetSpecialFolderLocation", path)) return HRESULT_FROM_WIN32(GetLastError());
  // The Control Panel has no path, so it gets a virtual item, which SHGetPathFromIDListA refuses.
  if (csidl == CSIDL_CONTROLS) {
    *idList = world::internal::NewIdList("");
  } else {
    auto& folders = world::core::TheMachine().specialFolders;
    // An unknown CSIDL gives E_INVALIDARG, while a known one with an empty path gives E_FAIL.
    if (!folders.count(csidl)) return E_INVALIDARG;
    if (path.empty()) return E_FAIL;
    *idList = world::internal::NewIdList(path);
  }
  // Null can only mean that NewIdList could not allocate.
  return *idList ? S_OK : E_OUTOFMEMORY;
}

BOOL WINAPI SHGetPathFromIDListA(LPCITEMIDLIST idList, LPSTR path) {
  if (!path) return FALSE;
  // The output is emptied before the other checks, so every failure after this leaves "".
  path[0] = 0;
  if (!idList) return FALSE;
  const BYTE* bytes = reinterpret_cast<const BYTE*>(idList);
  WORD itemSize = (WORD)(bytes[0] | (bytes[1] << 8));
  // Only the first item is read. A path item needs a cb of at least 4 (cb, kind, one zero), so
  // virtual items and short or foreign lists fail.
  if (itemSize < 4 || bytes[2] != world::shell::kPathItem) return FALSE;
  const char* text = reinterpret_cast<const char*>(bytes + 3);
  // Bounding the scan by cb - 3 keeps it inside the item even when the terminating zero is
  // missing.
  size_t length = strnlen(text, itemSize - 3);
  if (world::internal::FaultFires("SHGetPathFromIDListA", std::string(text, length))) return FALSE;
  // A path of MAX_PATH characters or more fails, since the caller's buffer only has to hold
  // MAX_PATH characters.
  if (length >= MAX_PATH) return FALSE;
  memcpy(path, text, length);
  path[length] = 0;
  return TRUE;
}
