// CFlashPlayer with a stand-in player beside the "executable": the argument vector it gets,
// ending the previous player, and stopping.
#include "shell/CFlashPlayer.h"

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/path.h"
#include "tests/platform/temp_dir.h"
#include "tests/test_patience.h"

namespace {

class FlashPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_dir_ = dir_.File("bin");
    ASSERT_EQ(0, mkdir(exe_dir_.c_str(), 0700));
    ASSERT_EQ(0, symlink(MEDIA_ARG_RECORDER, (exe_dir_ + "/flash.exe").c_str()));
    setenv("PLINOVO_EXE_DIR", exe_dir_.c_str(), 1);
    setenv("MEDIA_RECORDER_LINGER", "1", 1);
  }
  void TearDown() override {
    unsetenv("PLINOVO_EXE_DIR");
    unsetenv("MEDIA_RECORDER_LINGER");
  }

  // The argument lists recorded so far, by pid.
  std::vector<std::pair<int, std::vector<std::string>>> Records() {
    std::vector<std::pair<int, std::vector<std::string>>> out;
    DIR* d = opendir(exe_dir_.c_str());
    while (dirent* e = d ? readdir(d) : nullptr) {
      std::string name = e->d_name;
      if (name.size() < 5 || name.compare(name.size() - 5, 5, ".args") != 0) continue;
      std::ifstream in(exe_dir_ + "/" + name, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      std::vector<std::string> args;
      std::string all = s.str();
      for (size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
        args.push_back(all.substr(start, end - start));
      int pid = std::stoi(name.substr(10, name.size() - 15));  // "flash.exe.<pid>.args"
      out.emplace_back(pid, args);
    }
    if (d) closedir(d);
    return out;
  }
  // Polls until 'count' records exist (at most 5 seconds, stretched by the machine's load).
  bool WaitRecords(size_t count) {
    for (int i = 0; i < 500 * plinovo_test::Patience(); ++i) {
      if (Records().size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  static bool Alive(int pid) {
    // The player is reaped by the process layer once it ends; a zombie ('Z') or a process
    // being reaped ('X', seen for a moment between the two) counts as ended.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    size_t paren = line.rfind(')');
    if (paren == std::string::npos || line.size() <= paren + 2) return false;
    const char state = line[paren + 2];
    return state != 'Z' && state != 'X' && state != 'x';
  }
  static bool WaitDead(int pid) {
    for (int i = 0; i < 500 * plinovo_test::Patience() && Alive(pid); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !Alive(pid);
  }

  platform_test::TempDir dir_;
  std::string exe_dir_;
};

TEST_F(FlashPlayerTest, ArgumentsCannotBeSplitAndASecondPlayEndsTheFirst) {
  CFlashPlayer player;
  std::u16string file = platform::WindowsPath(dir_.File("gift \"x\" -a.swf"));
  player.Play(file.c_str(), u"礼物 \"; rm -rf\"", 7, reinterpret_cast<HWND>(1234));
  ASSERT_TRUE(WaitRecords(1));
  auto first = Records();
  ASSERT_EQ(1u, first.size());
  EXPECT_EQ(std::vector<std::string>({dir_.File("gift \"x\" -a.swf") +
                                      ";1;1234;7;礼物 \"; rm -rf\""}),
            first[0].second);
  EXPECT_EQ(first[0].first, player.GetPlayerPid());
  EXPECT_TRUE(Alive(first[0].first));

  player.Play(file.c_str(), u"two", 8, nullptr);
  EXPECT_TRUE(WaitDead(first[0].first));
  ASSERT_TRUE(WaitRecords(2));
  int second = 0;
  for (auto& [pid, args] : Records())
    if (pid != first[0].first) {
      second = pid;
      EXPECT_EQ(dir_.File("gift \"x\" -a.swf") + ";1;0;8;two", args.at(0));
    }
  ASSERT_NE(0, second);
  player.Stop();
  EXPECT_TRUE(WaitDead(second));
  EXPECT_EQ(0, player.GetPlayerPid());
  EXPECT_TRUE(player.GetCommandLine().IsEmpty());
}

TEST_F(FlashPlayerTest, StopBeforeTheStartAndAMissingPlayer) {
  {
    CFlashPlayer player;
    player.Play(u"a.swf", u"", 0, nullptr);
    // Within the player's 10 ms nothing starts; a busy machine may hold this thread longer,
    // and then the stop ends the player it started. Either way none is left running.
    player.Stop();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (const auto& [pid, args] : Records()) EXPECT_TRUE(WaitDead(pid)) << "player " << pid;

  unlink((exe_dir_ + "/flash.exe").c_str());
  CFlashPlayer player;
  player.Play(u"a.swf", u"", 0, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(0, player.GetPlayerPid());
  player.Stop();
}

TEST_F(FlashPlayerTest, DestroyingThePlayerEndsTheProcess) {
  int pid = 0;
  {
    CFlashPlayer player;
    player.Play(u"a.swf", u"t", 1, nullptr);
    ASSERT_TRUE(WaitRecords(1));
    pid = Records()[0].first;
  }
  EXPECT_TRUE(WaitDead(pid));
}

}  // namespace
