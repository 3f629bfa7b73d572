/*
 * Turns HTML text into a tree of HtmlNode by way of libxml2, and answers lookups on that tree.
 * ParseHtmlBody wraps the text in a body and has libxml2 build its document; a Converter then
 * walks it recursively and fills the ParsedHtml it holds by reference. Names, values and text are
 * copied into the nodes, so the libxml2 document can be freed before the result is returned.
 */
#include "platform/ctl/html/html_node.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cstring>

#include "platform/base/codepage.h"

namespace platform::ctl::html {
namespace {

std::string LowerName(const xmlChar* name) {
  std::string out(name ? reinterpret_cast<const char*>(name) : "");
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// libxml2 hands back an allocated string that the caller must release, so it is copied into `out`
// first and then given to xmlFree. No content gives an empty string.
std::string Content(const xmlNode* node) {
  xmlChar* text = xmlNodeGetContent(node);
  std::string out(text ? reinterpret_cast<const char*>(text) : "");
  xmlFree(text);
  return out;
}

class Converter {
 public:
  explicit Converter(ParsedHtml& out) : out_(out) {}

  // Converts `node` and appends what it yields to `into` (null: the body list).
  void Convert(const xmlNode* node, HtmlNode* into) {
    switch (node->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE: {
        if (!node->content) return;
        auto text = std::make_unique<HtmlNode>();
        text->kind = HtmlNode::Kind::kText;
        text->text = Utf8ToUtf16(reinterpret_cast<const char*>(node->content));
        if (text->text.empty()) return;
        Append(std::move(text), into);
        return;
      }
      case XML_ELEMENT_NODE:
        break;
      default:
        return;  // comments, processing instructions, entity leftovers
    }
    const std::string tag = LowerName(node->name);
    // Returning before the children are visited drops the whole subtree, so script source never
    // turns up as text nodes.
    if (tag == "script" || tag == "meta" || tag == "link" || tag == "base") return;
    if (tag == "style") {
      out_.style_text += Content(node);
      // The line break keeps the last rule of one style element apart from the first rule of the
      // next.
      out_.style_text += '\n';
      return;
    }
    if (tag == "title") {
      // Assigned, not appended: with several titles the last one wins.
      out_.title = Utf8ToUtf16(Content(node));
      return;
    }
    if (tag == "html" || tag == "head" || tag == "body") {  // structure: only the content counts
      // `into` is passed on unchanged, so the children land where the wrapper itself would have
      // gone; at the top that is null, the body list.
      for (const xmlNode* child = node->children; child; child = child->next) Convert(child, into);
      return;
    }
    auto element = std::make_unique<HtmlNode>();
    element->tag = tag;
    for (const xmlAttr* attr = node->properties; attr; attr = attr->next) {
      // A value can be spread over several text and entity nodes; this joins them, with entities
      // replaced, into a string that must be freed. An attribute written without a value gives
      // null and is kept with an empty one.
      xmlChar* value = xmlNodeListGetString(node->doc, attr->children, 1);
      element->attributes.emplace_back(LowerName(attr->name),
                                       value ? reinterpret_cast<const char*>(value) : "");
      xmlFree(value);
    }
    if (tag == "textarea") {
      element->value = Utf8ToUtf16(Content(node));
    } else if (tag == "input") {
      if (const std::string* v = element->Attribute("value")) element->value = Utf8ToUtf16(*v);
    }
    // Moving the unique_ptr into the tree doesn't move the node, so this pointer stays good for
    // attaching the children afterwards.
    HtmlNode* raw = element.get();
    Append(std::move(element), into);
    if (tag == "textarea") return;  // its text is the field's value
    for (const xmlNode* child = node->children; child; child = child->next) Convert(child, raw);
  }

 private:
  void Append(std::unique_ptr<HtmlNode> node, HtmlNode* into) {
    if (into) {
      // Only nested nodes get a parent. A node in the body list keeps null, which is what ends the
      // climb in Closest.
      node->parent = into;
      into->children.push_back(std::move(node));
    } else {
      out_.nodes.push_back(std::move(node));
    }
  }
  ParsedHtml& out_;
};

}  // namespace

const std::string* HtmlNode::Attribute(std::string_view name) const {
  // Names are compared exactly, so `name` must be lower-case, and the first of duplicate
  // attributes wins. The result points into `attributes` and lasts only until that list changes.
  for (const auto& [key, value] : attributes)
    if (key == name) return &value;
  return nullptr;
}

const HtmlNode* HtmlNode::Closest(std::string_view name) const {
  for (const HtmlNode* n = this; n; n = n->parent)
    if (n->Is(name)) return n;
  return nullptr;
}

std::u16string HtmlNode::InnerText() const {
  if (kind == Kind::kText) return text;
  std::u16string out;
  for (const auto& child : children) out += child->InnerText();
  return out;
}

ParsedHtml ParseHtmlBody(std::string_view utf8) {
  ParsedHtml result;
  // The text is parsed as the content of a body, so that leading text or a leading <meta> never
  // gets an implied paragraph and a whole page's own <html>/<body> tags merge into ours.
  std::string input = "<html><body>";
  input.append(utf8);
  // HTML_PARSE_IGNORE_ENC keeps a charset named in a <meta> of the text from overriding the UTF-8
  // given to the parser.
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                      HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC;
  htmlDocPtr doc =
      htmlReadMemory(input.data(), static_cast<int>(input.size()), nullptr, "UTF-8", options);
  if (!doc) return result;  // only when memory runs out
  Converter converter(result);
  // A doctype can stand beside the root element at this level, so other node types are passed
  // over.
  for (const xmlNode* node = doc->children; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE) converter.Convert(node, nullptr);
  }
  xmlFreeDoc(doc);
  return result;
}

}  // namespace platform::ctl::html
