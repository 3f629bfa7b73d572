// Selecting text in a laid-out document: the place nearest a point, the word around a place,
// and the plain text between two places (a chat face gives its alt text, the code that was typed
// for it; other pictures give nothing; a non-breaking space gives a space). Lines are ended with CR LF. Stateless; UI thread.
#pragma once

#include <string>

#include "platform/ctl/html/HtmlLayout.h"

namespace platform::ctl::html {

// The place nearest `point` (document coordinates) in text or pictures.
TextPoint TextPointAt(const HtmlLayout& layout, POINT point);
// The first and the last place of the document.
TextPoint DocumentStart();
TextPoint DocumentEnd(const HtmlLayout& layout);
// The word around `at`: letters and digits, a run of spaces, one CJK character, or one other
// character.
void WordAround(const HtmlLayout& layout, TextPoint at, TextPoint* from, TextPoint* to);
// The text between two places, in either order, without what a person cannot see: text too
// small or too close in lightness to the colour drawn behind it (or covered by a background drawn
// after it), and characters that draw nothing.
std::u16string TextBetween(const HtmlLayout& layout, TextPoint from, TextPoint to);

}  // namespace platform::ctl::html
