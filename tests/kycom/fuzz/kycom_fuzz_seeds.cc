// Writes the seed corpus of the fuzz target into the folder given as the only argument: real
// encoded gep messages of every table type whose empty record encodes, a few full records
// (plain, bzip2 and snappy), two messages in one stream, site-query datagrams and raw bodies
// behind a type byte. Run by hand when the record layer changes; the seeds are committed.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kycom/gep/gep_listener.h"
#include "kycom/gep/gep_result.h"
#include "kycom/kyudp_frame.h"
#include "kycom/kyudp_responder.h"
#include "kycom/msg/gep_body_codec.h"
#include "tests/kycom/test_records.h"
#include "kycom/msg/gep_msg_type_table.h"

namespace {

std::string g_dir;
int g_count = 0;

void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(g_dir + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ++g_count;
}

template <class R>
std::vector<uint8_t> Body(const R& r) {
  const int32_t size = gep_body_size(r);
  if (size < 0) return {};
  std::vector<uint8_t> out(static_cast<size_t>(size));
  if (size > 0 && gep_body_encode(size, out.data(), r) != size) return {};
  return out;
}

template <class R>
void Message(const std::string& name, uint16_t type, const R& r, uint16_t compress = 0) {
  gep_address a;
  a.src_id = 10001;
  a.dst_id = 7;
  const std::vector<uint8_t> body = Body(r);
  Write(name, gep_build_message(type, 1, a, body, compress, gep_body_ie_count(r)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
    return 2;
  }
  g_dir = argv[1];
  // A third of the received types with their empty record, where that encodes.
#define EMPTY_SEED(N, R, IN, OUT, C)                                       \
  {                                                                        \
    gep_msg_##R r{};                                                       \
    if (gep_body_size(r) >= 0 && IN && N % 3 == 0) Message("empty_" #N, N, r); \
  }
  GEP_MSG_TYPES(EMPTY_SEED)
#undef EMPTY_SEED

  gep_msg_17 hello;
  hello.servers = {{0, 1, 9000, u"lobby.example"}};
  hello.extensions = {{u"randstr", u"abc"}};
  Message("hello_answer_17", 17, hello);
  gep_msg_19 welcome;
  welcome.users.resize(1);
  welcome.users[0].user_id = 10001;
  welcome.users[0].sid.assign(16, 0x5A);
  welcome.users[0].nick = u"小王";
  welcome.ie_heart_time = {30};
  Message("login_answer_19", 19, welcome);
  const gep_msg_261 login = kycom_test::RoomLoginAnswer(12);
  Message("room_login_261", 261, login);
  Message("room_login_261_bzip2", 261, kycom_test::RoomLoginAnswer(40), GEP_COMPRESS_BZIP2);
  Message("room_login_261_snappy", 261, kycom_test::RoomLoginAnswer(40), GEP_COMPRESS_SNAPPY);
  gep_msg_272 chat;
  chat.message.user_id = 10001;
  chat.message.srcnick = u"小王";
  chat.message.message = u"┃400┃┃0┃┃0┃┃0┃┃12┃┃宋体┃┃大家好┃";
  Message("chat_272", 272, chat);
  gep_msg_270 upload;
  upload.relays.resize(1);
  upload.relays[0].relay = {1, 0, 7000, u"relay.example"};
  upload.relays[0].guid.assign(16, 9);
  upload.video_formats.resize(1);
  upload.audio_formats.resize(1);
  Message("upload_270", 270, upload);
  gep_msg_29 alive;
  alive.server_time = 1700000000;
  alive.groups.resize(1);
  alive.groups[0].nodes.resize(1);
  Message("keepalive_answer_29", 29, alive);

  // Two messages in one stream, the second with the "YK" magic.
  gep_address a;
  std::vector<uint8_t> stream = gep_build_message(272, 2, a, Body(chat), 0, 1);
  std::vector<uint8_t> second = gep_build_message(273, 3, a, Body(gep_msg_273{}), 0, 1);
  second[0] = 'Y';
  second[1] = 'K';
  stream.insert(stream.end(), second.begin(), second.end());
  Write("stream_two_messages", stream);

  // Site query and answer datagrams.
  gep_msg_128 query{0, u"series", u"site-7"};
  Write("udp_query_128", kyudp_frame_build(128, Body(query), 3));
  gep_msg_129 site;
  site.servers = {{0, 1, 8000, u"127.0.0.1"}, {0, 2, 8001, u"127.0.0.1"}};
  Write("udp_answer_129", kyudp_build_answer(site));

  // Bare bodies behind the type-index byte of the fuzz target.
  for (int i = 0; i < GEP_MSG_TYPE_COUNT; ++i) {
    const uint16_t t = gep_msg_table_detail::kTypes[i].type;
    std::vector<uint8_t> raw = {static_cast<uint8_t>(i)};
    std::vector<uint8_t> body;
    if (t == 261) body = Body(login);
    if (t == 272) body = Body(chat);
    if (t == 270) body = Body(upload);
    if (body.empty()) continue;
    raw.insert(raw.end(), body.begin(), body.end());
    Write("body_" + std::to_string(t), raw);
  }
  std::printf("%d seeds written to %s\n", g_count, g_dir.c_str());
  return 0;
}
