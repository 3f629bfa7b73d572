// The room's media engine over the decode and capture libraries: the level meter, the
// libraries' start-up and shut-down order, the media server answer's slot walk, the stream
// loss and its retry, the publish request's formats, own-camera snapshots and the level bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/base/path.h"
#include "platform/gdi/image.h"
#include "platform/gdi/region.h"
#include "platform/media/kydec/kydec_test_control.h"
#include "platform/media/kyenc/kyenc_test_control.h"
#include "room/core/RoomMessages.h"
#include "room/media/AvAudioLevels.h"
#include "room/media/AvMedia.h"
#include "room/media/CAVWaveCtrl.h"
#include "room/media/CAvPubMike.h"
#include "room/media/CAvVideoWnd.h"
#include "tests/room/RoomNotifyFixture.h"
#include "tests/room/RoomPeer.h"

namespace {

using room_notify_test::kBobId;
using room_notify_test::kEveId;
using room_notify_test::kOwnId;

// A log line shorter than the prefix simply fails the comparison. Calls below that pass a trailing
// space, such as "channel=0 ", make the number match as a whole rather than as the first digit of
// a longer one.
size_t Count(const std::vector<std::string>& log, const std::string& prefix) {
  return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const std::string& line) {
    return line.compare(0, prefix.size(), prefix) == 0;
  }));
}

// The position of the first line starting with `prefix`, or -1.
int IndexOf(const std::vector<std::string>& log, const std::string& prefix) {
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
  // A missing line yields -1, which is less than every real position. An order check with
  // EXPECT_LT therefore proves nothing unless its left-hand call is first known to be in the log.
  return -1;
}

// The rate, block alignment and byte rate stay 0, so levels computed from such a format can only
// depend on the channel count and the sample width. A test that needs a rate sets it afterwards.
WAVEFORMATEX Format(int channels, int bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = 1;
  f.nChannels = static_cast<WORD>(channels);
  f.wBitsPerSample = static_cast<WORD>(bits);
  return f;
}

