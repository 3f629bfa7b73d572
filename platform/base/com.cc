/*
 * Maps class ids to factory functions and offers COM-style creation, GUID and start-up calls
 * around that map. Creation runs through Lookup, which reads the shared registry under its mutex
 * and then asks the filter with the mutex released; the factory it returns creates the object or
 * hands itself out. Classes may be replaced or removed while callers still use their factories,
 * since old factory objects stay alive in the registry. The start-up counters are thread-local,
 * and creation does not consult them.
 */
#include "platform/base/com.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

IUnknown::~IUnknown() = default;

namespace {

// Orders GUIDs by their raw bytes. That is enough for a map key, though it is not numeric order on
// a little-endian machine.
struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const {
    return std::memcmp(&a, &b, sizeof(GUID)) < 0;
  }
};

// The factory object of one registered class: static, never counted down to deletion.
class Factory : public IClassFactory {
 public:
  explicit Factory(platform::ClassFactoryFn fn) : fn_(fn) {}
  // Fixed counts: the registry's shared_ptr owns the object, so a caller's Release must not delete
  // it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return fn_(iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  platform::ClassFactoryFn fn_;
};

struct Registry {
  std::mutex mutex;
  // Factories are kept even after their class is removed: a caller may still hold one.
  std::map<GUID, std::shared_ptr<Factory>, GuidLess> classes;
  std::vector<std::shared_ptr<Factory>> retired;
  std::function<bool(const CLSID&)> filter;
};

Registry& TheRegistry() {
  // Allocated once and not destroyed, so threads and static destructors running at exit can still
  // reach it.
  static Registry* registry = new Registry;
  return *registry;
}

// The factory of a class that may be created; null with *error set otherwise.
Factory* Lookup(REFCLSID clsid, HRESULT* error) {
  std::function<bool(const CLSID&)> filter;
  Factory* factory = nullptr;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Copied so that the filter can run after the lock is released; a filter that itself registers
    // or creates a class would otherwise lock the non-recursive mutex twice.
    filter = r.filter;
    auto it = r.classes.find(clsid);
    // The raw pointer outlives the lock because RegisterComClass moves a replaced factory to
    // 'retired' instead of freeing it.
    if (it != r.classes.end()) factory = it->second.get();
  }
  // Refusal is tested before the missing class, so a refused class reports E_FAIL even when it was
  // not registered.
  if (filter && filter(clsid)) {
    *error = E_FAIL;
    return nullptr;
  }
  if (factory == nullptr) *error = REGDB_E_CLASSNOTREG;
  return factory;
}

thread_local int com_init_count = 0;
thread_local int ole_init_count = 0;

int HexValue(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool ReadHex(const WCHAR* text, int digits, uint64_t& value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    int v = HexValue(text[i]);
    if (v < 0) return false;
    // For "1F": 0 * 16 + 1 = 1, then 1 * 16 + 15 = 31.
    value = value * 16 + static_cast<uint64_t>(v);
  }
  return true;
}

}  // namespace

namespace platform {

void RegisterComClass(const CLSID& clsid, ClassFactoryFn factory) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.classes.find(clsid);
  if (it != r.classes.end()) {
    r.retired.push_back(it->second);
    r.classes.erase(it);
  }
  if (factory != nullptr) r.classes.emplace(clsid, std::make_shared<Factory>(factory));
}

void SetComCreationFilter(std::function<bool(const CLSID&)> refuse) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.filter = std::move(refuse);
}

}  // namespace platform

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }
HRESULT CoInitializeEx(void*, DWORD) { return com_init_count++ == 0 ? S_OK : S_FALSE; }
void CoUninitialize() {
  if (com_init_count > 0) --com_init_count;
}
HRESULT OleInitialize(void*) {
  // An OLE start also counts as a COM start, so a CoInitialize after it on the same thread returns
  // S_FALSE. OleUninitialize gives both counts back.
  CoInitialize(nullptr);
  return ole_init_count++ == 0 ? S_OK : S_FALSE;
}
void OleUninitialize() {
  if (ole_init_count > 0) {
    --ole_init_count;
    CoUninitialize();
  }
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  HRESULT error = S_OK;
  Factory* factory = Lookup(clsid, &error);
  if (factory == nullptr) {
    // E_FAIL from Lookup means the filter refused the class, the one case where *out must stay as
    // the caller left it.
    if (error != E_FAIL) *out = nullptr;
    return error;
  }
  return factory->CreateInstance(outer, iid, out);
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD, void*, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  HRESULT error = S_OK;
  Factory* factory = Lookup(clsid, &error);
  if (factory == nullptr) {
    if (error != E_FAIL) *out = nullptr;
    return error;
  }
  return factory->QueryInterface(iid, out);
}

HRESULT CLSIDFromString(const WCHAR* text, CLSID* out) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text == nullptr || out == nullptr) return CO_E_CLASSSTRING;
  // Counting stops at 39, which already fails the length test, so overlong text is not scanned to
  // its end.
  size_t length = 0;
  while (length < 39 && text[length] != u'\0') ++length;
  if (length != 38 || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' || text[14] != u'-' ||
      text[19] != u'-' || text[24] != u'-')
    return CO_E_CLASSSTRING;
  GUID guid;
  uint64_t v;
  if (!ReadHex(text + 1, 8, v)) return CO_E_CLASSSTRING;
  guid.Data1 = static_cast<uint32_t>(v);
  if (!ReadHex(text + 10, 4, v)) return CO_E_CLASSSTRING;
  guid.Data2 = static_cast<uint16_t>(v);
  if (!ReadHex(text + 15, 4, v)) return CO_E_CLASSSTRING;
  guid.Data3 = static_cast<uint16_t>(v);
  // Offsets 20 and 22 read the fourth group; the jump to 25 steps over the hyphen at 24.
  static const int kByteOffsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text + kByteOffsets[i], 2, v)) return CO_E_CLASSSTRING;
    guid.Data4[i] = static_cast<uint8_t>(v);
  }
  *out = guid;
  return S_OK;
}

HRESULT IIDFromString(const WCHAR* text, IID* out) { return CLSIDFromString(text, out); }

int StringFromGUID2(const GUID& guid, WCHAR* out, int size) {
  if (out == nullptr || size < 39) return 0;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  for (int i = 0; i < 39; ++i) out[i] = static_cast<WCHAR>(buffer[i]);
  return 39;
}

HRESULT CoCreateGuid(GUID* out) {
  if (out == nullptr) return E_POINTER;
  uint8_t bytes[16];
  size_t filled = 0;
  while (filled < sizeof bytes) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop asks
    // for the rest.
    ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return E_FAIL;
    }
    filled += static_cast<size_t>(n);
  }
  std::memcpy(out, bytes, sizeof bytes);
  // Puts version 4 in the top four bits, so 0xABCD becomes 0x4BCD. The next line sets the top two
  // bits of its byte to the variant 10, so 0xFF becomes 0xBF.
  out->Data3 = static_cast<uint16_t>((out->Data3 & 0x0FFF) | 0x4000);
  out->Data4[0] = static_cast<uint8_t>((out->Data4[0] & 0x3F) | 0x80);
  return S_OK;
}
