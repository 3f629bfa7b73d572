#include "platform/base/bzip2_buffers.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Chat-like text: words that change from line to line, as a flood of long lines has them.
std::string TextOf(size_t length, unsigned seed) {
  std::string text;
  unsigned x = seed * 2654435761u + 1;
  while (text.size() < length) {
    x = x * 1103515245u + 12345u;
    text += "word" + std::to_string(x >> 20) + (x & 0x100 ? " 大家好 " : " [/01] ");
  }
  text.resize(length);
  return text;
}

std::string Packed(const std::string& plain, int block_size) {
  std::vector<char> out(plain.size() + plain.size() / 100 + 600);
  unsigned int length = static_cast<unsigned int>(out.size());
  EXPECT_EQ(platform::Bzip2Pack(out.data(), &length, plain.data(),
                                static_cast<unsigned int>(plain.size()), block_size),
            BZ_OK);
  return std::string(out.data(), length);
}

// The same bytes and the same results as the library's whole-buffer calls, for texts from
// empty to several blocks, and for the errors a peer's message can cause.
TEST(Bzip2Buffers, PackAndUnpackAsTheLibrarysWholeBufferCalls) {
  for (size_t length : {size_t{0}, size_t{1}, size_t{100}, size_t{9000}, size_t{250000}}) {
    for (int block_size : {1, 9}) {
      SCOPED_TRACE(std::to_string(length) + " bytes, block size " + std::to_string(block_size));
      std::string plain = TextOf(length, static_cast<unsigned>(length));
      std::string packed = Packed(plain, block_size);
      std::vector<char> reference(packed.size() + 600);
      unsigned int reference_length = static_cast<unsigned int>(reference.size());
      ASSERT_EQ(BZ2_bzBuffToBuffCompress(reference.data(), &reference_length, plain.data(),
                                         static_cast<unsigned int>(plain.size()), block_size, 0, 0),
                BZ_OK);
      EXPECT_EQ(packed, std::string(reference.data(), reference_length));

      std::vector<char> unpacked(plain.size() + 1);
      unsigned int unpacked_length = static_cast<unsigned int>(unpacked.size());
      ASSERT_EQ(platform::Bzip2Unpack(unpacked.data(), &unpacked_length, packed.data(),
                                      static_cast<unsigned int>(packed.size())),
                BZ_OK);
      EXPECT_EQ(std::string(unpacked.data(), unpacked_length), plain);
    }
  }

  const std::string plain = TextOf(9000, 7);
  const std::string packed = Packed(plain, 9);
  struct Case {
    const char* what;
    std::string input;
    unsigned int room;
  };
  const Case cases[] = {
      {"output too small", packed, 8000},
      {"input cut short", packed.substr(0, packed.size() / 2), 9000},
      {"not a bzip2 stream", "not bzip2 at all", 9000},
      {"a damaged block", packed.substr(0, 20) + std::string(40, '\xAA') + packed.substr(60), 9000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> ours(c.room), theirs(c.room);
    unsigned int ours_length = c.room, theirs_length = c.room;
    const int expected =
        BZ2_bzBuffToBuffDecompress(theirs.data(), &theirs_length, const_cast<char*>(c.input.data()),
                                   static_cast<unsigned int>(c.input.size()), 0, 0);
    EXPECT_NE(expected, BZ_OK);
    EXPECT_EQ(platform::Bzip2Unpack(ours.data(), &ours_length, c.input.data(),
                                    static_cast<unsigned int>(c.input.size())),
              expected);
  }
  std::vector<char> small(100);
  unsigned int small_length = static_cast<unsigned int>(small.size());
  EXPECT_EQ(platform::Bzip2Pack(small.data(), &small_length, plain.data(),
                                static_cast<unsigned int>(plain.size()), 9),
            BZ_OUTBUFF_FULL);
}

// A thread unpacking message after message takes the library's work arrays from the allocator
// once, whatever the number of messages; packing adds its own arrays once.
TEST(Bzip2Buffers, AThreadKeepsItsWorkArraysFromOneMessageToTheNext) {
  std::thread([] {
    const std::string plain = TextOf(9000, 3);
    const std::string packed = Packed(plain, 9);
    const platform::Bzip2WorkFigures after_first = platform::Bzip2WorkOnThisThread();
    std::vector<char> out(plain.size());
    for (int i = 0; i < 100; ++i) {
      unsigned int length = static_cast<unsigned int>(out.size());
      ASSERT_EQ(platform::Bzip2Unpack(out.data(), &length, packed.data(),
                                      static_cast<unsigned int>(packed.size())),
                BZ_OK);
      ASSERT_EQ(std::string(out.data(), length), plain);
    }
    for (int i = 0; i < 20; ++i) Packed(TextOf(9000, static_cast<unsigned>(i)), 9);
    const platform::Bzip2WorkFigures figures = platform::Bzip2WorkOnThisThread();
    EXPECT_LE(figures.allocated - after_first.allocated, 2u);  // the unpacking state and array
    EXPECT_GE(figures.reused - after_first.reused, 100u * 2 + 20u * 4 - 2);
    // What is kept: the arrays of one packing and one unpacking at block size 9 at most.
    EXPECT_LE(figures.kept_bytes, size_t{12} << 20);
  }).join();
}

}  // namespace
