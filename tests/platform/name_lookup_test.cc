// Name look-ups that their caller can walk away from: the answer when it comes, and a stop that
// ends the wait at once while the resolver still holds the name; the answer that comes later is
// written into nothing of the caller's.
#include "platform/base/name_lookup.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "tests/stalled_resolver.h"
#include "tests/test_patience.h"

namespace {

using platform::LookupResult;

std::string Dotted(in_addr address) {
  char text[INET_ADDRSTRLEN] = {};
  return ::inet_ntop(AF_INET, &address, text, sizeof text) ? text : "";
}

TEST(NameLookupTest, AnswersNamesAndNumbersAndRefusesTheRest) {
  plinovo_test::StalledResolver resolver;
  resolver.Release();
  struct Case {
    const char* host;
    LookupResult result;
    const char* address;  // kFound
  };
  const Case cases[] = {
      {"site.test", LookupResult::kFound, "127.0.0.1"},
      {"nowhere.test", LookupResult::kNotFound, nullptr},
      {"10.1.2.3", LookupResult::kFound, "10.1.2.3"},  // read, never asked
      {"", LookupResult::kNotFound, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    in_addr address{};
    EXPECT_EQ(platform::LookUpIpv4(c.host, &address), c.result);
    if (c.address != nullptr) {
      EXPECT_EQ(Dotted(address), c.address);
    }
  }
  EXPECT_TRUE(resolver.AwaitAsked(2));
  EXPECT_FALSE(resolver.AwaitAsked(3, 0)) << "dotted numbers went to the resolver";
}

// A resolver that does not answer holds nobody who may stop: the caller walks away within the
// stop's latency, and the answer that comes afterwards lands in the look-up's own record, not in
// the caller's address, long gone (the address sanitizer would see a write into it).
TEST(NameLookupTest, AStopWalksAwayFromALookupTheResolverHolds) {
  plinovo_test::StalledResolver resolver;
  std::atomic<bool> stop{false};
  auto address = std::make_unique<in_addr>();
  address->s_addr = 0x01020304;
  std::atomic<int> result{-1};
  std::thread caller(
      [&] { result = static_cast<int>(platform::LookUpIpv4("site.test", address.get(), &stop)); });
  ASSERT_TRUE(resolver.AwaitAsked(1));
  EXPECT_EQ(result.load(), -1) << "the caller did not wait for the answer";
  stop = true;
  caller.join();
  EXPECT_EQ(result.load(), static_cast<int>(LookupResult::kStopped));
  EXPECT_EQ(address->s_addr, 0x01020304u) << "a stopped look-up wrote an address";
  EXPECT_EQ(platform::LookupsInResolver(), 1) << "the resolver still holds the name";
  address.reset();
  resolver.Release();
  EXPECT_TRUE(plinovo_test::StalledResolver::AwaitNoneInResolver());
  // A stop set before the look-up asks nothing.
  in_addr other{};
  EXPECT_EQ(platform::LookUpIpv4("site.test", &other, &stop), LookupResult::kStopped);
  EXPECT_FALSE(resolver.AwaitAsked(2, 0));
}

}  // namespace