// Samples go out low byte first: 3277 is 0x0CCD and becomes CD 0C, and -32768 becomes 00 80.
// Masking after the shift keeps the sign bits of a negative sample out of the high byte.
std::vector<uint8_t> Pcm16(const std::vector<int>& samples) {
  std::vector<uint8_t> out;
  for (int s : samples) {
    out.push_back(static_cast<uint8_t>(s & 0xFF));
    out.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  return out;
}

// A sample is stored only when it is louder than all before it, in the cell its position selects.
// In the wrap case sample 0 stores 3 in cell 0, the eight equal ones store nothing, sample 9
// (3277, a tenth of full scale) lands in cell 1 as 10 and sample 10 in cell 2 as 20. In stereo a
// frame counts as one sample: 6554 and 0 average to 3277, again 10.
TEST(MediaLevels, CellsOfKnownBlocks) {
  struct Case {
    const char* what;
    WAVEFORMATEX format;
    std::vector<uint8_t> pcm;
    // There are nine cells, and those left out of the braces are expected to be 0. An empty pair
    // of braces thus means a quiet block or a format that is not read.
    MikeLevels expected;
  } cases[] = {
      {"silence", Format(1, 16), Pcm16({0, 0, 0, 0, 0}), {}},
      {"full scale, positive", Format(1, 16), Pcm16({0, 0, 32767}), {0, 0, 100}},
      {"full scale, negative", Format(1, 16), Pcm16({0, -32768}), {0, 100}},
      {"rising maxima fill successive cells; a later smaller sample stores nothing",
       Format(1, 16),
       Pcm16({3277, 6554, 9831, 100}),
       {10, 20, 30}},
      {"the cell wraps from 8 back to 1",
       Format(1, 16),
       Pcm16({1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 3277, 6554}),
       {3, 10, 20}},
      {"8-bit mono is always quiet", Format(1, 8), {255, 255, 128}, {}},
      {"8-bit stereo is always quiet", Format(2, 8), {255, 255, 0, 0}, {}},
      {"stereo: two full-scale halves do not wrap to silence",
       Format(2, 16),
       Pcm16({-32768, -32768}),
       {100}},
      {"stereo: the mean of both channels", Format(2, 16), Pcm16({6554, 0, 0, 0}), {10}},
      {"24-bit is not read", Format(1, 24), {0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0x7F}, {}},
      {"0 bits is not read (no endless loop)", Format(1, 0), {1, 2, 3}, {}},
      {"4 bits is not read", Format(1, 4), {0xFF, 0xFF}, {}},
      {"three channels are not read", Format(3, 16), Pcm16({32767, 32767, 32767}), {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComputeMikeLevels(c.pcm.data(), c.pcm.size(), c.format), c.expected) << c.what;
}

TEST(MediaLevels, OnlyWholeFramesAreRead) {
  // 16-bit stereo of 4k + 2 bytes: the trailing half frame (loud) must not be read. The block
  // sits at the end of a guarded allocation, so a read past it would be caught by ASan.
  std::vector<uint8_t> pcm = Pcm16({0, 0, 0, 0, 32767});
  // The vector grew by push_back and may own spare capacity behind its 10 bytes, where an overrun
  // would go unnoticed. The copy is exactly as long as the data: two frames of 4 bytes and the
  // half frame of 2.
  auto block = std::make_unique<uint8_t[]>(pcm.size());
  std::copy(pcm.begin(), pcm.end(), block.get());
  EXPECT_EQ(ComputeMikeLevels(block.get(), pcm.size(), Format(2, 16)), MikeLevels{});
  // An odd byte count of 16-bit mono: the odd byte is left alone.
  std::vector<uint8_t> odd = Pcm16({3277});
  odd.push_back(0x7F);
  EXPECT_EQ(ComputeMikeLevels(odd.data(), odd.size(), Format(1, 16)), (MikeLevels{10}));
}

// Clipping works at both ends: 127 and 300 come back as 100, -5 as 0. The neighbours of the
// clipped 127, 64 and 3, must return unchanged, so a level that is too large may not spill into
// another level's share.
TEST(MediaLevels, PackingKeepsNineLevelsAndClips) {
  const MikeLevels levels{0, 100, 1, 50, 99, 7, 64, 127, 3};
  EXPECT_EQ(UnpackMikeLevels(PackMikeLevels(levels)),
            (MikeLevels{0, 100, 1, 50, 99, 7, 64, 100, 3}));
  EXPECT_EQ(UnpackMikeLevels(PackMikeLevels({-5, 300})), (MikeLevels{0, 100}));
}

TEST(MediaEngine, LibrariesStartAndStopInOrder) {
  platform::wnd::Harness harness;
  // The call logs belong to the process and not to an engine instance, so calls left by an earlier
  // test would shift the positions compared below.
  kydec_test::ClearCallLog();
  kyenc_test::ClearCallLog();
  ASSERT_TRUE(AvMedia::Init(AvImagePaths{}, nullptr));
  ASSERT_NE(AvMedia::decoder(), 0);
  std::vector<std::string> dec = kydec_test::CallLog();
  EXPECT_EQ(IndexOf(kyenc_test::CallLog(), "kyenc_init"), 0);
  // This must hold before the order is checked, since an absent KYDEC_Init would give -1 and pass.
  // An absent KYDEC_New needs no check of its own: nothing found at 0 or later is less than -1.
  ASSERT_GE(IndexOf(dec, "KYDEC_Init"), 0);
  EXPECT_LT(IndexOf(dec, "KYDEC_Init"), IndexOf(dec, "KYDEC_New"));

  // A second start keeps the decoder and the photos already loaded.
  const std::string photo = std::string(PLINOVO_TEST_OUTPUT_DIR) + "/media_photo.jpg";
  HBITMAP picture = CreateBitmap(4, 3, 1, 32, nullptr);
  ASSERT_TRUE(platform::gdi::SaveBitmapPng(picture, photo));
  DeleteObject(picture);
  AvImagePaths paths;
  paths.pubBackground = CString(platform::Utf8ToUtf16(photo).c_str());
  const KYDEC_HANDLE decoder = AvMedia::decoder();
  ASSERT_TRUE(AvMedia::Init(paths, nullptr));
  const HBITMAP loaded = AvMedia::photo(kMikeKindPublic);
  ASSERT_NE(loaded, nullptr);
  // The first Init had no paths, so the photo was loaded by the second. This third call names the
  // same file again, and getting the identical bitmap handle back shows that it was not loaded
  // anew, which would leave earlier holders of the handle with a stale one.
  ASSERT_TRUE(AvMedia::Init(paths, nullptr));
  EXPECT_EQ(AvMedia::photo(kMikeKindPublic), loaded);
  EXPECT_EQ(AvMedia::decoder(), decoder);
  EXPECT_EQ(AvMedia::image_paths().pubBackground, paths.pubBackground);

  // A transfer creates the encoder; shut-down deletes both.
  kyenc_test::SetManual(true);
  AvMedia::StartTransfer(u"127.0.0.1", 1, u"10.0.0.1", AvKeyBlock{}, 2);
  EXPECT_NE(AvMedia::encoder(), 0);
  EXPECT_EQ(Count(kyenc_test::CallLog(), "kyenc_prepare_transfer option=!"), 1u);
  // Both logs are emptied here so that what follows comes from the shut-down alone; the StopStream
  // and delete calls found below cannot stem from the start-up or the transfer.
  kydec_test::ClearCallLog();
  kyenc_test::ClearCallLog();
  EXPECT_TRUE(AvMedia::Shutdown());
  dec = kydec_test::CallLog();
  const int stop = IndexOf(dec, "KYDEC_StopStream"), del = IndexOf(dec, "KYDEC_Delete"),
            uninit = IndexOf(dec, "KYDEC_Uninit");
  // With the stop known to be present, the two comparisons after it require the other calls too: a
  // missing KYDEC_Delete or KYDEC_Uninit would be -1 and fail. The stream has to end before its
  // decoder goes, and the decoder before the library.
  ASSERT_GE(stop, 0);
  EXPECT_LT(stop, del);
  EXPECT_LT(del, uninit);
  EXPECT_EQ(Count(kyenc_test::CallLog(), "kyenc_delete"), 1u);
  EXPECT_EQ(AvMedia::decoder(), 0);
  EXPECT_EQ(AvMedia::encoder(), 0);

  // Without a decoder the engine reports failure and every decoder operation is skipped.
  kydec_test::FailNext(kydec_test::FailPoint::kNew);
  // The injected failure hits only the next creation of a decoder. StartStream then returns 0 and
  // PlayPause does nothing, and the empty log proves that neither reached the library with a null
  // handle.
  EXPECT_FALSE(AvMedia::Init(AvImagePaths{}, nullptr));
  kydec_test::ClearCallLog();
  EXPECT_EQ(AvMedia::StartStream(u"127.0.0.1", 1, u"", AvKeyBlock{}, 1), 0);
  AvMedia::PlayPause(0, 0);
  EXPECT_TRUE(kydec_test::CallLog().empty());
  AvMedia::Shutdown();
  // The manual switch outlives the test, so it is put back for the tests that run later in the
  // same process.
  kyenc_test::SetManual(false);
}

// A room with its mike windows, the media libraries working without a relay.
class MediaRoomTest : public room_notify_test::NotifyFixture {
 protected:
  // These switches act on the whole process. Each one is undone in the destructor, which gtest
  // runs even after a fatal assertion, so a failing test cannot leave the next one offline or
  // muted. Clearing the logs lets every test count calls from zero.
  MediaRoomTest() {
    kydec_test::SetOffline(true);
    kydec_test::SetSoundOutput(false);
    kyenc_test::SetManual(true);
    kydec_test::ClearCallLog();
    kyenc_test::ClearCallLog();
  }
  ~MediaRoomTest() override {
    kydec_test::SetOffline(false);
    kydec_test::SetSoundOutput(true);
    kyenc_test::SetManual(false);
  }

  // Takes the room's posted WM_AV_MIKE_STATE messages off the queue: (slot index, flags).
  std::vector<std::pair<int, int>> TakeMikeStates() {
    std::vector<std::pair<int, int>> states;
    MSG msg;
    // Giving the same message as both ends of the filter takes out only mike states, in the order
    // they were posted. Other messages, such as the posted WM_SIZE, stay on the queue for the test
    // to look at.
    while (PeekMessageW(&msg, room_->m_hWnd, WM_AV_MIKE_STATE, WM_AV_MIKE_STATE, PM_REMOVE)) {
      for (int i = 0; i < kMikeSlotCount; ++i)
        if (reinterpret_cast<WPARAM>(room_->m_mikes[i].get()) == msg.wParam)
          states.emplace_back(i, static_cast<int>(msg.lParam));
    }
    return states;
  }

  // A record says nothing of its own channel: that is its position in the answer's list, so tests
  // put Slot(0, 0, 0) in front to move a user along. In `media`, bit 0x4 turns the audio off and
  // bit 0x2 the video. Kind 0 is a public mike, 2 a VIP private one and 3 an acting one.
  static gep_slot_record Slot(int64_t user, uint32_t stream, uint32_t kind, uint8_t media = 0,
                              uint16_t value = 0) {
    gep_slot_record s;
    s.user_id = user;
    s.value1 = stream;
    s.mic_type = kind;
    s.value2 = value;
    s.value3 = media;
    return s;
  }
  // The address is the local machine, and nothing listens there: the fixture keeps the decoder
  // offline, so the start of a stream shows up in the call log without a connection.
  static gep_relay_record Relay(std::vector<uint8_t> key) {
    gep_relay_record r;
    r.relay.status = 1;
    r.relay.port = 4000;
    r.relay.addr = u"127.0.0.1";
    r.guid = std::move(key);
    return r;
  }
};

TEST_F(MediaRoomTest, SlotWalkStartsDecodingByListPosition) {
  RoomUser& ann = AddUser(31, u"Ann", 3, 0);
  RoomUser& dan = AddUser(32, u"Dan", 3, 0);
  RoomUser& pat = AddUser(33, u"Pat", 3, 0);
  (void)ann;
  (void)dan;
  (void)pat;
  own_.rank = 3;
  own_.level = 3;  // may watch confirm private mikes by the rights table, not VIP ones
  // The own user already holds mike 0 before the answer comes, which is the condition for entry 0
  // to be passed over instead of decoding the person's own stream.
  room_->m_mikes[0]->SetState(kMikeOwn, 1);

  gep_msg_287 answer;
  answer.relays = {Relay({1, 2, 3})};
  answer.slots = {
      Slot(kOwnId, 70, 0),              // 0: the own public mike: no decoding, no state post
      Slot(kBobId, 71, 0, 0x4, 12345),  // 1: public, audio off
      Slot(0, 0, 0),                    // 2: empty
      Slot(kEveId, 73, 0),              // 3: public beyond the public mikes
      Slot(31, 74, 3, 0x2),             // 4: acting, video off
      Slot(32, 75, 2),                  // 5: VIP private: not visible to this viewer
      Slot(33, 76, 3),                  // 6: acting again: the later one wins
      Slot(777, 77, 0),                 // 7: not in the room
  };
  room_->OnMediaServerAnswer(answer, record_);
  const std::vector<std::string> log = kydec_test::CallLog();

  EXPECT_EQ(Count(log, "KYDEC_StartStream host=127.0.0.1 port=4000"), 1u);
  EXPECT_EQ(Count(log, "KYDEC_StartDecode2 channel=0 "), 0u) << "own mike";
  EXPECT_EQ(Count(log, "KYDEC_StartDecode2 channel=1 stream=71 audio=0"), 1u);
  EXPECT_EQ(Count(log, "KYDEC_StartDecode2 channel=3 "), 0u) << "no public mike at 3";
  EXPECT_EQ(Count(log, "KYDEC_StartDecode2 channel=4 stream=74 audio=1"), 1u);
  // Visibility does not decide about decoding: this private stream starts although the viewer may
  // not see it, and only its state post is left out. Likewise both acting entries are decoded, on
  // channels 4 and 6, while they share mike window 13.
  EXPECT_EQ(Count(log, "KYDEC_StartDecode2 channel=5 stream=75 audio=1"), 1u);
  EXPECT_EQ(Count(log, "KYDEC_StartDecode2 channel=6 stream=76 audio=1"), 1u);
  EXPECT_EQ(Count(log, "KYDEC_StartDecode2 channel=7 "), 0u) << "absent user";

  // Bob's id is 2^31, one more than a signed 32-bit integer holds. Text with a minus sign here
  // would mean that the id was narrowed on its way from the record to the mike.
  EXPECT_EQ(room_->m_mikes[1]->GetUserIdText(), CString(u"2147483648"));
  EXPECT_EQ(room_->m_mikes[1]->GetSlot(), 1);
  EXPECT_EQ(room_->m_mikes[1]->GetState() & 3, kMikeAudioOff);
  EXPECT_EQ(room_->m_mikes[13]->GetUserIdText(), CString(u"33")) << "the later acting entry";
  EXPECT_EQ(room_->m_mikes[13]->GetSlot(), 6) << "channel = list position";
  EXPECT_EQ(room_->m_mikes[5]->GetUserIdText(), CString(u"32"));
  // The user's own mike state follows the kind in the record, even where no decoding started: Eve
  // is marked 2 as public although position 3 has no public mike. Ann keeps 5 after Pat has taken
  // over the acting window.
  EXPECT_EQ(User(kEveId)->micState, 2);
  EXPECT_EQ(User(31)->micState, 5);
  EXPECT_EQ(User(32)->micState, 3);

  // Posts: public 1, acting twice; not the own mike, not the invisible private one.
  const auto states = TakeMikeStates();
  const std::vector<std::pair<int, int>> expected = {
      {1, kMikeAudioOff}, {13, kMikeVideoOff}, {13, 0}};
  EXPECT_EQ(states, expected);
  MSG size;
  // The answer also posts a size message to the room so that it lays itself out again. It is only
  // looked at here and stays queued, so the run below handles it before the room is torn down.
  EXPECT_TRUE(PeekMessageW(&size, room_->m_hWnd, WM_SIZE, WM_SIZE, PM_NOREMOVE));
  harness_.RunUntilIdle();
}

TEST_F(MediaRoomTest, AFailedAnswerRetriesAndAnEmptyServerListStillAppliesSlots) {
  gep_msg_287 failed;
  failed.result = -1;
  failed.slots = {Slot(kBobId, 71, 0)};
  // The record for Bob is valid, so the missing decode call can only be due to the negative
  // result: a failed answer's slots are not applied.
  room_->OnMediaServerAnswer(failed, record_);
  EXPECT_EQ(Count(kydec_test::CallLog(), "KYDEC_StartDecode2"), 0u);

  gep_msg_287 no_server;
  no_server.slots = {Slot(0, 0, 0), Slot(kBobId, 71, 0)};
  room_->OnMediaServerAnswer(no_server, record_);
  EXPECT_EQ(Count(kydec_test::CallLog(), "KYDEC_StartStream"), 0u);
  // Bob sits at position 1 behind the empty entry and so gets channel 1. The missing relay list
  // suppresses only the start of the stream.
  EXPECT_EQ(Count(kydec_test::CallLog(), "KYDEC_StartDecode2 channel=1 stream=71"), 1u);
}

TEST_F(MediaRoomTest, PublishRequestKeepsFormatsAndStartsTheTransfer) {
  gep_msg_270 publish;
  publish.relays = {Relay(std::vector<uint8_t>(20, 9))};
  publish.video_formats = {{320, 240, 10, 256000, 30, 7}};
  publish.audio_formats = {{16000, 1, 16, 32000, 16, 0}};
  gep_msg_270 no_audio = publish;
  no_audio.audio_formats.clear();
  // The request is turned down before any encoder is created, so a publish without an audio format
  // leaves no half-started transfer behind.
  room_->OnUploadRequest(no_audio, record_);
  EXPECT_EQ(Count(kyenc_test::CallLog(), "kyenc_new"), 0u) << "no transfer without audio";

  room_->OnUploadRequest(publish, record_);
  const AvVideoFormat& v = room_->m_videoFormat;
  // The stored format has another field order than the request: there the bit rate 256000 and the
  // key interval 30 come before the quality 7, here the quality comes fourth. Copying by position
  // would mix them up.
  EXPECT_EQ(
      std::vector<DWORD>({v.width, v.height, v.frame_rate, v.quality, v.bit_rate, v.key_interval}),
      std::vector<DWORD>({320, 240, 10, 7, 256000, 30}));
  const AvAudioFormat& a = room_->m_audioFormat;
  EXPECT_EQ(a.sample_rate, 16000u);
  // Two values share one field, the channel count in the low 16 bits and the sample width in the
  // high 16: 1 and 16 give 0x00100001.
  EXPECT_EQ(a.channels_bits, 1u | (16u << 16));
  EXPECT_EQ(a.byte_rate, 32000u);
  EXPECT_EQ(a.bytes_per_sample, 2u);
  EXPECT_EQ(a.block_ms, 0u);
  EXPECT_EQ(Count(kyenc_test::CallLog(), "kyenc_prepare_transfer option=(null)"), 1u);
  EXPECT_NE(AvMedia::encoder(), 0);

  // The own camera now starts with those formats; a refused format shows the camera line.
  room_->SendMessage(WM_AV_PREVIEW_STATE, 0, 1);
  EXPECT_NE(room_->m_ownCameraRunning, 0);
  // The capture and the room's flag are reset by hand so that the second preview message has to
  // start the camera again; a flag still set from the first start would hide a refusal.
  AvMedia::StopCapture();
  room_->m_ownCameraRunning = 0;
  room_->OnUploadRequest(publish, record_);
  // The width is spoiled only after the second request, because handling a request overwrites the
  // stored format. The refused start must leave the flag at 0 and add exactly one chat line.
  room_->m_videoFormat.width = 7;
  const int before = Lines(0);
  room_->SendMessage(WM_AV_PREVIEW_STATE, 0, 1);
  EXPECT_EQ(room_->m_ownCameraRunning, 0);
  EXPECT_EQ(Lines(0), before + 1);
}

TEST_F(MediaRoomTest, CameraFallsBackToTheFirstVideoDeviceAndAudioNeedsAnInput) {
  AvMedia::StartTransfer(u"127.0.0.1", 1, u"", AvKeyBlock{}, 1);
  AvVideoFormat video{320, 240, 10, 0, 256000, 30, 0};
  EXPECT_NE(AvMedia::StartLocalVideo(video, u"No Such Camera"), 0);
  // The start succeeds with an unknown camera name, but the name is not kept: an empty device name
  // means the fallback device is in use. A name that does exist is reported back unchanged.
  EXPECT_TRUE(AvMedia::capture_device_name().IsEmpty());
  AvMedia::StopCapture();
  AvMedia::StartTransfer(u"127.0.0.1", 1, u"", AvKeyBlock{}, 1);
  EXPECT_NE(AvMedia::StartLocalVideo(video, u"Test Camera 2"), 0);
  EXPECT_EQ(AvMedia::capture_device_name(), CString(u"Test Camera 2"));
  AvMedia::StopCapture();
  const std::vector<std::string> log = kyenc_test::CallLog();
  // Each device list the capture library hands out has to be given back to it. The counts cover
  // both starts, the fallback as well as the direct match.
  EXPECT_EQ(Count(log, "kyenc_free_deviceinfo"), Count(log, "kyenc_enum_device"));
}

TEST_F(MediaRoomTest, TwoOwnSnapshotsInOneSecondMakeTwoFiles) {
  const std::filesystem::path folder =
      std::filesystem::path(PLINOVO_TEST_OUTPUT_DIR) / "media_snapshots";
  // Files from an earlier run would spoil both the check that no folder exists yet and the count
  // of two.
  std::filesystem::remove_all(folder);
  room_->m_dataFolder = CString(platform::Utf8ToUtf16(folder.string()).c_str());
  own_.lobbyText.Empty();
  AvMedia::StartTransfer(u"127.0.0.1", 1, u"", AvKeyBlock{}, 1);
  AvVideoFormat video{320, 240, 10, 0, 256000, 30, 0};
  ASSERT_NE(AvMedia::StartLocalVideo(video, u"Test Camera"), 0);
  const KYENC_HANDLE encoder = AvMedia::encoder();

  // Without a request the frame is dropped.
  ASSERT_TRUE(kyenc_test::PushFrame(encoder));
  harness_.RunUntilIdle();
  EXPECT_FALSE(std::filesystem::exists(folder / "snapshot"));

  for (int i = 0; i < 2; ++i) {
    AvMedia::preview()->RequestSnapshot();
    ASSERT_TRUE(kyenc_test::PushFrame(encoder));
    harness_.RunUntilIdle();
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "snapshot"))
    files.push_back(entry.path());
  ASSERT_EQ(files.size(), 2u);
  for (const auto& file : files) {
    // 320 x 240 at 24 bits: 14 + 40 + 230,400 bytes.
    EXPECT_EQ(std::filesystem::file_size(file), 14u + 40u + 320u * 3u * 240u);
    EXPECT_EQ(file.extension(), ".bmp");
  }
  AvMedia::StopCapture();
}

TEST_F(MediaRoomTest, EachRemoteSnapshotIsWrittenFromItsOwnCopy) {
  const std::filesystem::path folder =
      std::filesystem::path(PLINOVO_TEST_OUTPUT_DIR) / "media_remote_snapshots";
  std::filesystem::remove_all(folder);
  room_->m_dataFolder = CString(platform::Utf8ToUtf16(folder.string()).c_str());
  gep_msg_287 answer;
  answer.relays = {Relay({})};
  answer.slots = {Slot(0, 0, 0), Slot(kBobId, 71, 0)};
  room_->OnMediaServerAnswer(answer, record_);
  harness_.RunUntilIdle();
  CAvMikeCtrl& mike = *room_->m_mikes[1];
  mike.Snapshot();  // no frame yet: nothing
  harness_.RunUntilIdle();
  EXPECT_FALSE(std::filesystem::exists(folder / "snapshot"));
  // Two pictures of different frames, both taken before the room writes either.
  for (uint8_t shade : {0x20, 0xE0}) {
    std::vector<uint8_t> bgr(8 * 6 * 3, shade);
    ASSERT_TRUE(kydec_test::PushFrame(AvMedia::decoder(), 1, 8, 6, bgr.data(), bgr.size()));
    // The loop does not pump messages between the two pictures, so both writes are still pending
    // when the second frame replaces the first. Were the pixels read only at writing time, both
    // files would hold 0xE0 and the set one shade.
    mike.Snapshot();
  }
  harness_.RunUntilIdle();
  std::vector<uint8_t> last_pixels;
  std::set<uint8_t> shades;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "snapshot")) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // Byte 54 is the first pixel byte, right after the 14-byte file header and the 40-byte info
    // header. Each frame is filled with a single shade, so this one byte tells the pictures apart.
    shades.insert(bytes[54]);
  }
  EXPECT_EQ(shades, (std::set<uint8_t>{0x20, 0xE0})) << "two files, each its own picture";
}

