// A light scan of written HTML text, done before the real parse: does the text leave elements
// open (so that the next write continues inside them, as document.write does), and which
// attributes do its <body> tags carry (a body tag inside the document merges its attributes into
// the one body, as in a browser). Stateless; any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::ctl::html {

using AttributeList = std::vector<std::pair<std::string, std::string>>;  // lower-case names

struct ScanResult {
  // False when the text ends inside a tag, a comment, a raw-text element (<style>, <script>,
  // <textarea>, <title>) or with an element still open; html, head and body never count.
  bool closed = true;
  AttributeList body_attributes;  // of every <body> tag, in order
};

ScanResult ScanHtml(std::string_view utf8);

// Decodes the usual character references of an attribute value or text (&amp; &lt; &gt; &quot;
// &apos; &nbsp; &#N; &#xN;); unknown references stay as written.
std::string DecodeEntities(std::string_view text);

}  // namespace platform::ctl::html
