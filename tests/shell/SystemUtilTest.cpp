#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/media/mixer_model.h"
#include "platform/media/video_devices.h"
#include "shell/SystemUtil.h"
#include "tests/shell/TempFolder.h"

namespace {

TEST(SystemUtilTest, GuidTexts) {
  std::set<std::u16string> seen;
  for (int i = 0; i < 50; ++i) {
    const CString guid = NewGuidString();
    ASSERT_EQ(guid.GetLength(), 38);
    EXPECT_EQ(guid[0], u'{');
    EXPECT_EQ(guid[37], u'}');
    for (int dash : {9, 14, 19, 24}) EXPECT_EQ(guid[dash], u'-');
    for (int k = 1; k < 37; ++k) {
      const char16_t c = guid[k];
      if (k == 9 || k == 14 || k == 19 || k == 24) continue;
      const bool lower_group = k >= 15 && k <= 18;  // the third group is lower case
      EXPECT_TRUE((c >= u'0' && c <= u'9') ||
                  (lower_group ? (c >= u'a' && c <= u'f') : (c >= u'A' && c <= u'F')))
          << k;
    }
    seen.insert(guid.str());
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(SystemUtilTest, TheCameraProbeReadsTheCameraListTheVideoPageOffers) {
  using platform::media::VideoDeviceSpec;
  const struct {
    std::vector<VideoDeviceSpec> cameras;
    bool has;
  } cases[] = {
      {{}, false},
      {{VideoDeviceSpec{u"Only Camera"}}, true},
      {{VideoDeviceSpec{u"Broken", true}}, true},  // present, even if it will not open
  };
  for (const auto& c : cases) {
    platform::media::InstallVideoDevices(c.cameras);
    EXPECT_EQ(HasVideoDevice(), c.has) << c.cameras.size();
  }
  platform::media::ResetVideoDevices();
  EXPECT_EQ(HasVideoDevice(), platform::media::VideoDeviceCount() > 0);

  int version = 42;
  EXPECT_TRUE(GetOSVersion(version));
  EXPECT_EQ(version, -1);
}

// A recording device counts only when it opens: the audio system's devices decide, not files.
TEST(SystemUtilDeviceTest, AudioInputOpensARecordingDevice) {
  EXPECT_TRUE(HasAudioInput());  // the audio model's one input
  platform::media::AudioSystemSpec playback_only = platform::media::DefaultAudioSystem();
  playback_only.wave_in_names.clear();
  platform::media::InstallAudioSystem(playback_only);
  EXPECT_FALSE(HasAudioInput());
  // A recording device without any mixer is not an input the program can set up.
  platform::media::AudioSystemSpec no_mixer = platform::media::DefaultAudioSystem();
  no_mixer.mixers.clear();
  no_mixer.wave_in_mixer.clear();
  no_mixer.wave_out_mixer.clear();
  platform::media::InstallAudioSystem(no_mixer);
  EXPECT_FALSE(HasAudioInput());
  platform::media::ResetAudioSystem();
}

}  // namespace
