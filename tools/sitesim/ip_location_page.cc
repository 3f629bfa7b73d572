/*
 * Builds the IP lookup page as text from the scenario's rule, the address and the request's key.
 * IpLocationPage refuses what is not an IPv4 address, then hands out the continuation link until
 * the key fits, and last frames the place PlaceOf picks.
 */
#include "tools/sitesim/ip_location_page.h"

#include <arpa/inet.h>

#include "tools/sitesim/digest.h"
#include "tools/sitesim/room_population.h"

namespace sitesim {

namespace {

// The address goes back into the page: only an IPv4 text is echoed.
bool Ipv4Text(const std::string& ip) {
  in_addr a{};
  return inet_pton(AF_INET, ip.c_str(), &a) == 1;
}

std::string PlaceOf(const IpPageRule& rule, const std::string& ip) {
  if (rule.variant == IpPageRule::Variant::kHostile) return kHostileText;
  if (!rule.place.empty()) return rule.place;
  if (ip.rfind("127.", 0) == 0) return "本机地址";
  if (ip.rfind("10.", 0) == 0) return "局域网 测试市";
  return "测试省 测试市 电信";
}

std::string Frame(const std::string& body) {
  return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
         "<title>IP查询</title></head><body>" +
         body + "</body></html>";
}

}  // namespace

// The key is computed from the address alone, so the second request can be checked without
// remembering the first.
std::string IpPageKey(const std::string& ip) { return Md5Hex("jdfw " + ip).substr(0, 12); }

std::string IpLocationPage(const IpPageRule& rule, const std::string& ip, const std::string& key) {
  if (!Ipv4Text(ip)) return Frame("<p>请输入正确的IP地址</p>");
  if (rule.variant == IpPageRule::Variant::kContinuation && key != IpPageKey(ip)) {
    // The key runs from "&jdfwkey=" to the next double quote.
    return Frame("<p>正在查询 " + ip + "</p><a href=\"iplocate.asp?ip=" + ip +
                 "&action=2&jdfwkey=" + IpPageKey(ip) + "\">继续</a>");
  }
  const std::string place = PlaceOf(rule, ip);
  if (rule.variant == IpPageRule::Variant::kNoClose)
    return Frame("<p>查询结果 " + ip + "</p><ul><li>本站主数据：" + place + "</ul>");
  return Frame("<p>查询结果 " + ip + "</p><ul><li>本站主数据：" + place +
               "</li><li>参考数据：测试数据</li></ul>");
}

}  // namespace sitesim
