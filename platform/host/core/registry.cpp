// The registry of the world: one tree of keys and values per hive, names compared without
// case, writes under HKEY_LOCAL_MACHINE and HKEY_USERS kept for administrators.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/host/core/core.h"

namespace world {
namespace core {
namespace {

// Returned by the calls below when the key a handle names is no longer in the tree, for example
// after RegDeleteKeyA removed it while the handle stayed open.
const LONG kErrorKeyDeleted = 1018;
// Returned only by RegSetValueExA, when it is given no data pointer but a non-zero size.
const LONG kErrorNoAccess = 998;
// If the mapped rights hold any of these bits, opening a key in a protected hive fails. The
// generic bits are listed because MapGenericRights keeps the caller's original bits alongside the
// specific ones it adds.
const REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x00010000 /* DELETE */ |
                            0x00040000 /* WRITE_DAC */ | 0x00080000 /* WRITE_OWNER */ | GENERIC_WRITE | GENERIC_ALL;

// kHiveCount sizes the arrays. The kClassesRoot slot is never reached through Locate, is skipped
// by SerializeRegistry and is rejected by DeserializeRegistry.
enum Hive { kClassesRoot, kCurrentUser, kLocalMachine, kUsers, kHiveCount };
const char* const kHiveNames[kHiveCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                            "HKEY_USERS"};

struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
};

// Names are matched without case because both maps are keyed by cp1252::Upper of the name. The
// name field keeps the spelling used when the key was made. Hive roots leave name empty.
struct Key {
  std::string name;
  std::map<std::string, std::unique_ptr<Key>> children;  // by upper-case name
  std::map<std::string, Value> values;                   // by upper-case name
};

// There is one root per Hive, and every path starts from one of them.
Key hives[kHiveCount];

// An open key: where it is, and the rights it was opened with.
struct KeyHandle {
  Hive hive;
  // This is the path from the hive root, in the spelling the caller gave. Handles store a path
  // rather than a Key pointer, so a handle survives a deleted key. Recreating a key with the same
  // name makes an old handle work again.
  std::vector<std::string> path;
  REGSAM access;
};

// This set holds every handle handed out. Membership is the only test of validity, so an HKEY that
// was never issued, or was already closed, is rejected without being dereferenced.
std::set<KeyHandle*>& OpenKeys() {
  static std::set<KeyHandle*> keys;
  return keys;
}

// The caller's bits are kept and the specific rights are added to them. For example, GENERIC_READ
// gives GENERIC_READ|KEY_READ. MAXIMUM_ALLOWED is treated as all access.
REGSAM MapGenericRights(REGSAM desired) {
  REGSAM rights = desired;
  if (desired & GENERIC_READ) rights |= KEY_READ;
  if (desired & GENERIC_WRITE) rights |= KEY_WRITE;
  if (desired & (GENERIC_ALL | 0x02000000 /* MAXIMUM_ALLOWED */)) rights |= KEY_ALL_ACCESS;
  return rights;
}

// The place and rights a handle stands for; false for a handle that is not a key.
bool Locate(HKEY key, KeyHandle* out) {
  if (key == HKEY_CLASSES_ROOT) {
    // HKEY_CLASSES_ROOT shows the machine's classes.
    *out = {kLocalMachine, {"Software", "Classes"}, KEY_ALL_ACCESS};
    return true;
  }
  if (key == HKEY_CURRENT_USER) *out = {kCurrentUser, {}, KEY_ALL_ACCESS};
  else if (key == HKEY_LOCAL_MACHINE) *out = {kLocalMachine, {}, KEY_ALL_ACCESS};
  else if (key == HKEY_USERS) *out = {kUsers, {}, KEY_ALL_ACCESS};
  else {
    // The cast alone reads nothing: the handle is copied only after the set confirms it is live.
    KeyHandle* handle = reinterpret_cast<KeyHandle*>(key);
    if (!OpenKeys().count(handle)) return false;
    *out = *handle;
  }
  return true;
}

bool IsPredefined(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS;
}

// Only the local machine and users hives are protected, and only when the machine is not run as
// administrator.
bool Protected(Hive hive) { return (hive == kLocalMachine || hive == kUsers) && !TheMachine().administrator; }

// Splits a sub-key text into names; false for one Windows refuses (a leading backslash).
bool SplitSubKey(LPCSTR subKey, std::vector<std::string>* parts) {
  // A null sub-key yields no parts, which means the key itself. Empty segments from doubled or
  // trailing backslashes are dropped, so "A\\B\" gives {"A", "B"}.
  parts->clear();
  if (!subKey) return true;
  if (subKey[0] == '\\') return false;
  std::string current;
  for (const char* p = subKey; *p; p++) {
    if (*p == '\\') {
      if (!current.empty()) parts->push_back(current);
      current.clear();
    } else {
      current += *p;
    }
  }
  if (!current.empty()) parts->push_back(current);
  return true;
}

// An empty path returns the hive root, and a missing name anywhere along the path gives nullptr.
Key* Find(Hive hive, const std::vector<std::string>& path) {
  Key* key = &hives[hive];
  for (const std::string& name : path) {
    auto found = key->children.find(cp1252::Upper(name));
    if (found == key->children.end()) return nullptr;
    key = found->second.get();
  }
  return key;
}

Key* FindOrCreate(Hive hive, const std::vector<std::string>& path, bool* created) {
  Key* key = &hives[hive];
  if (created) *created = false;
  for (const std::string& name : path) {
    // operator[] inserts a null entry for a missing name, and the check below fills it in. created
    // reports whether any key along the path was new.
    std::unique_ptr<Key>& child = key->children[cp1252::Upper(name)];
    if (!child) {
      child.reset(new Key);
      child->name = name;
      if (created) *created = true;
    }
    key = child.get();
  }
  return key;
}

// For example, kLocalMachine with {"Software", "Classes"} gives
// "HKEY_LOCAL_MACHINE\Software\Classes".
std::string PathText(Hive hive, const std::vector<std::string>& path) {
  std::string text = kHiveNames[hive];
  for (const std::string& name : path) text += "\\" + name;
  return text;
}

std::vector<std::string> Joined(const std::vector<std::string>& base, const std::vector<std::string>& more) {
  std::vector<std::string> path = base;
  path.insert(path.end(), more.begin(), more.end());
  return path;
}

HKEY NewHandle(Hive hive, const std::vector<std::string>& path, REGSAM access) {
  // The handle is owned by OpenKeys until RegCloseKey or ResetRegistry deletes it.
  KeyHandle* handle = new KeyHandle{hive, path, access};
  OpenKeys().insert(handle);
  return reinterpret_cast<HKEY>(handle);
}

// Reports the thread's last error as the result of a call whose injected fault fired.
LONG Failed() { return (LONG)GetLastError(); }

void SerializeKey(std::string& out, Hive hive, std::vector<std::string>& path, const Key& key) {
  // The hive name is cut from the path text, so the root's path is empty and every deeper path
  // starts with a backslash. DeserializeRegistry skips that backslash.
  std::string where = std::to_string((int)hive) + " " + HexEncode(PathText(hive, path).substr(strlen(kHiveNames[hive])));
  out += "K " + where + "\n";
  for (const auto& [upper, value] : key.values)
    out += "V " + where + " " + HexEncode(value.name) + " " + std::to_string(value.type) + " " + HexEncode(value.data) + "\n";
  // Children are written in the order of their upper-case keys. The path is pushed and popped
  // around each child, so the caller's vector comes back unchanged.
  for (const auto& [upper, child] : key.children) {
    path.push_back(child->name);
    SerializeKey(out, hive, path, *child);
    path.pop_back();
  }
}

}  // namespace

void ResetRegistry() {
  // Every HKEY the program still holds becomes invalid here, because the set that vouches for
  // handles is emptied.
  for (KeyHandle* handle : OpenKeys()) delete handle;
  OpenKeys().clear();
  for (Key& hive : hives) {
    hive.children.clear();
    hive.values.clear();
  }
  // The keys every Windows machine has.
  FindOrCreate(kLocalMachine, {"Software", "Classes"}, nullptr);
  FindOrCreate(kCurrentUser, {"Software"}, nullptr);
  FindOrCreate(kUsers, {".DEFAULT", "Software"}, nullptr);
}

std::string SerializeRegistry() {
  std::string out;
  // The loop starts after kClassesRoot, because nothing is ever stored in that slot.
  for (int hive = kCurrentUser; hive < kHiveCount; hive++) {
    std::vector<std::string> path;
    SerializeKey(out, (Hive)hive, path, hives[hive]);
  }
  return out;
}

void DeserializeRegistry(const std::string& text) {
  // Resetting first means the result holds only the text's keys plus the default keys.
  ResetRegistry();
  for (const std::string& line : Lines(text)) {
    std::vector<std::string> fields;
    size_t from = 0;
    // Using <= keeps a trailing empty field. "K 2 " splits into "K", "2" and "", and that empty
    // third field stands for the hive root.
    while (from <= line.size()) {
      size_t space = line.find(' ', from);
      if (space == std::string::npos) space = line.size();
      fields.push_back(line.substr(from, space - from));
      from = space + 1;
    }
    if (fields.size() < 3 || (fields[0] != "K" && fields[0] != "V")) continue;
    int hive = atoi(fields[1].c_str());
    // This also rejects a field that atoi cannot read, since it yields 0 (kClassesRoot).
    if (hive <= kClassesRoot || hive >= kHiveCount) continue;
    std::vector<std::string> path;
    std::string pathText = HexDecode(fields[2]);
    // A "K" line only creates its key. A "V" line creates its key too, so a value still loads even
    // if its key line is missing.
    SplitSubKey(pathText.c_str() + (pathText.empty() ? 0 : 1), &path);
    Key* key = FindOrCreate((Hive)hive, path, nullptr);
    if (fields[0] == "V" && fields.size() >= 6) {
      Value value;
      value.name = HexDecode(fields[3]);
      value.type = (DWORD)strtoul(fields[4].c_str(), nullptr, 10);
      value.data = HexDecode(fields[5]);
      key->values[cp1252::Upper(value.name)] = value;
    }
  }
}

// For the world's own access: the hive and path of a root and sub-key text.
bool WorldPlace(HKEY root, const std::string& subKey, Hive* hive, std::vector<std::string>* path) {
  KeyHandle place;
  std::vector<std::string> parts;
  // Only predefined roots are accepted here. These paths do no fault injection and check neither
  // access rights nor protection.
  if (!IsPredefined(root) || !Locate(root, &place) || !SplitSubKey(subKey.c_str(), &parts)) return false;
  *hive = place.hive;
  *path = Joined(place.path, parts);
  return true;
}

}  // namespace core

