/*
 * Turns received gep blocks into dispatched contexts and sends requests and answers with their
 * bodies packed. Inbound, process_block checks the frame, decompress_block yields header plus
 * plain body, and proc_data_block matches an answer to its pending request or wraps a new request.
 * Outbound, the caller places the body GEP_HEADER_SIZE past the block's write pointer; it is
 * packed first and the header written last, because the header carries the final length and flag.
 * The pending table, guarded by pending_lock_, ties an answer to its request by serial.
 */
#include "kycom/gep/gep_session_context.h"

#include <snappy.h>

#include <cstring>

#include "kycom/core/usys_log.h"
#include "kycom/gep/gep_codec.h"
#include "platform/base/bzip2_buffers.h"

namespace {

// Atomic, as sessions may be created on different threads. The first id is 1; the header writers
// read a session of 0 as a request for the session's own id.
std::atomic<uint32_t> g_session_counter{0};

// A packed body starts with a 4-byte word giving the unpacked size, so packed data begins this far
// into the block.
constexpr int kHeaderAndWord = GEP_HEADER_SIZE + 4;

}  // namespace

gep_session_context::gep_session_context() : session_id_(++g_session_counter) {}

gep_session_context::~gep_session_context() { clear_pending(); }

usys_smartptr<gep_transceiver_tcp> gep_session_context::make_transceiver(usys_reactor* reactor,
                                                                         int fd) {
  usys_smartptr<gep_transceiver_tcp> t(new gep_transceiver_tcp(reactor, 256, 1024));
  // The owner is set before the socket is attached, so an event on the new connection already
  // finds its session.
  t->set_owner(this);
  t->attach_connected(fd);
  return t;
}

int gep_session_context::handle_connect(gep_transceiver_tcp*) { return 0; }
int gep_session_context::handle_writable(gep_transceiver_tcp*) { return 0; }
void gep_session_context::handle_close(gep_transceiver_tcp*) {}

int gep_session_context::process_block(usys_data_block_ptr& block,
                                       gep_transceiver_tcp* transceiver) {
  gep_header h;
  const int r = gep_header_read(block->length(), block->rd_ptr(), &h);
  if (r <= 0 || (h.magic != GEP_MAGIC && h.magic != GEP_MAGIC_YK)) {
    usys_log(__FILE__, __LINE__, "retval <=0 || magic = 0x%x", r <= 0 ? 0u : unsigned{h.magic});
    return -1;
  }
  // Added in 64 bits: in 32 bits a body_length of 0xFFFFFFFF would wrap to GEP_HEADER_SIZE - 1 and
  // pass this test.
  const int64_t unread = block->length();
  if (unread < int64_t{GEP_HEADER_SIZE} + h.body_length) {
    usys_log(__FILE__, __LINE__, "recv length %d < msg length %d", static_cast<int>(unread),
             static_cast<int>(h.body_length));
    return -1;
  }
  usys_data_block_ptr body;
  const int dr = decompress_block(h, block, &body);
  const int pr = proc_data_block(h, body, dr, transceiver);
  // Only a broken frame returns -1. A body that does not unpack or a failing dispatch is logged,
  // and the block still counts as processed.
  if (pr < 0) usys_log(__FILE__, __LINE__, "proc_data_block = %u", static_cast<unsigned>(pr));
  return 0;
}

int gep_session_context::proc_data_block(const gep_header& h, usys_data_block_ptr& body,
                                         int decompress_result, gep_transceiver_tcp* transceiver) {
  if (decompress_result < 0) body.reset();  // never hand on a half-made body
  if (is_response(h.msg_type)) {
    // Taking the entry comes before cancelling the timer: a time-out that fires in between finds
    // no entry and dispatches nothing.
    usys_smartptr<gep_response_context> pending = take_pending(h.serial);
    if (!pending) return 0;  // unknown serial: dropped silently
    pending->cancel_timeout();
    pending->address.version = h.version;
    pending->compress_flag = h.compress_flag;
    pending->session = h.session;
    // An answer of another type under this serial still ends its request: as a failure.
    if (pending->msg_type != h.msg_type || decompress_result < 0) {
      // For example, a request expecting type 5 that gets type 7 is dispatched with this status
      // and no block. A matching, readable answer leaves the status as it was.
      pending->status = gep_response_context::UNDECODABLE;
      body.reset();
    }
    usys_smartptr<gep_packet_context> context(pending.get());
    return dispatch(context, body);
  }
  // Without a readable body no request context is made, so dispatch does not hear of this message.
  if (decompress_result < 0) return GEP_E_DECODE;
  usys_smartptr<gep_request_context> request(new gep_request_context);
  request->session = h.session;
  request->serial = h.serial;
  request->msg_type = h.msg_type;
  request->compress_flag = h.compress_flag;
  request->address = gep_address_from_header(h);
  // post_answer_block sends the answer over this connection.
  request->connection = transceiver;
  usys_smartptr<gep_packet_context> context(request.get());
  return dispatch(context, body);
}

