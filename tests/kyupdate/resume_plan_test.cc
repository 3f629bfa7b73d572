/*
 * Tests the decision a download makes from the server's response head and the number of bytes it
 * already holds: append, restart, retry whole, finish or fail. Head builds response heads in
 * memory, sending range text through ParseContentRange, and the table feeds them to PlanResume. No
 * server or file takes part. The last test covers the range parser alone.
 */
#include "kyupdate/resume_plan.h"

#include <gtest/gtest.h>

namespace kyupdate {
namespace {

// A range that does not parse is reported with its text, but the head is still returned and the
// table goes on.
HttpResponseHead Head(long status, std::optional<uint64_t> length, const char* range = nullptr) {
  HttpResponseHead head;
  head.status = status;
  head.content_length = length;
  if (range) {
    EXPECT_TRUE(ParseContentRange(range, head)) << range;
  }
  return head;
}

// In "resume 206", 400 bytes are held and the range 400-999 carries 999 - 400 + 1 = 600, matching
// the content length, so the plan appends with total 1000 and done 400. The mismatch row differs
// only in announcing 500, and that alone turns the plan into a retry.
TEST(ResumePlan, Table) {
  const struct {
    const char* name;
    HttpResponseHead head;
    uint64_t existing;
    ResumeAction action;
    uint64_t total, done;
  } kCases[] = {
      {"fresh 200", Head(200, 1000), 0, ResumeAction::kRestart, 1000, 0},
      {"fresh 200 without length", Head(200, std::nullopt), 0, ResumeAction::kFail, 0, 0},
      {"fresh 200 length 0", Head(200, 0), 0, ResumeAction::kFail, 0, 0},
      {"fresh 206 unasked", Head(206, 10, "bytes 0-9/10"), 0, ResumeAction::kFail, 0, 0},
      {"fresh 404", Head(404, 9), 0, ResumeAction::kFail, 0, 0},
      {"resume 206", Head(206, 600, "bytes 400-999/1000"), 400, ResumeAction::kAppend, 1000, 400},
      {"206 elsewhere", Head(206, 700, "bytes 300-999/1000"), 400, ResumeAction::kRetryWhole, 0, 0},
      {"206 length mismatch", Head(206, 500, "bytes 400-999/1000"), 400, ResumeAction::kRetryWhole,
       0, 0},
      {"206 partial range", Head(206, 100, "bytes 400-499/1000"), 400, ResumeAction::kRetryWhole, 0,
       0},
      {"206 without range", Head(206, 600), 400, ResumeAction::kRetryWhole, 0, 0},
      {"range ignored", Head(200, 1000), 400, ResumeAction::kRestart, 1000, 0},
      {"416 complete", Head(416, 0, "bytes */1000"), 1000, ResumeAction::kComplete, 1000, 1000},
      {"416 odd form", Head(416, 0, "bytes 1000-999/1000"), 1000, ResumeAction::kComplete, 1000,
       1000},
      {"416 file longer", Head(416, 0, "bytes */1000"), 1500, ResumeAction::kRetryWhole, 0, 0},
      {"416 without range", Head(416, 0), 1000, ResumeAction::kRetryWhole, 0, 0},
      {"resume 404", Head(404, 9), 400, ResumeAction::kFail, 0, 0},
  };
  for (const auto& c : kCases) {
    const ResumePlan plan = PlanResume(c.head, c.existing);
    EXPECT_EQ(plan.action, c.action) << c.name;
    EXPECT_EQ(plan.total, c.total) << c.name;
    EXPECT_EQ(plan.done, c.done) << c.name;
  }
}

TEST(ResumePlan, ContentRangeSyntax) {
  HttpResponseHead head;
  EXPECT_FALSE(ParseContentRange("bytes 1-2", head));
  EXPECT_FALSE(ParseContentRange("items 1-2/3", head));
  EXPECT_FALSE(ParseContentRange("bytes */*", head));
  EXPECT_FALSE(ParseContentRange("bytes x-2/3", head));
  // An unknown total is valid as long as the range is given; range_total then stays unset instead
  // of becoming 0.
  ASSERT_TRUE(ParseContentRange("bytes 5-9/*", head));
  EXPECT_FALSE(head.range_total.has_value());
  EXPECT_EQ(head.range_first, 5u);
  EXPECT_EQ(head.range_last, 9u);
}

}  // namespace
}  // namespace kyupdate