TEST_F(MediaRoomTest, CapturedFramesAreCheckedBeforeTheyAreCopied) {
  AvMedia::StartTransfer(u"127.0.0.1", 1, u"", AvKeyBlock{}, 1);
  AvVideoFormat video{320, 240, 10, 0, 256000, 30, 0};
  ASSERT_NE(AvMedia::StartLocalVideo(video, u"Test Camera"), 0);
  const KYENC_HANDLE encoder = AvMedia::encoder();
  struct Case {
    const char* what;
    LONG width, height;
    WORD bits;
    DWORD compression;
    bool posted;
  } cases[] = {
      {"top-down YUY2", 4, -2, 16, KYENC_FOURCC_YUY2, true},
      {"RGB24 passes unconverted", 4, 2, 24, 0, true},
      {"huge width", 1 << 20, 2, 16, KYENC_FOURCC_YUY2, false},
      {"zero height", 4, 0, 16, KYENC_FOURCC_YUY2, false},
      {"8 bits", 4, 2, 8, 0, false},
      {"unknown compression", 4, 2, 16, 0x12345678, false},
  };
  // 64 bytes cover the largest accepted case, 4 x 2 at 24 bits with 24 bytes. The oversized header
  // has to be refused before a copy, as its width claims far more than this buffer holds.
  std::vector<uint8_t> pixels(64, 0x80);
  for (const Case& c : cases) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = c.width;
    h.biHeight = c.height;
    h.biBitCount = c.bits;
    h.biCompression = c.compression;
    h.biSizeImage = 0x7FFFFFFF;  // never trusted
    // The request is renewed for every case, since a frame nobody asked for is dropped, and a
    // refusal would then say nothing about the header check.
    AvMedia::preview()->RequestSnapshot();
    kyenc_test::PushRawFrame(encoder, pixels.data(), h, 0);
    MSG msg;
    const bool posted =
        PeekMessageW(&msg, AvMedia::preview()->m_hWnd, CAvVideoWnd::kCapturedFrameMessage,
                     CAvVideoWnd::kCapturedFrameMessage, PM_REMOVE) != FALSE;
    EXPECT_EQ(posted, c.posted) << c.what;
    if (posted) {
      // The message passes ownership of a heap-allocated frame in wParam. Taking it off the queue
      // keeps the window from handling it, so the test has to delete the frame itself. Its size
      // must follow from the dimensions and not from biSizeImage.
      auto* frame = reinterpret_cast<CapturedFrame*>(msg.wParam);
      EXPECT_EQ(frame->pixels.size(), CapturedFrameBytes(h)) << c.what;
      delete frame;
    }
  }
  AvMedia::StopCapture();
}

