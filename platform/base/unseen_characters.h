// Characters that draw nothing yet change what a pasted line does or how it reads, for text
// copied from what others wrote: C0 and C1 controls (tab excepted), Unicode's default-ignorable
// code points (zero-width characters, direction marks, embeddings, overrides and isolates,
// variation selectors, tag characters, the Hangul and Mongolian fillers), format characters
// other than the prepended concatenation marks (which draw a sign over the digits after them),
// the line and paragraph separators, and the blanks that fill a cell without showing anything
// (the braille blank, the musical null notehead). Spaces of any width are seen as a gap and are
// not among them. Stateless; any thread.
#pragma once

#include <string>
#include <string_view>

namespace platform {

bool DrawsNothing(char32_t code_point);

// Appends the units of text[first, last) that belong to characters a person sees; a pair of
// surrogates is judged as the character it makes (also when `first` or `last` splits it), and
// a surrogate without its other half is left out.
void AppendSeenText(std::u16string_view text, size_t first, size_t last, std::u16string* out);

}  // namespace platform
