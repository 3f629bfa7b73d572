// The shape of a view document: every element in document order with its attribute names, the
// keys of its link command ("?a=1&b=2&" gives "?a,b,") and the values of its event attributes.
// Two documents written from the same templates have the same shape whatever texts went in, so
// a shape that differs from the one of harmless texts shows an element, an attribute or a link
// field that came from the input.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/ctl/html/html_node.h"

namespace room_test {

inline std::string LinkCommandKeys(const std::string& href) {
  std::string keys = "?";
  size_t at = 1;
  while (at < href.size()) {
    const size_t end = std::min(href.find('&', at), href.size());
    const std::string field = href.substr(at, end - at);
    // A field without a plain key (the free text of some commands) counts as "*".
    const std::string key = field.substr(0, field.find('='));
    const bool plain = field.find('=') != std::string::npos && !key.empty() &&
                       std::all_of(key.begin(), key.end(), [](char c) {
                         return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
                       });
    if (!field.empty()) keys += (plain ? key : std::string("*")) + ",";
    at = end + 1;
  }
  return keys;
}

inline std::vector<std::string> MarkupShape(const std::string& source) {
  using platform::ctl::html::HtmlNode;
  std::vector<std::string> shape;
  std::function<void(const HtmlNode&)> walk = [&](const HtmlNode& node) {
    if (node.IsElement()) {
      std::string item = node.tag;
      for (const auto& [name, value] : node.attributes) {
        item += " " + name;
        if (name.rfind("on", 0) == 0) item += "=" + value;
        if (name == "href" && !value.empty() && value[0] == '?') item += LinkCommandKeys(value);
      }
      shape.push_back(item);
    }
    for (const auto& child : node.children) walk(*child);
  };
  for (const auto& node : platform::ctl::html::ParseHtmlBody(source).nodes) walk(*node);
  return shape;
}

// Every link is one of the view's own commands or an http/https address.
inline std::vector<std::string> ForeignLinks(const std::string& source) {
  using platform::ctl::html::HtmlNode;
  std::vector<std::string> foreign;
  std::function<void(const HtmlNode&)> walk = [&](const HtmlNode& node) {
    if (const std::string* href = node.IsElement() ? node.Attribute("href") : nullptr) {
      const bool own = !href->empty() && (*href)[0] == '?';
      const bool web = href->rfind("http://", 0) == 0 || href->rfind("https://", 0) == 0;
      if (!own && !web) foreign.push_back(*href);
    }
    for (const auto& child : node.children) walk(*child);
  };
  for (const auto& node : platform::ctl::html::ParseHtmlBody(source).nodes) walk(*node);
  return foreign;
}

}  // namespace room_test
