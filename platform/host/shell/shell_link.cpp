// The shell link object behind CoCreateInstance(CLSID_ShellLink): IShellLinkA keeps what the
// program sets, IPersistFile::Save writes it as a .lnk file through the world's files.
#include <string>

#include "platform/host/shell/shell.h"

namespace {

// The setters reject longer text with E_INVALIDARG rather than cutting it.
const int kMaxTextLength = 1023;  // description and arguments, as the shell's INFOTIPSIZE allows

// Counts live ShellLinkObject instances. ShellLinkObjectsAlive reads it, and ResetShellLinks sets
// it to zero.
int objectsAlive = 0;

// Copies `text` into the caller's buffer of `capacity` characters, cut to fit.
HRESULT CopyOut(const std::string& text, LPSTR buffer, int capacity) {
  if (buffer == NULL || capacity <= 0) return E_INVALIDARG;
  // One slot is kept for the terminator: "abcdef" into capacity 4 gives "abc", and capacity 1
  // gives just "".
  size_t copied = text.size() < (size_t)capacity - 1 ? text.size() : (size_t)capacity - 1;
  memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  return S_OK;
}

// Null or over-long text fails with E_INVALIDARG and leaves both the field and the dirty flag
// unchanged. An empty string is accepted and still marks the object dirty.
HRESULT StoreText(LPCSTR text, size_t maxLength, std::string* field, bool* dirty) {
  if (text == NULL) return E_INVALIDARG;
  size_t length = strlen(text);
  if (length > maxLength) return E_INVALIDARG;
  field->assign(text, length);
  *dirty = true;
  return S_OK;
}

// A missing error code becomes E_FAIL, because HRESULT_FROM_WIN32(ERROR_SUCCESS) would read as
// S_OK and turn a failure into success.
HRESULT HresultOfLastError() {
  DWORD error = GetLastError();
  return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

// The target's attributes, times and size as the link header records them (zero when the
// target is missing).
void DescribeTarget(world::internal::ShellLinkData* link) {
  DWORD attributes = 0;
  world::FileTimes times = {};
  unsigned long long size = 0;
  if (link->target.empty() || !world::core::DescribeFile(link->target, &attributes, &times, &size)) return;
  link->targetAttributes = attributes;
  link->targetCreation = times.creation;
  link->targetLastAccess = times.lastAccess;
  link->targetLastWrite = times.lastWrite;
  // The header field is 32 bits, so only the low 32 bits of the file size are kept.
  link->targetSize = (DWORD)size;
}

// Widens each unit up to the first zero; a null pointer gives an empty string.
std::u16string WideOf(LPCOLESTR text) {
  std::u16string wide;
  if (text != NULL)
    for (size_t i = 0; text[i] != 0; ++i) wide += (char16_t)text[i];
  return wide;
}

// Holds one ShellLinkData, filled by the IShellLinkA setters or by Load, and Save encodes a copy
// of it. dirty_ is set by every setter that succeeds and cleared by Load and by a remembering
// Save. currentFile_ is the path of the last Load or remembering Save.
class ShellLinkObject : public IShellLinkA, public IPersistFile {
 public:
  // The object starts with one reference, which CreateShellLinkObject drops after its query.
  ShellLinkObject() { ++objectsAlive; }
  virtual ~ShellLinkObject() {
    if (objectsAlive > 0) --objectsAlive;
  }

  // ---- IUnknown ----
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == NULL) return E_POINTER;
    *object = NULL;
    // IUnknown is answered with the IShellLinkA base, so every IUnknown query yields the same
    // pointer; IPersist goes through the IPersistFile base.
    if (riid == IID_IUnknown || riid == IID_IShellLinkA)
      *object = static_cast<IShellLinkA*>(this);
    else if (riid == IID_IPersistFile || riid == IID_IPersist)
      *object = static_cast<IPersistFile*>(this);
    else
      return E_NOINTERFACE;
    // Each successful query adds a reference that the caller must Release.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef(void) override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release(void) override {
    ULONG left = --references_;
    // Returns the local copy, because the members are gone after delete.
    if (left == 0) delete this;
    return left;
  }

