/*
 * Exercises COM object creation inside the process, the text form of class ids and the per-thread
 * initialisation count. The fixture registers CreateThing under kThingClass before each of its
 * tests; CoCreateInstance, or a factory from CoGetClassObject, then leads to that function, which
 * makes a Thing and asks it for the wanted interface. A creation filter can refuse a class on both
 * routes. Registration and filter outlive a single test, so TearDown clears them.
 */
#include "platform/base/com.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

const CLSID kThingClass = {
    0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
const IID kThingIid = {0xCAFEBABE, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};

// A minimal reference-counted object. It is born with one reference, owned by its creator, and
// deletes itself when the last one is released, so it must live on the heap.
struct Thing : IUnknown {
  ULONG refs = 1;
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    // The count is copied first because the member no longer exists after the delete.
    ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == kThingIid) {
      // The pointer handed out carries its own reference, which the caller must release.
      AddRef();
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
};

HRESULT CreateThing(REFIID iid, void** out) {
  auto* thing = new Thing;
  HRESULT hr = thing->QueryInterface(iid, out);
  // Gives up the creator's reference. On success the count goes 1, 2, 1 and the caller is the sole
  // owner; when the interface is refused it goes from 1 to 0 and the object is freed here.
  thing->Release();
  return hr;
}

class ComTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::RegisterComClass(kThingClass, &CreateThing); }
  void TearDown() override {
    platform::SetComCreationFilter(nullptr);
    // A null function takes the registration away.
    platform::RegisterComClass(kThingClass, nullptr);
  }
};

TEST_F(ComTest, CreatesRegisteredClasses) {
  void* out = nullptr;
  ASSERT_EQ(CoCreateInstance(kThingClass, nullptr, CLSCTX_INPROC_SERVER, kThingIid, &out), S_OK);
  ASSERT_NE(out, nullptr);
  static_cast<IUnknown*>(out)->Release();

  // Starts from a non-null value, so that the null found afterwards shows that the failed call
  // cleared it.
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(kThingClass, nullptr, CLSCTX_ALL, IID_IClassFactory, &out),
            E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // An interface id serves here as a class id that nobody registered.
  EXPECT_EQ(CoCreateInstance(kThingIid, nullptr, CLSCTX_ALL, IID_IUnknown, &out),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(kThingClass, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);

  ASSERT_EQ(CoGetClassObject(kThingClass, CLSCTX_ALL, nullptr, IID_IClassFactory, &out), S_OK);
  auto* factory = static_cast<IClassFactory*>(out);
  void* made = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &made), S_OK);
  static_cast<IUnknown*>(made)->Release();
  EXPECT_EQ(factory->CreateInstance(static_cast<IUnknown*>(made), IID_IUnknown, &made),
            CLASS_E_NOAGGREGATION);
  factory->Release();
}

TEST_F(ComTest, FilterRefusesWithoutTouchingTheOutPointer) {
  // Returning true means that the class is refused.
  platform::SetComCreationFilter([](const CLSID& clsid) { return clsid == kThingClass; });
  void* sentinel = reinterpret_cast<void*>(0x1234);
  void* out = sentinel;
  EXPECT_EQ(CoCreateInstance(kThingClass, nullptr, CLSCTX_ALL, kThingIid, &out), E_FAIL);
  // Unlike the E_NOINTERFACE case, a refusal by the filter leaves the caller's pointer as it was.
  EXPECT_EQ(out, sentinel);
  EXPECT_EQ(CoGetClassObject(kThingClass, CLSCTX_ALL, nullptr, IID_IClassFactory, &out), E_FAIL);
  EXPECT_EQ(out, sentinel);
  platform::SetComCreationFilter(nullptr);
  ASSERT_EQ(CoCreateInstance(kThingClass, nullptr, CLSCTX_ALL, kThingIid, &out), S_OK);
  static_cast<IUnknown*>(out)->Release();
}

TEST(ClsidTest, ParsesOnlyTheBracedForm) {
  struct Case {
    const char16_t* text;
    HRESULT result;
  } cases[] = {
      {u"{12345678-9ABC-DEF0-0123-456789ABCDEF}", S_OK},
      {u"{12345678-9abc-def0-0123-456789abcdef}", S_OK},
      {u"12345678-9ABC-DEF0-0123-456789ABCDEF", CO_E_CLASSSTRING},     // no braces
      {u" {12345678-9ABC-DEF0-0123-456789ABCDEF}", CO_E_CLASSSTRING},  // blank before
      {u"{12345678-9ABC-DEF0-0123-456789ABCDEF} ", CO_E_CLASSSTRING},  // blank after
      {u"{12345678-9ABC-DEF0-0123-456789ABCDEG}", CO_E_CLASSSTRING},   // not hex
      {u"{12345678-9ABC-DEF0-0123-456789ABCDE}", CO_E_CLASSSTRING},    // short
      {u"{12345678-9ABC-DEF0+0123-456789ABCDEF}", CO_E_CLASSSTRING},   // wrong separator
      {u"{123456789ABC-DEF0-0123-456789ABCDEF-}", CO_E_CLASSSTRING},
      {u"", CO_E_CLASSSTRING},
  };
  for (const Case& c : cases) {
    // Starting from GUID_NULL lets the failing cases check that no partly parsed id is left
    // behind.
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(CLSIDFromString(c.text, &clsid), c.result) << static_cast<int>(&c - cases);
    if (c.result == S_OK) {
      EXPECT_TRUE(clsid == kThingClass);
    } else {
      EXPECT_TRUE(clsid == GUID_NULL);
    }
  }
  CLSID clsid;
  EXPECT_EQ(CLSIDFromString(nullptr, &clsid), CO_E_CLASSSTRING);
}

TEST(ClsidTest, FormatsAndMakesGuids) {
  // Room for 32 hex digits, four hyphens, two braces and the terminator: 39 units. With 38 the
  // call returns 0, as it does not cut the text short.
  WCHAR text[39];
  EXPECT_EQ(StringFromGUID2(kThingClass, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{12345678-9ABC-DEF0-0123-456789ABCDEF}");
  EXPECT_EQ(StringFromGUID2(kThingClass, text, 38), 0);

  GUID a, b;
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_FALSE(a == b);
  EXPECT_EQ(a.Data3 >> 12, 4);         // version 4
  EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);  // RFC 4122 variant
  StringFromGUID2(a, text, 39);
  GUID back;
  ASSERT_EQ(CLSIDFromString(text, &back), S_OK);
  EXPECT_TRUE(back == a);
}

TEST(ComInitTest, CountsPerThread) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  // S_FALSE means already initialised on this thread. It still counts, so two calls to
  // CoUninitialize follow.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  CoUninitialize();
  CoUninitialize();
  // S_OK here shows that the count had come back to zero.
  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  OleUninitialize();
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
}

}  // namespace