// On success *out holds the header and the plain body; on failure it is not set. The caller must
// make sure that body_length bytes follow the header in `message`.
int gep_session_context::decompress_block(const gep_header& h, const usys_data_block_ptr& message,
                                          usys_data_block_ptr* out) {
  const int64_t body_length = h.body_length;
  const uint8_t* body = message->rd_ptr() + GEP_HEADER_SIZE;
  switch (h.compress_flag) {
    // No copy is made here: *out and `message` are the same block, so a change to one shows in the
    // other.
    case GEP_COMPRESS_NONE:
    case GEP_COMPRESS_PLAIN:
      *out = message;
      return 0;
    case GEP_COMPRESS_BZIP2: {
      uint32_t word = 0;
      if (body_length < 4) return GEP_E_SHORT_BODY;
      // The bzip2 word counts the header as well, the snappy word further down only the body: a
      // 5000-byte body is announced as 5000 + GEP_HEADER_SIZE here and as 5000 there.
      gep_read_u32(body, &word);
      // The upper limit is tested before the allocation, so an announced size cannot reserve more
      // than GEP_MAX_MESSAGE.
      if (word < 81 || word > GEP_MAX_MESSAGE) return GEP_E_SHORT_BODY;
      usys_data_block_ptr plain = usys_data_block::create(word);
      if (!plain) return GEP_E_NO_MEMORY;
      // The header is copied unchanged and still gives the packed length and flag; the plain size
      // follows from the block's write pointer.
      plain->append(message->rd_ptr(), GEP_HEADER_SIZE);
      // Goes in as the room available and comes back as the bytes written, which must match the
      // announced size exactly.
      unsigned int produced = word - GEP_HEADER_SIZE;
      const int rc = platform::Bzip2Unpack(reinterpret_cast<char*>(plain->wr_ptr()), &produced,
                                           reinterpret_cast<const char*>(body + 4),
                                           static_cast<unsigned int>(body_length - 4));
      if (rc != BZ_OK) return GEP_E_DECOMPRESS;
      if (produced != word - GEP_HEADER_SIZE) return GEP_E_LENGTH_MISMATCH;
      plain->wr_advance(static_cast<int32_t>(produced));
      *out = plain;
      return 0;
    }
    case GEP_COMPRESS_SNAPPY: {
      uint32_t word = 0;
      if (body_length < 4) return GEP_E_SHORT_BODY;
      gep_read_u32(body, &word);
      if (word > GEP_MAX_MESSAGE) return GEP_E_SHORT_BODY;
      usys_data_block_ptr plain = usys_data_block::create(int64_t{word} + GEP_HEADER_SIZE);
      if (!plain) return GEP_E_NO_MEMORY;
      plain->append(message->rd_ptr(), GEP_HEADER_SIZE);
      const char* packed = reinterpret_cast<const char*>(body + 4);
      const size_t packed_length = static_cast<size_t>(body_length - 4);
      size_t announced = 0;
      if (!snappy::GetUncompressedLength(packed, packed_length, &announced))
        return GEP_E_DECOMPRESS;
      // RawUncompress takes no output limit and writes as much as the stream itself announces, so
      // that size must equal the one the block was created for before unpacking starts.
      if (announced != word) return GEP_E_LENGTH_MISMATCH;
      if (!snappy::RawUncompress(packed, packed_length, reinterpret_cast<char*>(plain->wr_ptr())))
        return GEP_E_DECOMPRESS;
      plain->wr_advance(static_cast<int32_t>(word));
      *out = plain;
      return 0;
    }
    default:
      usys_log(__FILE__, __LINE__, "decompress_block unknow compress_flag: %d", h.compress_flag);
      return -1;
  }
}

// A flag of GEP_COMPRESS_AUTO falls back to this session's own setting, compress_.
int gep_session_context::compress_mblk(int32_t* body_length, uint32_t, uint16_t* flag,
                                       usys_data_block_ptr* out, const usys_data_block_ptr& in) {
  return compress_with(compress_, body_length, flag, out, in);
}

