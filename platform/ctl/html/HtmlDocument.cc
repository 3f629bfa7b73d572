#include "platform/ctl/html/HtmlDocument.h"

#include <algorithm>

namespace platform::ctl::html {
namespace {

std::unique_ptr<HtmlNode> NewBody() {
  auto body = std::make_unique<HtmlNode>();
  body->tag = "body";
  return body;
}

}  // namespace

HtmlDocument::HtmlDocument() : body_(NewBody()) {}

void HtmlDocument::Clear() {
  source_.clear();
  committed_bytes_ = 0;
  committed_children_ = 0;
  body_ = NewBody();
  sheet_.Clear();
  committed_style_.clear();
  current_style_.clear();
  committed_body_attributes_.clear();
  title_.clear();
  first_dirty_ = 0;
  restyle_all_ = true;
}

void HtmlDocument::Write(std::string_view utf8) {
  if (utf8.empty()) return;
  source_.append(utf8);
  ParseOpenPart();
}

void HtmlDocument::Close() {
  committed_bytes_ = source_.size();
  committed_children_ = body_->children.size();
  committed_style_ = current_style_;
  committed_body_attributes_ = body_->attributes;
}

void HtmlDocument::SetBodyAttribute(const std::string& name, const std::string& value) {
  auto set = [&](AttributeList& list) {
    for (auto& [key, v] : list) {
      if (key == name) {
        v = value;
        return;
      }
    }
    list.emplace_back(name, value);
  };
  set(committed_body_attributes_);
  set(body_->attributes);
  restyle_all_ = true;
}

void HtmlDocument::ParseOpenPart() {
  const std::string_view open = std::string_view(source_).substr(committed_bytes_);
  const ScanResult scan = ScanHtml(open);
  ParsedHtml parsed = ParseHtmlBody(open);

  if (body_->children.size() > committed_children_) {
    Dirty(committed_children_);
    body_->children.resize(committed_children_);
  }
  if (!parsed.nodes.empty()) Dirty(body_->children.size());
  for (auto& node : parsed.nodes) {
    node->parent = body_.get();
    body_->children.push_back(std::move(node));
  }

  std::string style = committed_style_ + parsed.style_text;
  if (style != current_style_) {
    sheet_.Clear();
    sheet_.Add(style);
    current_style_ = std::move(style);
    restyle_all_ = true;
  }

  // A later body tag adds the attributes the body does not have yet.
  AttributeList attributes = committed_body_attributes_;
  for (const auto& [name, value] : scan.body_attributes) {
    const bool present = std::any_of(attributes.begin(), attributes.end(),
                                     [&](const auto& a) { return a.first == name; });
    if (!present) attributes.emplace_back(name, value);
  }
  if (attributes != body_->attributes) {
    body_->attributes = std::move(attributes);
    restyle_all_ = true;
  }
  if (!parsed.title.empty()) title_ = parsed.title;

  if (scan.closed || open.size() > kMaxOpenBytes) Close();
}

}  // namespace platform::ctl::html
