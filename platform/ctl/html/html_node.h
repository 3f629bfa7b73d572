// The document tree of the HTML view: elements and text, built from libxml2's HTML parse.
// Nodes belong to their parent (the document owns the body's children). Each element carries
// its computed style, filled by the layout. UI thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ctl/html/html_scan.h"
#include "platform/ctl/html/html_style.h"

namespace platform::ctl::html {

struct HtmlNode {
  enum class Kind { kElement, kText };
  Kind kind = Kind::kElement;
  std::string tag;           // lower-case element name; empty for text
  AttributeList attributes;  // lower-case names, decoded UTF-8 values
  std::u16string text;       // the text of a text node (entities decoded)
  HtmlNode* parent = nullptr;
  std::vector<std::unique_ptr<HtmlNode>> children;
  ComputedStyle style;   // filled by the layout
  std::u16string value;  // the current value of a form field the user typed into

  bool IsElement() const { return kind == Kind::kElement; }
  bool Is(std::string_view name) const { return kind == Kind::kElement && tag == name; }
  // The attribute's value, or null when the element has none.
  const std::string* Attribute(std::string_view name) const;
  // The nearest element, this one included, with the tag; null when there is none.
  const HtmlNode* Closest(std::string_view name) const;
  // The text of the node and its descendants.
  std::u16string InnerText() const;
};

// The parse of one piece of HTML in body context (what a write of that text adds to the body).
struct ParsedHtml {
  std::vector<std::unique_ptr<HtmlNode>> nodes;  // the new body children, parents unset
  std::string style_text;                        // the text of every <style> element, in order
  std::u16string title;
};

// Parses with libxml2's HTML parser in recovery mode (no network, no error output). Scripts,
// comments, <style>, <meta>, <link>, <title> and <head> leave no node; their content that
// matters is collected instead.
ParsedHtml ParseHtmlBody(std::string_view utf8);

}  // namespace platform::ctl::html
