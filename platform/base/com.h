// A small class-factory registry in place of COM. The few objects the program creates by class
// id (the XML document, the image object, the web browser) register a factory function under
// their CLSID; CoCreateInstance and CoGetClassObject look it up. A creation filter (installed
// by the COM class blocker) can refuse classes: the call then fails with E_FAIL and leaves the
// out pointer untouched. Registration, the filter and creation are safe from any thread; the
// filter and factories run without the registry's lock held.
#pragma once

#include <functional>

#include "platform/base/win_types.h"

struct IUnknown {
  virtual ~IUnknown();
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

extern const IID IID_IUnknown;       // {00000000-0000-0000-C000-000000000046}
extern const IID IID_IClassFactory;  // {00000001-0000-0000-C000-000000000046}
extern const GUID GUID_NULL;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_ALL = 0x17;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

namespace platform {

// Creates an object of the class with interface 'iid' into *out (S_OK), or fails leaving
// *out null.
using ClassFactoryFn = HRESULT (*)(REFIID iid, void** out);
// Registers or replaces the factory of 'clsid'; a null factory removes the class.
void RegisterComClass(const CLSID& clsid, ClassFactoryFn factory);
// 'refuse' returns true for classes that must not be created; an empty function removes it.
void SetComCreationFilter(std::function<bool(const CLSID&)> refuse);

}  // namespace platform

// Counted per thread: S_OK for the first call on a thread, S_FALSE for nested ones.
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();
HRESULT OleInitialize(void* reserved);
void OleUninitialize();

// E_POINTER for a null 'out'; CLASS_E_NOAGGREGATION for an outer object; E_FAIL for a class the
// filter refuses (*out untouched); REGDB_E_CLASSNOTREG for an unknown class (*out null).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);
// The class's factory object (IID_IClassFactory or IID_IUnknown); same errors as above.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* server_info, REFIID iid, void** out);

// Only the braced form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", hexadecimal in either case,
// nothing around it: S_OK, or CO_E_CLASSSTRING (and *out untouched).
HRESULT CLSIDFromString(const WCHAR* text, CLSID* out);
HRESULT IIDFromString(const WCHAR* text, IID* out);
// Upper-case braced form; returns the units written with the terminator (39), or 0 when 'size'
// is too small.
int StringFromGUID2(const GUID& guid, WCHAR* out, int size);
// A random version-4 GUID.
HRESULT CoCreateGuid(GUID* out);