// A default RegistryValue is returned whenever the sub-key, key or value is missing.
RegistryValue ReadValue(HKEY root, const std::string& subKey, const std::string& name) {
  RegistryValue result;
  core::Hive hive;
  std::vector<std::string> path;
  if (!core::WorldPlace(root, subKey, &hive, &path)) return result;
  core::Key* key = core::Find(hive, path);
  if (!key) return result;
  auto found = key->values.find(cp1252::Upper(name));
  if (found == key->values.end()) return result;
  result.present = true;
  result.type = found->second.type;
  result.data = found->second.data;
  return result;
}

void WriteValue(HKEY root, const std::string& subKey, const std::string& name, DWORD type, const std::string& data) {
  core::Hive hive;
  std::vector<std::string> path;
  if (!core::WorldPlace(root, subKey, &hive, &path)) return;
  // Missing keys along the path are created. A sub-key that SplitSubKey refuses makes the write do
  // nothing.
  core::Key* key = core::FindOrCreate(hive, path, nullptr);
  core::Value& value = key->values[cp1252::Upper(name)];
  value.name = name;
  value.type = type;
  value.data = data;
}

bool RemoveValue(HKEY root, const std::string& subKey, const std::string& name) {
  core::Hive hive;
  std::vector<std::string> path;
  if (!core::WorldPlace(root, subKey, &hive, &path)) return false;
  core::Key* key = core::Find(hive, path);
  // Returns true only if a value was actually removed. The key stays even when it is left empty.
  return key != nullptr && key->values.erase(cp1252::Upper(name)) > 0;
}

