/*
 * Checks that InstallComBlocker makes COM creation fail for class ids taken from a list file and
 * from the URLSearchHooks registry keys, and leaves other classes alone. The fixture registers one
 * fake object under six ids, so getting that object back proves that a call went through. List and
 * hooks must be written before InstallComBlocker runs, because each test calls it once and then
 * checks what can be created.
 */
#include "shell/ComBlocker.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/base/com.h"
#include "platform/base/registry.h"
#include "tests/shell/TempFolder.h"

namespace {

// The counts are constant because the one instance is static and has to outlive its callers'
// Release.
struct FakeObject : IUnknown {
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = this;
    return S_OK;
  }
};
FakeObject g_object;

HRESULT CreateFake(REFIID, void** out) {
  *out = &g_object;
  return S_OK;
}

CLSID Clsid(const char16_t* text) {
  CLSID clsid{};
  // A malformed id fails the test here, so it can't be mistaken for a class that was refused.
  EXPECT_EQ(CLSIDFromString(text, &clsid), S_OK);
  return clsid;
}

const char16_t* const kListed = u"{11111111-2222-3333-4444-555555555555}";
const char16_t* const kFree = u"{AAAAAAAA-2222-3333-4444-555555555555}";
const char16_t* const kMachineHook = u"{CCCCCCCC-2222-3333-4444-555555555555}";
const char16_t* const kUserHook = u"{DDDDDDDD-2222-3333-4444-555555555555}";
const char16_t* const kAfterMark = u"{EEEEEEEE-2222-3333-4444-555555555555}";
const char16_t* const kCommented = u"{FFFFFFFF-2222-3333-4444-555555555555}";

class ComBlockerTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    for (const char16_t* id : {kListed, kFree, kMachineHook, kUserHook, kAfterMark, kCommented})
      platform::RegisterComClass(Clsid(id), CreateFake);
  }
  void TearDown() override {
    // The filter outlives the test object; without this, the next test would still see the classes
    // blocked here.
    platform::SetComCreationFilter({});
    for (const char16_t* id : {kListed, kFree, kMachineHook, kUserHook, kAfterMark, kCommented})
      platform::RegisterComClass(Clsid(id), nullptr);
    TempFolderTest::TearDown();
  }
  static void AddHook(HKEY root, const char16_t* name) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, u"Software\\Microsoft\\Internet Explorer\\URLSearchHooks",
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // sizeof counts the terminator, so two bytes are stored; the id is the value's name, not its
    // data.
    const char16_t empty[] = u"";
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(empty),
                             sizeof empty),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static HRESULT Create(const char16_t* id, void** out) {
    return CoCreateInstance(Clsid(id), nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, out);
  }
};

TEST_F(ComBlockerTest, RefusesListedAndHookedClassesOnly) {
  WriteFile("exe/dis_com_list.list",
            "\xEF\xBB\xBF{EEEEEEEE-2222-3333-4444-555555555555}\n"  // the mark spoils this line
            "# {FFFFFFFF-2222-3333-4444-555555555555}\n"
            "   \t \n"
            "  {11111111-2222-3333-4444-555555555555}  \r\n"
            "{CCCCCCCC-2222-3333-4444-555555555555}\n"  // also a hook: stored once
            "not a class id\n");
  AddHook(HKEY_LOCAL_MACHINE, kMachineHook);
  AddHook(HKEY_LOCAL_MACHINE, u"not a class id either");
  AddHook(HKEY_CURRENT_USER, kUserHook);
  EXPECT_EQ(InstallComBlocker(), 1);

  for (const char16_t* id : {kListed, kMachineHook, kUserHook}) {
    // A sentinel address, so that a refusal that wrote null or the object to the output would
    // show.
    void* out = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(Create(id, &out), E_FAIL);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));  // untouched
    EXPECT_EQ(CoGetClassObject(Clsid(id), CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &out),
              E_FAIL);
  }
  for (const char16_t* id : {kFree, kAfterMark, kCommented}) {
    void* out = nullptr;
    EXPECT_EQ(Create(id, &out), S_OK);
    EXPECT_EQ(out, &g_object);
  }
}

TEST_F(ComBlockerTest, NothingToReadBlocksNothing) {
  // No list file and no hook has been written, yet the call still returns 1.
  EXPECT_EQ(InstallComBlocker(), 1);
  void* out = nullptr;
  EXPECT_EQ(Create(kListed, &out), S_OK);
}

}  // namespace
