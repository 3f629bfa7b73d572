// Attaching without a display: the program keeps running headless.
#include "platform/present/present.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets or clears an environment variable for one test and puts it back afterwards.
class EnvOverride {
 public:
  EnvOverride(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvOverride() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Present, HeadlessWithoutADisplay) {
  EnvOverride display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr),
      headless("PLINOVO_HEADLESS", nullptr);
  EXPECT_TRUE(platform::present::HeadlessByEnvironment());
  EXPECT_FALSE(platform::present::Attach());
  EXPECT_FALSE(platform::present::Attached());
  platform::present::Detach();  // harmless when never attached
}

TEST(Present, HeadlessWhenAskedEvenWithADisplay) {
  EnvOverride display("DISPLAY", ":99"), headless("PLINOVO_HEADLESS", "1");
  EXPECT_TRUE(platform::present::HeadlessByEnvironment());
  EXPECT_FALSE(platform::present::Attach());
  EXPECT_FALSE(platform::present::Attached());
}

TEST(Present, ADisplayVariableAllowsTrying) {
  EnvOverride display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", "wayland-0"),
      headless("PLINOVO_HEADLESS", "0");
  EXPECT_FALSE(platform::present::HeadlessByEnvironment());
}

}  // namespace
