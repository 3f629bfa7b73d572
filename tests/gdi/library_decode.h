// The whole decode of a picture at its own size (a JPEG by the JPEG library whole, the other
// formats by their one reader with nothing shrunk): what the readers at a shown size are
// compared with.
#pragma once

#include <string>

#include "platform/gdi/decode_clock.h"
#include "platform/gdi/picture_feed.h"
#include "tests/picture_budgets.h"

namespace plinovo_test {

inline bool LibraryDecode(const std::string& bytes, platform::gdi::DecodedPicture* out) {
  platform::gdi::DecodePlan plan;
  platform::gdi::DecodeClock clock(kUnreachedBudgetNs);
  const platform::gdi::PictureBounds whole;  // no shown size: the libraries' path
  return platform::gdi::PlanDecode(bytes.data(), bytes.size(), whole, &plan) &&
         platform::gdi::DecodePlanned(plan, whole, nullptr, &clock, out);
}

}  // namespace plinovo_test
