#include "kyupdate/resume_plan.h"

namespace kyupdate {

// | request      | answer                                              | action      |
// |--------------|-----------------------------------------------------|-------------|
// | no range     | 200, Content-Length > 0                             | restart     |
// | bytes=D-     | 206, Content-Range D-(T-1)/T, Content-Length T-D    | append      |
// | bytes=D-     | 206 starting elsewhere or with another length       | retry whole |
// | bytes=D-     | 200, Content-Length > 0 (range ignored)             | restart     |
// | bytes=D-     | 416, Content-Range */D                              | complete    |
// | bytes=D-     | 416 otherwise (file longer than the resource, ...)  | retry whole |
// | anything     | any other answer, or Content-Length missing or 0    | fail        |
ResumePlan PlanResume(const HttpResponseHead& head, uint64_t existing) {
  ResumePlan plan;
  const bool has_length = head.content_length && *head.content_length > 0;
  if (head.status == 200) {
    if (!has_length) return plan;
    plan.action = ResumeAction::kRestart;
    plan.total = *head.content_length;
    return plan;
  }
  if (existing == 0) return plan;
  if (head.status == 206) {
    if (!has_length) return plan;
    const bool continues = head.has_content_range && !head.range_unsatisfied &&
                           head.range_first == existing && head.range_total &&
                           head.range_last + 1 == *head.range_total &&
                           *head.content_length == *head.range_total - existing;
    if (!continues) {
      plan.action = ResumeAction::kRetryWhole;
      return plan;
    }
    plan.action = ResumeAction::kAppend;
    plan.total = *head.range_total;
    plan.done = existing;
    return plan;
  }
  if (head.status == 416) {
    if (head.has_content_range && head.range_unsatisfied && head.range_total &&
        *head.range_total == existing) {
      plan.action = ResumeAction::kComplete;
      plan.total = existing;
      plan.done = existing;
      return plan;
    }
    plan.action = ResumeAction::kRetryWhole;
    return plan;
  }
  return plan;
}

}  // namespace kyupdate