TEST_F(MediaRoomTest, PlayedAudioReachesTheSlotsLevelBarOnTheUiThread) {
  gep_msg_287 answer;
  answer.relays = {Relay({})};
  answer.slots = {Slot(0, 0, 0), Slot(kBobId, 71, 0)};
  room_->OnMediaServerAnswer(answer, record_);
  harness_.RunUntilIdle();
  // One 100 ms block of a 1 kHz sine at half scale.
  std::vector<int> samples;
  for (int i = 0; i < 1600; ++i)
    samples.push_back(static_cast<int>(16384 * std::sin(2 * M_PI * 1000 * i / 16000.0)));
  const std::vector<uint8_t> pcm = Pcm16(samples);
  WAVEFORMATEX format = Format(1, 16);
  // Format leaves the rate at 0, so it is set here to the 16000 the sine was computed with.
  format.nSamplesPerSec = 16000;
  ASSERT_TRUE(kydec_test::PushAudio(AvMedia::decoder(), 1, format, pcm.data(), pcm.size()));
  harness_.RunUntilIdle();
  const CAVWaveCtrl* bar = room_->m_mikes[1]->GetPubMike()->parts().level_bar();
  ASSERT_NE(bar, nullptr);
  const auto& levels = bar->levels();
  // At 16 samples per period the sine reaches its peak at sample 4: 16384, half of full scale,
  // hence 50. Later peaks are no louder and store nothing.
  EXPECT_EQ(*std::max_element(levels.begin(), levels.end()), 50);
}

