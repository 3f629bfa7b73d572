/*
 * Finds the functions of the video and voice codec libraries at run time and hands them out as
 * tables of function pointers. Vpx() or Opus() goes through one lazy loader per library, whose
 * fill function looks up each symbol by name. Callers must check for null before using a table;
 * the matching load error call then gives the reason.
 */
#include "platform/media/codec_wire/codec_libraries.h"

#include "platform/base/lazy_library.h"

namespace media_codec {
namespace {

void FillVpx(platform::LibrarySymbols& symbols, VpxApi& api) {
// Each name in the header's list becomes one lookup: codec_decode resolves "vpx_codec_decode" into
// api.codec_decode, so member and symbol cannot drift apart.
#define MEDIA_CODEC_VPX_RESOLVE(name) symbols("vpx_" #name, &api.name);
  MEDIA_CODEC_VPX_FUNCTIONS(MEDIA_CODEC_VPX_RESOLVE)
#undef MEDIA_CODEC_VPX_RESOLVE
}

void FillOpus(platform::LibrarySymbols& symbols, OpusApi& api) {
#define MEDIA_CODEC_OPUS_RESOLVE(name) symbols("opus_" #name, &api.name);
  MEDIA_CODEC_OPUS_FUNCTIONS(MEDIA_CODEC_OPUS_RESOLVE)
#undef MEDIA_CODEC_OPUS_RESOLVE
}

// Used by media threads until the very end, so never destroyed.
platform::LazyLibrary<VpxApi>& VpxLibrary() {
  static auto* library = new platform::LazyLibrary<VpxApi>(
      "the VP8 video library", "libvpx.so.7", "mike video is neither sent nor shown", FillVpx);
  return *library;
}

platform::LazyLibrary<OpusApi>& OpusLibrary() {
  static auto* library = new platform::LazyLibrary<OpusApi>(
      "the Opus voice library", "libopus.so.0", "mike voice is neither sent nor played", FillOpus);
  return *library;
}

}  // namespace

const VpxApi* Vpx() { return VpxLibrary().Get(); }
const OpusApi* Opus() { return OpusLibrary().Get(); }
std::string VpxLoadError() { return VpxLibrary().LoadError(); }
std::string OpusLoadError() { return OpusLibrary().LoadError(); }
void ReloadVpxForTests(const char* file_name) { VpxLibrary().ReloadForTests(file_name); }
void ReloadOpusForTests(const char* file_name) { OpusLibrary().ReloadForTests(file_name); }

}  // namespace media_codec