bool KeyExists(HKEY root, const std::string& subKey) {
  core::Hive hive;
  std::vector<std::string> path;
  return core::WorldPlace(root, subKey, &hive, &path) && core::Find(hive, path) != nullptr;
}

}  // namespace world

using namespace world::core;

LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
  KeyHandle base;
  bool located = Locate(key, &base);
  std::vector<std::string> parts;
  bool splits = SplitSubKey(subKey, &parts);
  std::string where = located ? PathText(base.hive, Joined(base.path, parts)) : "";
  // The fault check runs before any argument check, so an injected failure takes priority. An
  // invalid handle is reported with an empty place.
  if (world::internal::FaultFires("RegOpenKeyExA", where)) return Failed();
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (!located) return ERROR_INVALID_HANDLE;
  if (!splits) return ERROR_BAD_PATHNAME;
  // A handle whose own key is gone gets kErrorKeyDeleted, while a missing sub-key gets
  // ERROR_FILE_NOT_FOUND.
  if (!Find(base.hive, base.path)) return kErrorKeyDeleted;
  std::vector<std::string> path = Joined(base.path, parts);
  if (!Find(base.hive, path)) return ERROR_FILE_NOT_FOUND;
  REGSAM rights = MapGenericRights(desired);
  // A protected hive still allows read-only opens. Only requests that carry a write bit are
  // refused.
  if (Protected(base.hive) && (rights & kWriteRights)) return ERROR_ACCESS_DENIED;
  *result = NewHandle(base.hive, path, rights);
  return ERROR_SUCCESS;
}

LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options, REGSAM desired,
                            LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition) {
  KeyHandle base;
  bool located = Locate(key, &base);
  std::vector<std::string> parts;
  bool splits = SplitSubKey(subKey, &parts);
  std::string where = located ? PathText(base.hive, Joined(base.path, parts)) : "";
  if (world::internal::FaultFires("RegCreateKeyExA", where)) return Failed();
  if (!result || !subKey) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (!located) return ERROR_INVALID_HANDLE;
  if (!splits) return ERROR_BAD_PATHNAME;
  if (!Find(base.hive, base.path)) return kErrorKeyDeleted;
  std::vector<std::string> path = Joined(base.path, parts);
  bool exists = Find(base.hive, path) != nullptr;
  REGSAM rights = MapGenericRights(desired);
  // A non-administrator can neither create a key in a protected hive nor open an existing one
  // there for writing.
  if (Protected(base.hive) && (!exists || (rights & kWriteRights))) return ERROR_ACCESS_DENIED;
  // The base handle needs KEY_CREATE_SUB_KEY only when a key will actually be made. Predefined
  // roots carry KEY_ALL_ACCESS.
  if (!exists && !(base.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  bool created = false;
  FindOrCreate(base.hive, path, &created);
  // The disposition reports a new key if any key along the path was created, not only the last
  // one.
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(base.hive, path, rights);
  return ERROR_SUCCESS;
}

LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                             LPDWORD dataSize) {
  KeyHandle place;
  bool located = Locate(key, &place);
  std::string where = located ? PathText(place.hive, place.path) + "\\" + (valueName ? valueName : "") : "";
  if (world::internal::FaultFires("RegQueryValueExA", where)) return Failed();
  if (!located) return ERROR_INVALID_HANDLE;
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  Key* found = Find(place.hive, place.path);
  if (!found) return kErrorKeyDeleted;
  if (!(place.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  // A null name means the default value, which is stored under the empty name.
  auto value = found->values.find(cp1252::Upper(valueName ? valueName : ""));
  if (value == found->values.end()) return ERROR_FILE_NOT_FOUND;
  DWORD size = (DWORD)value->second.data.size();
  if (type) *type = value->second.type;
  if (!data) {
    if (dataSize) *dataSize = size;
    return ERROR_SUCCESS;
  }
  // The type is written even here. With 10 bytes stored and *dataSize set to 8, nothing is copied,
  // *dataSize becomes 10, and ERROR_MORE_DATA is returned.
  if (*dataSize < size) {
    *dataSize = size;
    return ERROR_MORE_DATA;
  }
  memcpy(data, value->second.data.data(), size);
  *dataSize = size;
  return ERROR_SUCCESS;
}

LONG WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize) {
  KeyHandle place;
  bool located = Locate(key, &place);
  std::string where = located ? PathText(place.hive, place.path) + "\\" + (valueName ? valueName : "") : "";
  if (world::internal::FaultFires("RegSetValueExA", where)) return Failed();
  if (!located) return ERROR_INVALID_HANDLE;
  Key* found = Find(place.hive, place.path);
  if (!found) return kErrorKeyDeleted;
  // In a protected hive, every value write is refused, whatever rights the handle holds.
  if (Protected(place.hive) || !(place.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!data && dataSize > 0) return kErrorNoAccess;
  // The lookup key is upper-case while the name is overwritten. So setting "Foo" and then "FOO"
  // keeps one value, spelled "FOO".
  Value& value = found->values[cp1252::Upper(valueName ? valueName : "")];
  value.name = valueName ? valueName : "";
  value.type = type;
  // A null data pointer with size zero stores empty data.
  value.data.assign(reinterpret_cast<const char*>(data), data ? dataSize : 0);
  return ERROR_SUCCESS;
}

LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName) {
  KeyHandle place;
  bool located = Locate(key, &place);
  std::string where = located ? PathText(place.hive, place.path) + "\\" + (valueName ? valueName : "") : "";
  if (world::internal::FaultFires("RegDeleteValueA", where)) return Failed();
  if (!located) return ERROR_INVALID_HANDLE;
  Key* found = Find(place.hive, place.path);
  if (!found) return kErrorKeyDeleted;
  if (Protected(place.hive) || !(place.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  // A missing value reports ERROR_FILE_NOT_FOUND after the access checks have passed.
  if (found->values.erase(cp1252::Upper(valueName ? valueName : "")) == 0) return ERROR_FILE_NOT_FOUND;
  return ERROR_SUCCESS;
}

LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  KeyHandle base;
  bool located = Locate(key, &base);
  std::vector<std::string> parts;
  bool splits = SplitSubKey(subKey, &parts);
  std::string where = located ? PathText(base.hive, Joined(base.path, parts)) : "";
  if (world::internal::FaultFires("RegDeleteKeyA", where)) return Failed();
  if (!located) return ERROR_INVALID_HANDLE;
  // The sub-key is required here, unlike in RegOpenKeyExA.
  if (!subKey || !splits) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> path = Joined(base.path, parts);
  if (path.empty()) return ERROR_ACCESS_DENIED;  // a hive itself
  Key* found = Find(base.hive, path);
  if (!found) return ERROR_FILE_NOT_FOUND;
  // Only keys without sub-keys can be deleted. The handle's access bits are not checked.
  if (Protected(base.hive) || !found->children.empty()) return ERROR_ACCESS_DENIED;
  std::vector<std::string> parentPath(path.begin(), path.end() - 1);
  // The parent exists because the key was just found beneath it. Handles still open on the removed
  // key then get kErrorKeyDeleted.
  Find(base.hive, parentPath)->children.erase(cp1252::Upper(path.back()));
  return ERROR_SUCCESS;
}

LONG WINAPI RegCloseKey(HKEY key) {
  // Closing a predefined root succeeds and does nothing.
  if (IsPredefined(key)) return ERROR_SUCCESS;
  KeyHandle* handle = reinterpret_cast<KeyHandle*>(key);
  // Erasing first means a second close of the same handle returns ERROR_INVALID_HANDLE instead of
  // deleting it twice.
  if (!OpenKeys().erase(handle)) return ERROR_INVALID_HANDLE;
  delete handle;
  return ERROR_SUCCESS;
}