TEST_F(MediaRoomTest, StreamLossStopsTheOwnCapture) {
  gep_msg_287 answer;
  answer.relays = {Relay({})};
  room_->OnMediaServerAnswer(answer, record_);
  room_->m_mikes[0]->SetUser(own_.idText, own_.nick, 0);
  AvMedia::StartTransfer(u"127.0.0.1", 1, u"", AvKeyBlock{}, 1);
  // No camera runs in this test; the flag is set by hand so that its return to 0 can be seen when
  // the loss is handled.
  room_->m_ownCameraRunning = 1;
  kyenc_test::ClearCallLog();
  // The decoder reports the loss on its own thread; the engine only posts it.
  ASSERT_TRUE(kydec_test::RaiseEvent(AvMedia::decoder(), KYDEC_EVENT_STREAM_LOST, 0, 0));
  EXPECT_EQ(AvMedia::encoder() != 0, true) << "nothing happens before the room handles it";
  harness_.RunUntilIdle();
  EXPECT_EQ(AvMedia::encoder(), 0);
  EXPECT_EQ(Count(kyenc_test::CallLog(), "kyenc_delete"), 1u);
  // Both low bits set mean that audio and video are off, so the own slot shows that nothing is
  // being sent any more.
  EXPECT_EQ(room_->m_mikes[0]->GetState() & 3, 3);
  EXPECT_EQ(room_->m_ownCameraRunning, 0);
}