// Takes *flag as the wish and returns in it what was used, with *body_length changed to match. An
// explicit flag wins, then `preference`, then the size: 4096 bytes go out plain, 4097 as bzip2. On
// a negative result *out is not set.
int gep_session_context::compress_with(uint16_t preference, int32_t* body_length, uint16_t* flag,
                                       usys_data_block_ptr* out, const usys_data_block_ptr& in) {
  const int64_t n = *body_length;
  // Every send comes through here: one over the limit goes nowhere, and its sender hears so.
  if (!gep_body_fits(n)) return GEP_E_TOO_LARGE;
  // An empty body goes out unpacked even when a packing flag was asked for.
  if (n == 0) *flag = GEP_COMPRESS_NONE;
  if (*flag == GEP_COMPRESS_AUTO) {
    *flag = preference;
    if (*flag == GEP_COMPRESS_AUTO)
      *flag = n > GEP_AUTO_COMPRESS_THRESHOLD ? GEP_COMPRESS_BZIP2 : GEP_COMPRESS_NONE;
  }
  // The write pointer still stands where the header will go; the header writers move it past
  // header and body.
  const uint8_t* body = in->wr_ptr() + GEP_HEADER_SIZE;
  switch (*flag) {
    case GEP_COMPRESS_NONE:
    case GEP_COMPRESS_PLAIN:
      *out = in;
      return 0;
    case GEP_COMPRESS_BZIP2: {
      // A 200-byte body gets 400 bytes of room, as packing can make small input grow. A 300-byte
      // body gets 300, so output longer than the input does not fit and the body goes out plain.
      const int64_t room = n < 256 ? 2 * n : n;
      usys_data_block_ptr packed = usys_data_block::create(kHeaderAndWord + room);
      if (!packed) return -1;
      unsigned int produced = static_cast<unsigned int>(room);
      const int rc =
          platform::Bzip2Pack(reinterpret_cast<char*>(packed->wr_ptr() + kHeaderAndWord), &produced,
                              reinterpret_cast<const char*>(body), static_cast<unsigned int>(n), 9);
      if (rc != BZ_OK) {
        *flag = GEP_COMPRESS_NONE;
        *out = in;
        return 0;
      }
      // Includes the header size, as decompress_block expects of bzip2 but not of snappy.
      gep_write_u32(static_cast<uint32_t>(n + GEP_HEADER_SIZE), packed->wr_ptr() + GEP_HEADER_SIZE);
      *body_length = static_cast<int32_t>(produced + 4);
      *out = packed;
      return 0;
    }
    case GEP_COMPRESS_SNAPPY: {
      usys_data_block_ptr packed = usys_data_block::create(n + n / 6 + 112);
      if (!packed) return GEP_E_NO_MEMORY;
      size_t produced = 0;
      snappy::RawCompress(reinterpret_cast<const char*>(body), static_cast<size_t>(n),
                          reinterpret_cast<char*>(packed->wr_ptr() + kHeaderAndWord), &produced);
      if (produced == 0) {
        *flag = GEP_COMPRESS_NONE;
        *out = in;
        return 0;
      }
      gep_write_u32(static_cast<uint32_t>(n), packed->wr_ptr() + GEP_HEADER_SIZE);
      *body_length = static_cast<int32_t>(produced + 4);
      *out = packed;
      return 0;
    }
    default:
      usys_log(__FILE__, __LINE__, "gep_session_context::compress_mblk unsupport compress:%d",
               *flag);
      return GEP_E_COMPRESS_FLAG;
  }
}

uint32_t gep_session_context::write_request_header(int32_t body_length, uint32_t session,
                                                   uint16_t msg_type, uint16_t ie_count,
                                                   gep_response_context* context,
                                                   usys_data_block* block, uint16_t compress_flag) {
  // Taken before the checks, so the caller gets a fresh serial even when no header can be written.
  const uint32_t serial = take_serial();
  USYS_ASSERT(block && block->capacity() >= GEP_HEADER_SIZE);
  if (block == nullptr || block->space() < GEP_HEADER_SIZE) return serial;
  const gep_header h =
      gep_header_from_address(context->address, session != 0 ? session : session_id_, compress_flag,
                              msg_type, serial, ie_count, static_cast<uint32_t>(body_length));
  gep_header_write(h, block->wr_ptr());
  // The body is already in place, so one step covers both. An unpacked body travels in the
  // caller's own block, which therefore cannot be posted a second time: its body would be looked
  // for past the end of the first message.
  block->wr_advance(GEP_HEADER_SIZE + body_length);
  return serial;
}