  // ---- IShellLinkA ----
  // The find data is left untouched: the layer has no WIN32_FIND_DATAA.
  HRESULT STDMETHODCALLTYPE GetPath(LPSTR file, int capacity, LPWIN32_FIND_DATAA, DWORD) override {
    // A null or zero-sized buffer fails before the empty-target case is considered.
    HRESULT result = CopyOut(link_.target, file, capacity);
    if (FAILED(result)) return result;
    // S_FALSE tells the caller that no target is set; the buffer then holds "".
    return link_.target.empty() ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDList(LPITEMIDLIST* idList) override {
    if (idList == NULL) return E_INVALIDARG;
    *idList = NULL;
    // Without a target the list stays null and the result is S_FALSE.
    if (link_.target.empty()) return S_FALSE;
    *idList = world::internal::NewIdList(link_.target);
    return *idList != NULL ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE SetIDList(LPCITEMIDLIST idList) override {
    if (idList == NULL) return E_INVALIDARG;
    char path[MAX_PATH];
    // Only a path item becomes the target. A virtual item, or any list SHGetPathFromIDListA
    // refuses, clears the target, yet the call still returns S_OK and marks the object dirty.
    link_.target = SHGetPathFromIDListA(idList, path) ? path : "";
    dirty_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDescription(LPSTR name, int capacity) override {
    return CopyOut(link_.description, name, capacity);
  }
  HRESULT STDMETHODCALLTYPE SetDescription(LPCSTR name) override {
    return StoreText(name, kMaxTextLength, &link_.description, &dirty_);
  }
  HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPSTR dir, int capacity) override {
    return CopyOut(link_.workingFolder, dir, capacity);
  }
  HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR dir) override {
    return StoreText(dir, MAX_PATH - 1, &link_.workingFolder, &dirty_);
  }
  HRESULT STDMETHODCALLTYPE GetArguments(LPSTR args, int capacity) override {
    return CopyOut(link_.arguments, args, capacity);
  }
  HRESULT STDMETHODCALLTYPE SetArguments(LPCSTR args) override {
    return StoreText(args, kMaxTextLength, &link_.arguments, &dirty_);
  }
  // The remaining plain getters fail only on a null out-pointer.
  HRESULT STDMETHODCALLTYPE GetHotkey(WORD* hotkey) override {
    if (hotkey == NULL) return E_INVALIDARG;
    *hotkey = link_.hotkey;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetHotkey(WORD hotkey) override {
    link_.hotkey = hotkey;
    dirty_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetShowCmd(int* showCmd) override {
    if (showCmd == NULL) return E_INVALIDARG;
    *showCmd = link_.showCommand;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetShowCmd(int showCmd) override {
    // Any value is stored here; EncodeShellLink narrows it to the three show commands the file
    // keeps.
    link_.showCommand = showCmd;
    dirty_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIconLocation(LPSTR iconPath, int capacity, int* icon) override {
    if (icon == NULL) return E_INVALIDARG;
    // The index is written only when the path copy succeeds, so with a bad buffer *icon keeps its
    // old value.
    HRESULT result = CopyOut(link_.iconPath, iconPath, capacity);
    if (SUCCEEDED(result)) *icon = link_.iconIndex;
    return result;
  }
  HRESULT STDMETHODCALLTYPE SetIconLocation(LPCSTR iconPath, int icon) override {
    HRESULT result = StoreText(iconPath, MAX_PATH - 1, &link_.iconPath, &dirty_);
    // When the path is rejected, the index is left unchanged as well.
    if (SUCCEEDED(result)) link_.iconIndex = icon;
    return result;
  }
  HRESULT STDMETHODCALLTYPE SetRelativePath(LPCSTR relativePath, DWORD) override {
    // The flags argument is ignored.
    return StoreText(relativePath, MAX_PATH - 1, &link_.relativePath, &dirty_);
  }
  HRESULT STDMETHODCALLTYPE Resolve(HWND, DWORD) override {
    // Changes nothing. An empty target counts as resolved, and a set one counts as resolved only
    // when it exists.
    return link_.target.empty() || world::FileExists(link_.target) ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE SetPath(LPCSTR file) override {
    // The path is stored as given; its existence is only looked at by Resolve and, at Save, by
    // DescribeTarget.
    return StoreText(file, MAX_PATH - 1, &link_.target, &dirty_);
  }

  // ---- IPersistFile ----
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override {
    if (classId == NULL) return E_POINTER;
    *classId = CLSID_ShellLink;
    return S_OK;
  }
  // S_OK means there are changes not yet saved.
  HRESULT STDMETHODCALLTYPE IsDirty(void) override { return dirty_ ? S_OK : S_FALSE; }
  // Reads a .lnk this layer can decode; the object then holds what the file says.
  HRESULT STDMETHODCALLTYPE Load(LPCOLESTR fileName, DWORD) override {
    std::string path;
    if (fileName == NULL) return E_INVALIDARG;
    // The name must convert to code page 1252 completely, or the call fails with
    // ERROR_INVALID_NAME before any file is opened.
    if (!world::internal::WideToAnsi(WideOf(fileName), &path))
      return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return HresultOfLastError();
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    BOOL ok = TRUE;
    // Reads 4 KiB chunks until end of file or a read error. The size test runs after each read, so
    // buffering stops once 1 MiB is reached, and the last chunk may carry it up to 4 KiB past
    // that.
    while ((ok = ReadFile(file, chunk, sizeof chunk, &got, NULL)) && got > 0 && bytes.size() < (1u << 20))
      bytes.append(chunk, got);
    HRESULT result = ok ? S_OK : HresultOfLastError();
    CloseHandle(file);
    if (FAILED(result)) return result;
    world::internal::ShellLinkData loaded;
    // Decoding goes into a local record, so a file that does not decode leaves the object as it
    // was.
    if (!world::internal::DecodeShellLink(bytes, &loaded)) return E_FAIL;
    // A successful load replaces every field, remembers the path and counts as unsaved-free.
    link_ = loaded;
    currentFile_ = path;
    dirty_ = false;
    return S_OK;
  }
  // Writes the link to `fileName` (NULL: the remembered file). A failure of the file layer
  // comes back as its HRESULT_FROM_WIN32 and leaves no partial file behind.
  HRESULT STDMETHODCALLTYPE Save(LPCOLESTR fileName, BOOL remember) override {
    std::string path;
    if (fileName == NULL) {
      // With no name given and no remembered file there is nowhere to save, so the call fails with
      // E_INVALIDARG.
      if (currentFile_.empty()) return E_INVALIDARG;
      path = currentFile_;
    } else if (!world::internal::WideToAnsi(WideOf(fileName), &path) || path.empty()) {
      return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    }
    // The fault hook fires before any file is created.
    if (world::internal::FaultFires("IPersistFile::Save", path)) return HresultOfLastError();
    world::internal::ShellLinkData link = link_;
    // Target attributes, times and size are filled into the copy at save time, so link_ itself is
    // not changed by saving.
    DescribeTarget(&link);
    std::string bytes = world::internal::EncodeShellLink(link);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return HresultOfLastError();
    DWORD written = 0;
    HRESULT result = S_OK;
    if (!WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, NULL))
      result = HresultOfLastError();
    else if (written != bytes.size())
      result = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    // A failing close also fails the save, unless an earlier error is already recorded.
    if (!CloseHandle(file) && SUCCEEDED(result)) result = HresultOfLastError();
    if (FAILED(result)) {
      // The file was created with CREATE_ALWAYS, so on any write or close failure it is deleted.
      DeleteFileA(path.c_str());
      return result;
    }
    // Saving to a given name with remember FALSE leaves both the remembered file and the dirty
    // flag alone.
    if (remember || fileName == NULL) currentFile_ = path;
    if (remember || fileName == NULL) dirty_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return S_OK; }
  // The remembered file as UTF-16 in memory of the shell allocator; S_FALSE when none.
  HRESULT STDMETHODCALLTYPE GetCurFile(LPWSTR* fileName) override {
    if (fileName == NULL) return E_POINTER;
    *fileName = NULL;
    LPMALLOC allocator = NULL;
    // The string comes from the shell allocator so that the caller can free it with CoTaskMemFree.
    if (FAILED(SHGetMalloc(&allocator)) || allocator == NULL) return E_OUTOFMEMORY;
    std::u16string wide = world::internal::AnsiToWide(currentFile_);
    WCHAR* copy = (WCHAR*)allocator->Alloc((wide.size() + 1) * sizeof(WCHAR));
    // Release on the static allocator returns a fixed count and keeps it alive, so it may be
    // released before the copy is used.
    allocator->Release();
    if (copy == NULL) return E_OUTOFMEMORY;
    for (size_t i = 0; i < wide.size(); ++i) copy[i] = (WCHAR)wide[i];
    copy[wide.size()] = 0;
    *fileName = copy;
    // Even with no remembered file an empty string is allocated and handed out with S_FALSE, so
    // the caller frees it in both cases.
    return currentFile_.empty() ? S_FALSE : S_OK;
  }

 private:
  ULONG references_ = 1;
  bool dirty_ = false;
  world::internal::ShellLinkData link_;
  std::string currentFile_;
};

}  // namespace

namespace world {

int ShellLinkObjectsAlive() { return objectsAlive; }

// Gives info with valid left false when the file is missing or does not decode. The relative path,
// the hotkey and the target's times are not carried over.
ShellLinkInfo ReadShellLink(const std::string& path) {
  ShellLinkInfo info;
  if (!FileExists(path)) return info;
  internal::ShellLinkData link;
  if (!internal::DecodeShellLink(FileBytes(path), &link)) return info;
  info.valid = true;
  info.target = link.target;
  info.workingFolder = link.workingFolder;
  info.description = link.description;
  info.arguments = link.arguments;
  info.iconPath = link.iconPath;
  info.iconIndex = link.iconIndex;
  info.showCommand = link.showCommand;
  return info;
}

namespace internal {

// The object's own reference is dropped after the query. On success the caller holds the only one;
// on E_NOINTERFACE the count reaches zero and the object is deleted.
HRESULT CreateShellLinkObject(REFIID iid, void** object) {
  ShellLinkObject* link = new ShellLinkObject();
  HRESULT result = link->QueryInterface(iid, object);
  link->Release();
  return result;
}

}  // namespace internal
}  // namespace world

namespace world {
namespace shell {
// Only the counter is zeroed; live objects are not touched, and the destructor's guard keeps the
// count from going below zero afterwards.
void ResetShellLinks() { objectsAlive = 0; }
}  // namespace shell
}  // namespace world
