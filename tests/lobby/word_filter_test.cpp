// The word filter (attempts, the "</filters>" test, the list handed over even when empty) and the
// face catalogue (bounded fields, missing pictures, groups kept once, the enciphered file).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/FaceCatalogue.h"
#include "lobby/LobbyResourceMessages.h"
#include "lobby/WordFilter.h"
#include "platform/base/path.h"
#include "shell/CCryptIniFile.h"
#include "tests/app/AppTestEnvironment.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;

// A body as the web request hands it over: its bytes packed two to a UTF-16 unit.
CString Body(const std::string& bytes) {
  std::u16string packed;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const unsigned char low = static_cast<unsigned char>(bytes[i]);
    const unsigned char high = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    packed.push_back(static_cast<char16_t>(low | high << 8));
  }
  return CString(packed.c_str());
}

TEST(WordFilterTest, AttemptsAndAnswers) {
  const std::string list =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><filters><filter>坏词</filter>"
      "<filter>spam</filter><filter>坏词</filter></filters>";
  struct Case {
    const char* what;
    std::vector<std::string> answers;  // in order; past the end every answer is empty
    int result;
    int calls;
    std::vector<CString> words;
  } cases[] = {
      {"first answer", {list}, 1, 1, {u"坏词", u"spam", u"坏词"}},
      {"empty four times, then used", {"", "", "", "", list}, 1, 5, {u"坏词", u"spam", u"坏词"}},
      {"empty five times gives up", {"", "", "", "", "", list}, 0, 5, {}},
      {"an error page", {"<html><body>Server error</body></html>"}, 0, 1, {}},
      {"no closing tag", {"<filters><filter>a</filter>"}, 0, 1, {}},
      {"closing tag but no XML", {"</filters><filters>"}, 0, 1, {}},
      {"an empty list", {"<filters></filters>"}, 1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int calls = 0;
    FilterWords words{u"stale"};
    const int result = FetchFilterWords(
        u"http://127.0.0.1/filter.aspx",
        [&](const CString&) {
          const size_t i = static_cast<size_t>(calls++);
          return i < c.answers.size() ? Body(c.answers[i]) : CString();
        },
        &words);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(words, c.words);
  }
}

TEST(WordFilterTest, LongWordsAreCutAndTheAddressCarriesAnEncodedGuid) {
  const std::string body = "<filters><filter>" + std::string(30000, 'w') + "</filter></filters>";
  FilterWords words;
  ASSERT_EQ(FetchFilterWords(
                u"x", [&](const CString&) { return Body(body); }, &words),
            1);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].GetLength(), kMaxFilterWordLength);

  const CString address = WordFilterAddress(u"http://127.0.0.1:80/filter.aspx");
  EXPECT_EQ(address.Find(u"http://127.0.0.1:80/filter.aspx?guid=%7B"), 0);
  EXPECT_LT(address.Find(u"{"), 0);
  EXPECT_TRUE(WordFilterAddress(CString()).IsEmpty());
}

TEST(WordFilterTest, AClosedMailboxEndsTheAttemptsAndFreesTheList) {
  WorkerMailbox mailbox(nullptr);
  int calls = 0;
  // The window goes while the first (empty) answer is under way: no attempt follows, and under
  // the leak checker a list kept after the refused post fails the run.
  EXPECT_EQ(RunWordFilterRequest(u"http://x/", mailbox,
                                 [&](const CString&) {
                                   ++calls;
                                   mailbox.Close();
                                   return CString();
                                 }),
            0);
  EXPECT_EQ(calls, 1);
}

class FaceCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = PrivateRoot() + "/faces-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    folder_ = CString(platform::WindowsPath(dir_).c_str());
    for (const char* pic : {"1.gif", "2.gif"}) std::ofstream(dir_ + "/" + pic) << "GIF89a";
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteCatalogue(const std::string& plain) {
    std::ofstream(dir_ + "/face.xml", std::ios::binary) << CCryptIniFile::Encrypt(plain).value();
  }

  std::string dir_;
  CString folder_;
};

TEST_F(FaceCatalogueTest, ReadsGroupsKeepsThemOnceAndDropsMissingPictures) {
  const std::string tip(100, 't');
  WriteCatalogue(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Faces>"
      "<Face name=\"默认\" type=\"1\">"
      "<item pic=\"1.gif\" tip=\"微笑\" index=\"7\"/><!-- a note -->"
      "<item pic=\"missing.gif\" tip=\"gone\" index=\"8\"/>"
      "<item pic=\"2.gif\" tip=\"" +
      tip +
      "\" index=\"x\"/></Face>"
      "<Face name=\"空\" type=\"2\"><item pic=\"none.gif\" index=\"1\"/></Face>"
      "<Face name=\"默认\" type=\"3\"><item pic=\"1.gif\" index=\"9\"/></Face>"
      "</Faces>");
  FaceCatalogue faces;
  ASSERT_TRUE(ReadFaceCatalogue(folder_, &faces));
  ASSERT_EQ(faces.size(), 2u);
  const std::vector<FaceItem>& first = faces[u"默认"];
  ASSERT_EQ(first.size(), 2u);  // the later group of the same name is not taken
  EXPECT_EQ(first[0].index, 7);
  EXPECT_EQ(first[0].type, 1);
  EXPECT_EQ(first[0].name, CString(u"默认"));
  EXPECT_EQ(first[0].tip, CString(u"微笑"));
  EXPECT_EQ(first[0].path, folder_ + u"\\1.gif");
  EXPECT_EQ(first[1].index, 0);
  EXPECT_EQ(first[1].tip.GetLength(), 63);
  EXPECT_TRUE(faces[u"空"].empty());  // every picture missing: the group stays, empty
}

TEST_F(FaceCatalogueTest, BoundedFieldsAndUnreadableFiles) {
  // A picture name far longer than its field is cut; the path is cut to its field as well.
  const std::string pic(300, 'p');
  WriteCatalogue("<Faces><Face name=\"" + std::string(80, 'n') + "\"><f pic=\"" + pic +
                 "\"/></Face></Faces>");
  FaceCatalogue faces;
  ASSERT_TRUE(ReadFaceCatalogue(folder_, &faces));
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces.begin()->first.GetLength(), 80);  // the map keeps the group's whole name

  EXPECT_EQ(faces.begin()->second.size(), 0u);  // the cut picture name names no file
  EXPECT_EQ(CutFaceText(CString(std::u16string(400, u'a').c_str()), 255).GetLength(), 255);
  EXPECT_EQ(CutFaceText(CString(u"ab\U0001F600"), 3), CString(u"ab"));  // never half a pair

  faces = {{u"kept", {}}};
  WriteCatalogue("<Faces><Face name=");
  EXPECT_FALSE(ReadFaceCatalogue(folder_, &faces));
  EXPECT_EQ(faces.size(), 1u);
  fs::remove(dir_ + "/face.xml");
  EXPECT_FALSE(ReadFaceCatalogue(folder_, &faces));
  EXPECT_EQ(faces.size(), 1u);
}

}  // namespace
}  // namespace app_test
