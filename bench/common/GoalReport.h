// How every benchmark judges its goals and what its exit status says. Each goal is printed with
// its verdict beside it and the rule it was judged by, in one form:
//
//   <the figure as the bench prints it>  [goal <= 12, judged by the highest of 5 rounds: met]
//
// ("MISSED" when missed). Something a goal needs that could not be measured (a server that did
// not start, a wait that timed out, a page never shown, no line reaching the view) is printed
// at once as "COULD NOT MEASURE: <what>", and a goal left with no round to judge says "NOT
// MEASURED"; either way the run fails, whatever the other goals say. The last line sums it up,
// and the exit status follows it: 0 when every goal was met, 1 when one was missed, 2 when
// something could not be measured (before a miss). bench/common/goal_report.sh is the same for
// the benches written as shell scripts.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "bench/common/BenchMeasure.h"

namespace bench {

class GoalReport {
 public:
  // How a spread of rounds is judged: at its median, or in every round (its worst).
  enum class By { kMedian, kEveryRound };

  // Records a goal judged by the caller and returns its verdict to print beside its figure:
  // "[goal <goal>, judged by <judged_by>: met]".
  std::string Judge(std::string_view goal, std::string_view judged_by, bool met) {
    (met ? met_ : missed_)++;
    return "[goal " + std::string(goal) + ", judged by " + std::string(judged_by) + ": " +
           (met ? "met" : "MISSED") + "]";
  }

  // A figure of `s.n` `rounds` that must be at most / at least `limit` (`unit` printed after
  // it), at the median or in every round: the rule is printed as judged. With no round it
  // counts as not measured.
  std::string AtMost(const Spread& s, double limit, By by, std::string_view rounds = "rounds",
                     std::string_view unit = "") {
    const std::string goal = "<= " + Number(limit) + std::string(unit);
    if (s.n == 0) return NoRounds(goal, rounds);
    const double figure = by == By::kMedian ? s.median : s.max;
    return Judge(goal, Rule(s, by, rounds, "highest"), figure <= limit);
  }
  std::string AtLeast(const Spread& s, double limit, By by, std::string_view rounds = "rounds",
                      std::string_view unit = "") {
    const std::string goal = ">= " + Number(limit) + std::string(unit);
    if (s.n == 0) return NoRounds(goal, rounds);
    const double figure = by == By::kMedian ? s.median : s.min;
    return Judge(goal, Rule(s, by, rounds, "lowest"), figure >= limit);
  }

  // Prints "COULD NOT MEASURE: <what>" and records it.
  void CouldNotMeasure(std::string_view what) {
    ++unmeasured_;
    std::printf("COULD NOT MEASURE: %.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stdout);
  }

  bool unmeasured() const { return unmeasured_ > 0; }

  // Prints the summary line and returns the exit status.
  int Finish() const {
    const int status = unmeasured_ > 0 ? 2 : missed_ > 0 ? 1 : 0;
    std::printf("goals: %d met, %d MISSED, %d could not be measured: exit %d\n", met_, missed_,
                unmeasured_, status);
    return status;
  }

 private:
  std::string NoRounds(const std::string& goal, std::string_view rounds) {
    ++unmeasured_;
    return "[goal " + goal + ": NOT MEASURED, no " + std::string(rounds) + "]";
  }
  static std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
  }
  static std::string Rule(const Spread& s, By by, std::string_view rounds, const char* worst) {
    return by == By::kMedian ? "the median of " + std::to_string(s.n) + " " + std::string(rounds)
                             : std::string("the ") + worst + " of " + std::to_string(s.n) + " " +
                                   std::string(rounds) + " (every one)";
  }

  int met_ = 0, missed_ = 0, unmeasured_ = 0;
};

}  // namespace bench
