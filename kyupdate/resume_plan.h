// How a download goes on from the bytes a target file already holds, judged from the response
// head to a request that carried "Range: bytes=D-" (or none when the file was empty).
// Pure function; the table in resume_plan.cc's comment is the whole rule.
#pragma once

#include <cstdint>

#include "kyupdate/http_transfer.h"

namespace kyupdate {

enum class ResumeAction {
  kAppend,      // 206 continuing exactly at D: append, D bytes count as done
  kRestart,     // 200: the server sent the whole resource; empty the file and write it
  kComplete,    // 416 "bytes */D": the file already holds the whole resource
  kRetryWhole,  // the ranged answer is unusable: ask again without a range
  kFail         // not a resource we can download
};

struct ResumePlan {
  ResumeAction action = ResumeAction::kFail;
  uint64_t total = 0;  // length of the whole resource
  uint64_t done = 0;   // bytes already in place after the action
};

// existing: D, the bytes in the file when a range was asked for, 0 when no range was sent.
ResumePlan PlanResume(const HttpResponseHead& head, uint64_t existing);

}  // namespace kyupdate