void gep_session_context::write_answer_header(gep_request_context* context, uint16_t ie_count,
                                              usys_data_block* block, uint32_t session,
                                              uint16_t msg_type, int32_t body_length,
                                              uint16_t compress_flag) {
  USYS_ASSERT(block && block->capacity() >= GEP_HEADER_SIZE);
  if (block == nullptr || block->space() < GEP_HEADER_SIZE) return;
  // Repeats the request's serial, by which the peer finds its pending request.
  const gep_header h = gep_header_from_address(
      context->answer_address, session != 0 ? session : session_id_, compress_flag, msg_type,
      context->serial, ie_count, static_cast<uint32_t>(body_length));
  gep_header_write(h, block->wr_ptr());
  block->wr_advance(GEP_HEADER_SIZE + body_length);
}

int gep_session_context::add_pending(uint32_t serial, gep_response_context* context) {
  std::lock_guard<std::mutex> lock(pending_lock_);
  // emplace does not replace an entry, so on a duplicate serial the older request stays and the
  // new one is refused.
  return pending_.emplace(serial, context).second ? 0 : -1;
}

void gep_session_context::remove_pending(uint32_t serial) { take_pending(serial); }

// Finds and erases in one locked step, so when an answer and a time-out race for a serial only one
// of them gets the context.
usys_smartptr<gep_response_context> gep_session_context::take_pending(uint32_t serial) {
  usys_smartptr<gep_response_context> found;
  std::lock_guard<std::mutex> lock(pending_lock_);
  auto it = pending_.find(serial);
  if (it == pending_.end()) return found;
  found = std::move(it->second);
  pending_.erase(it);
  return found;
}

void gep_session_context::clear_pending() {
  // Swapped out so that timers are cancelled and contexts released without pending_lock_. The
  // dropped requests end silently, with no dispatch.
  std::map<uint32_t, usys_smartptr<gep_response_context>> dropped;
  {
    std::lock_guard<std::mutex> lock(pending_lock_);
    dropped.swap(pending_);
  }
  for (auto& [serial, context] : dropped) context->cancel_timeout();
}

size_t gep_session_context::pending_count() {
  std::lock_guard<std::mutex> lock(pending_lock_);
  return pending_.size();
}

int gep_session_context::post_request_block(const usys_data_block_ptr& block, int32_t body_length,
                                            uint16_t msg_type, uint16_t ie_count,
                                            uint16_t compress_request,
                                            gep_response_context* context) {
  // Once sent, the answer may be handled on the reactor thread and the table's reference dropped
  // while this function still uses the context.
  usys_smartptr<gep_response_context> hold(context);
  uint16_t flag = compress_request;
  usys_data_block_ptr to_send;
  const int cr = compress_mblk(&body_length, session_id_, &flag, &to_send, block);
  if (cr < 0) return cr;
  context->serial =
      write_request_header(body_length, 0, msg_type, ie_count, context, to_send.get(), flag);
  // Registered before sending, because an answer can arrive before send_datablock returns and
  // would be dropped as unknown.
  if (add_pending(context->serial, context) < 0) {
    // Only after the serial counter wrapped with an old request still waiting: this one could
    // never be matched to its answer or time-out.
    usys_log(__FILE__, __LINE__, "post_request_block: serial %u already pending", context->serial);
    return GEP_E_SEND_REFUSED;
  }
  usys_smartptr<gep_transceiver_tcp> conn = context->connection;
  if (!conn) {
    remove_pending(context->serial);
    return GEP_E_NO_CONNECTION;
  }
  // No timer is armed yet, so a request refused here is reported by the return value and not by a
  // later time-out.
  if (conn->send_datablock(to_send) < 0) {
    remove_pending(context->serial);
    return GEP_E_SEND_REFUSED;
  }
  // If the answer has already been taken, the timer later finds no entry for the serial and
  // dispatches nothing.
  context->arm_timeout(GEP_ANSWER_TIMEOUT_SECONDS);
  return 0;
}

int gep_session_context::post_answer_block(const usys_data_block_ptr& block, int32_t body_length,
                                           uint16_t msg_type, uint16_t ie_count,
                                           gep_request_context* context) {
  usys_smartptr<gep_request_context> hold(context);
  // The session's setting or the body size decides the packing, whatever flag the request came
  // with.
  uint16_t flag = GEP_COMPRESS_AUTO;
  usys_data_block_ptr to_send;
  const int cr = compress_mblk(&body_length, session_id_, &flag, &to_send, block);
  if (cr < 0) return cr;
  write_answer_header(context, ie_count, to_send.get(), 0, msg_type, body_length, flag);
  usys_smartptr<gep_transceiver_tcp> conn = context->connection;
  if (!conn) return -1;
  return conn->send_datablock(to_send) < 0 ? -1 : 0;
}
