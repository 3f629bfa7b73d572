// The remote version file is text in the ANSI code page (GBK), whatever its declaration says.
#include "kyupdate/version_files.h"

#include <gtest/gtest.h>

#include "platform/base/codepage.h"

namespace kyupdate {
namespace {

TEST(RemoteVersionFile, ReadAsGbkTextWithAttributesInDocumentOrder) {
  const std::string gbk = platform::Utf16ToGbk(
      u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      u"<version ver=\"1.5\" md5=\"00000000000000000000000000000000\" setup=\"安装.exe\">"
      u"<a/><patch ver=\"1.4.*\" setup=\"补丁.exe\" uac=\"true\"/></version>");
  RemoteVersionFile file;
  ASSERT_EQ(ParseRemoteVersionFile(gbk, file), RemoteParse::kOk);
  EXPECT_EQ(file.root.setup.value_or(u""), u"安装.exe");
  EXPECT_FALSE(file.root.uac.has_value());
  ASSERT_EQ(file.children.size(), 2u);
  EXPECT_FALSE(file.children[0].has_attributes);
  EXPECT_EQ(file.children[1].setup.value_or(u""), u"补丁.exe");
  EXPECT_EQ(file.children[1].uac.value_or(u""), u"true");
  EXPECT_FALSE(file.children[1].md5.has_value());
}

TEST(RemoteVersionFile, RefusesWhatIsNotAVersionFile) {
  RemoteVersionFile file;
  EXPECT_EQ(ParseRemoteVersionFile("<version", file), RemoteParse::kParseFailed);
  EXPECT_EQ(ParseRemoteVersionFile("", file), RemoteParse::kParseFailed);
  EXPECT_EQ(ParseRemoteVersionFile("<versions ver=\"1\"/>", file), RemoteParse::kNoRoot);
  // An attribute that names an external entity is an error; the entity is never read.
  const std::string xxe =
      "<?xml version=\"1.0\"?><!DOCTYPE version [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
      "<version ver=\"&x;\"/>";
  EXPECT_EQ(ParseRemoteVersionFile(xxe, file), RemoteParse::kParseFailed);
}

}  // namespace
}  // namespace kyupdate
