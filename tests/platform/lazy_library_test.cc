/*
 * Checks on-demand loading of a shared library into a table of function pointers, with the C
 * library as the one that exists. Each test passes a fill function that asks for symbols by name;
 * Get then yields the complete table or null, and LoadError gives the reason.
 */
#include "platform/base/lazy_library.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct LibcTable {
  decltype(&::strlen) strlen = nullptr;
  int (*missing)() = nullptr;
};

void FillStrlen(platform::LibrarySymbols& symbols, LibcTable& table) {
  symbols("strlen", &table.strlen);
}

// The first symbol resolves and the second does not, so a partly filled table must still count as
// a failure.
void FillWithMissing(platform::LibrarySymbols& symbols, LibcTable& table) {
  symbols("strlen", &table.strlen);
  symbols("plinovo_no_such_function", &table.missing);
}

TEST(LazyLibrary, ThreadsAskingAtOnceGetOneWorkingTable) {
  platform::LazyLibrary<LibcTable> library("the C library", "libc.so.6", "nothing works",
                                           FillStrlen);
  constexpr int kThreads = 8;
  // Sized before the threads start, so each one writes its own element without a lock or a
  // reallocation.
  std::vector<const LibcTable*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&, i] { seen[i] = library.Get(); });
  for (auto& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr) << library.LoadError();
  for (const LibcTable* table : seen) EXPECT_EQ(table, seen[0]);
  EXPECT_EQ(seen[0]->strlen("four"), 4u);
  EXPECT_EQ(library.LoadError(), "");
}

TEST(LazyLibrary, AMissingLibraryOrFunctionFailsEveryCallWithItsReason) {
  platform::LazyLibrary<LibcTable> absent("the test library", "libplinovo-no-such-library.so.1",
                                          "the test fails", FillStrlen);
  EXPECT_EQ(absent.Get(), nullptr);
  // The second call checks that a failure stays a failure and does not expose a half-made table.
  EXPECT_EQ(absent.Get(), nullptr);
  EXPECT_NE(absent.LoadError().find("cannot load the test library libplinovo-no-such-library"),
            std::string::npos)
      << absent.LoadError();

  platform::LazyLibrary<LibcTable> lacking("the C library", "libc.so.6", "the test fails",
                                           FillWithMissing);
  EXPECT_EQ(lacking.Get(), nullptr);
  EXPECT_EQ(lacking.LoadError(), "the C library lacks plinovo_no_such_function");

  // A reload by the right name loads; a table handed out before stays usable after another.
  platform::LazyLibrary<LibcTable> reloaded("the C library", "libplinovo-no-such-library.so.1",
                                            "the test fails", FillStrlen);
  EXPECT_EQ(reloaded.Get(), nullptr);
  reloaded.ReloadForTests("libc.so.6");
  const LibcTable* first = reloaded.Get();
  ASSERT_NE(first, nullptr);
  // Loads again while `first` is still held; calling through it afterwards shows that the old
  // table and its library remain usable.
  reloaded.ReloadForTests("libc.so.6");
  ASSERT_NE(reloaded.Get(), nullptr);
  EXPECT_EQ(first->strlen("kept"), 4u);
}

}  // namespace
