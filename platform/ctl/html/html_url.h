// Addresses in the HTML view: resolving a link or picture address against the document's
// address, local file addresses, and turning fetched or read page bytes into UTF-8 text.
// Stateless; any thread.
#pragma once

#include <string>
#include <string_view>

namespace platform::ctl::html {

// `ref` resolved against `base` as a browser does for http, https and file addresses
// ("?query", "#fragment", "/path", "//host/path", relative paths); an address with a scheme
// stays as it is. Against "about:blank", "?query" gives "about:blank?query".
std::string ResolveUrl(std::string_view base, std::string_view ref);

// The native path of a local address: "file://" followed by a POSIX or Windows-form path
// (backslashes), percent escapes decoded, or an absolute POSIX path. Empty for anything else.
std::string LocalPathOf(std::string_view url);

// Page bytes as UTF-8: a byte-order mark, then the charset of the Content-Type, then the one a
// <meta> in the first 2 KiB names (GBK, GB2312 and GB18030 read as GBK), else UTF-8 when the
// bytes are valid UTF-8 and GBK when they are not.
std::string PageTextToUtf8(std::string_view bytes, std::string_view content_type);

}  // namespace platform::ctl::html
