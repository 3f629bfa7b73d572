// The VP8 video library (libvpx) and the Opus voice library, loaded the first time a mike slot
// encodes or decodes (see platform/base/lazy_library.h): most runs show the lobby long before
// any media flows, and some never enter a room.
//
// The tables' functions are the libraries' own and are called like them. libvpx's init and
// control macros expand to the versioned and variadic functions below, so the table holds
// those: codec_control_ takes the control's value as the control's type (an int, or an int*
// for a query) without the header's type check.
#pragma once

#include <opus/opus.h>
#include <vpx/vp8cx.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <vpx/vpx_encoder.h>

#include <string>

namespace media_codec {

#define MEDIA_CODEC_VPX_FUNCTIONS(X)                                                             \
  X(img_wrap)                                                                                    \
  X(codec_destroy)                                                                               \
  X(codec_enc_config_default) X(codec_vp8_cx) X(codec_enc_init_ver) X(codec_control_)            \
      X(codec_encode) X(codec_get_cx_data) X(codec_vp8_dx) X(codec_dec_init_ver) X(codec_decode) \
          X(codec_get_frame)

struct VpxApi {
#define MEDIA_CODEC_VPX_MEMBER(name) decltype(&::vpx_##name) name = nullptr;
  MEDIA_CODEC_VPX_FUNCTIONS(MEDIA_CODEC_VPX_MEMBER)
#undef MEDIA_CODEC_VPX_MEMBER
};

#define MEDIA_CODEC_OPUS_FUNCTIONS(X) \
  X(encoder_create)                   \
  X(encoder_destroy) X(encoder_ctl) X(encode) X(decoder_create) X(decoder_destroy) X(decode)

struct OpusApi {
#define MEDIA_CODEC_OPUS_MEMBER(name) decltype(&::opus_##name) name = nullptr;
  MEDIA_CODEC_OPUS_FUNCTIONS(MEDIA_CODEC_OPUS_MEMBER)
#undef MEDIA_CODEC_OPUS_MEMBER
};

// The libraries' functions, loaded on the first call; null when they cannot be loaded.
const VpxApi* Vpx();
const OpusApi* Opus();

// Why Vpx() or Opus() returned null; empty while it has not failed.
std::string VpxLoadError();
std::string OpusLoadError();

// Make the next Vpx() or Opus() load the library by `file_name` (a missing one for a test of
// the failure). Tables handed out before stay valid.
void ReloadVpxForTests(const char* file_name);
void ReloadOpusForTests(const char* file_name);

}  // namespace media_codec
