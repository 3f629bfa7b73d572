// System parameters: the work area and the non-client metrics' fonts.
#include "platform/wnd/system_metrics.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SystemParameters, NonClientMetricsGiveTheUiFontFace) {
  LOGFONTW ui{};
  ASSERT_NE(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof ui, &ui), 0);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0));
  EXPECT_EQ(std::u16string(metrics.lfMenuFont.lfFaceName), std::u16string(ui.lfFaceName));
  EXPECT_FALSE(std::u16string(metrics.lfMessageFont.lfFaceName).empty());
  EXPECT_EQ(metrics.cbSize, sizeof metrics);

  // The older structure without the last field is filled as far as it goes; a size that does
  // not even reach the fonts, or no structure at all, is refused.
  NONCLIENTMETRICSW older{};
  older.cbSize = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);
  older.iPaddedBorderWidth = 77;
  EXPECT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, older.cbSize, &older, 0));
  EXPECT_EQ(older.iPaddedBorderWidth, 77);
  NONCLIENTMETRICSW shorter{};
  shorter.cbSize = 40;
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, shorter.cbSize, &shorter, 0));
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 0, nullptr, 0));
}

}  // namespace