TEST(MediaRetry, StreamLossAsksForTheMediaServerAgainAfterFiveSeconds) {
  room_test::RoomFixture f;
  room_test::RoomPeer peer;
  ASSERT_TRUE(room_test::ConnectRoom(f, peer));
  OwnUser own;
  own.idText = u"10001";
  f.room_->m_pOwnUser = &own;
  // A wParam of 1 reports the lost stream, unlike the message with 0 and 1 that starts the own
  // camera. Posting it follows the path the engine takes from the decoder's thread.
  f.room_->PostMessage(WM_AV_PREVIEW_STATE, 1, 0);
  f.harness_.RunUntilIdle();
  f.harness_.Advance(4900);
  // At 4.9 s nothing may have been asked yet; the next 100 ms complete the five seconds. Type
  // 0x11E is 286, the request for the media server's address.
  EXPECT_FALSE(f.harness_.RunUntil([&] { return !peer.Of(0x11E).empty(); }, 200));
  f.harness_.Advance(100);
  EXPECT_TRUE(f.harness_.RunUntil([&] { return !peer.Of(0x11E).empty(); }, 5000));
  // `own` was declared after the fixture and is destroyed first, so the room must let go of the
  // pointer before the scope ends.
  f.room_->m_pOwnUser = nullptr;
}

