// Glyphs the text library rasterised, counted per thread: it asks FreeType to render a glyph the
// first time it draws it in a font and size, and draws it from its cache after. A test asserts
// on these rather than on what a paint cost in time: "the paint found its glyphs made" is a
// paint on whose thread no glyph was rendered, whatever the machine's load.
//
// A test program that links glyph_watch.cc stands in front of FreeType's render call and passes
// it on unchanged.
#pragma once

#include <cstdint>

namespace plinovo_test {

// Glyphs rendered on the calling thread since it started.
uint64_t GlyphsRenderedOnThisThread();
// The same over every thread.
uint64_t GlyphsRenderedEverywhere();

}  // namespace plinovo_test