TEST(MediaRetry, AStreamThatCannotStartIsTreatedAsLost) {
  room_test::RoomFixture f;
  room_test::RoomPeer peer;
  ASSERT_TRUE(room_test::ConnectRoom(f, peer));
  OwnUser own;
  own.idText = u"10001";
  f.room_->m_pOwnUser = &own;
  // This test has no MediaRoomTest to restore the switch, so it is set only after the one fatal
  // assertion: an early return there cannot leave the decoder offline for later tests.
  kydec_test::SetOffline(true);
  kydec_test::FailNext(kydec_test::FailPoint::kStartStream);
  gep_msg_287 answer;
  gep_relay_record relay;
  relay.relay.port = 4000;
  relay.relay.addr = u"127.0.0.1";
  answer.relays = {relay};
  f.room_->OnMediaServerAnswer(answer, SessionMessageRecord{});
  f.harness_.RunUntilIdle();
  f.harness_.Advance(5000);
  EXPECT_TRUE(f.harness_.RunUntil([&] { return !peer.Of(0x11E).empty(); }, 5000))
      << "the failed start posts no loss of its own: the room asks again all the same";
  kydec_test::SetOffline(false);
  f.room_->m_pOwnUser = nullptr;
}

TEST(MediaLevelBar, BarsFollowTheLevelsAndOnlyBarsAreVisible) {
  platform::wnd::Harness harness;
  CWnd parent;
  parent.CreateEx(0, nullptr, u"p", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 100, 100),
                  nullptr, 0);
  CAVWaveCtrl bar;
  ASSERT_TRUE(bar.Create(&parent, 1000, true));
  // Nine bars of two pixels with one pixel between them take 9 * 3 - 1 = 26 pixels, so the last
  // bar ends exactly at the right edge.
  bar.SetWindowPos(nullptr, 0, 0, 26, 20, SWP_NOZORDER);
  bar.SetLevels(nullptr);
  bar.UpdateWindow();
  harness.RunUntilIdle();
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  RECT box{};
  // ERROR would mean that the window has no region and shows in full. An empty region is a
  // different result, and that is what makes the bar invisible at level 0.
  ASSERT_NE(bar.GetWindowRgn(region), ERROR);
  GetRgnBox(region, &box);
  EXPECT_TRUE(IsRectEmpty(&box)) << "all levels 0: nothing visible";
  const int full[9] = {100, 0, 0, 0, 0, 0, 0, 0, 0};
  bar.SetLevels(full);
  bar.UpdateWindow();
  harness.RunUntilIdle();
  ASSERT_NE(bar.GetWindowRgn(region), ERROR);
  GetRgnBox(region, &box);
  EXPECT_EQ(box.top, 0) << "a level of 100 is the full client height";
  EXPECT_EQ(box.bottom, 20);
  EXPECT_LE(box.right, 3) << "bar 0 only";
  // The shape is the bars at their heights, one two-pixel column per bar every three pixels
  // (the bar picture has no magenta), whatever levels came before.
  const int sets[][9] = {{50, 100, 0, 25, 75, 5, 0, 100, 60},
                         {0, 0, 0, 0, 0, 0, 0, 0, 100},
                         {10, 20, 30, 40, 50, 60, 70, 80, 90},
                         {10, 20, 30, 40, 50, 60, 70, 80, 90}};
  for (const auto& levels : sets) {
    bar.SetLevels(levels);
    bar.UpdateWindow();
    harness.RunUntilIdle();
    HRGN wanted = CreateRectRgn(0, 0, 0, 0);
    for (int i = 0; i < 9; ++i) {
      const int h = CAVWaveCtrl::BarHeight(20, levels[i]);
      if (h == 0) continue;
      // Bars stand on the bottom edge: with level 50 the height is 10, and bar 1, for example,
      // would cover x 3 to 4 and y 10 to 19, as the right and bottom bounds are exclusive.
      HRGN piece = CreateRectRgn(3 * i, 20 - h, 3 * i + 2, 20);
      CombineRgn(wanted, wanted, piece, RGN_OR);
      DeleteObject(piece);
    }
    ASSERT_NE(bar.GetWindowRgn(region), ERROR);
    EXPECT_TRUE(EqualRgn(region, wanted)) << levels[0] << ", " << levels[1] << ", ...";
    DeleteObject(wanted);
  }
  // GetWindowRgn copies the window's shape into this region and does not hand over the window's
  // own, so the test owns it throughout and deletes it once.
  DeleteObject(region);
  EXPECT_EQ(CAVWaveCtrl::BarHeight(20, 50), 10);
}

}  // namespace
