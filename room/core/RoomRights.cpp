/*
 * Answers whether an actor of one level may do an action to a target of another by reading a
 * single byte from a table that is worked out at compile time. The grants are written as short
 * number lists; Mask turns each list into bits and Expand spreads them over a flat array. Allowed
 * checks the ranges, applies the exceptions, then turns the actor's level index into a row for
 * TableAllows. Check builds on Allowed for users who carry two indexes each. Nothing here changes
 * at run time, so calls may come in any order.
 */
#include "room/core/RoomRights.h"

#include <array>
#include <string_view>

namespace RoomRights {
namespace {

// A list of numbers and ranges ("1-7, 11-12", "6-13") as a bit mask.
constexpr uint32_t Mask(std::string_view list) {
  // "1-3, 5" sets bits 1, 2, 3 and 5, which is 0x2E. Numbers must stay below 32, the width of the
  // mask, and lists may hold only digits, blanks, commas and dashes, because the loop moves past
  // nothing else.
  uint32_t mask = 0;
  size_t i = 0;
  auto number = [&]() {
    int n = 0;
    while (i < list.size() && list[i] >= '0' && list[i] <= '9') n = n * 10 + (list[i++] - '0');
    return n;
  };
  while (i < list.size()) {
    if (list[i] == ' ' || list[i] == ',') {
      ++i;
      continue;
    }
    const int first = number();
    int last = first;
    if (i < list.size() && list[i] == '-') {
      ++i;
      // Both ends of a range belong to it; a single number is a range whose ends are equal.
      last = number();
    }
    for (int n = first; n <= last; ++n) mask |= 1u << n;
  }
  return mask;
}

// One line of the rights: the actions and actor rows it covers and the target indexes they
// may act on. Every target not listed for an (action, row) is refused.
struct Grant {
  std::string_view actions;
  std::string_view rows;
  std::string_view targets;
};

// Rows 0 to 2 (guests, registered users, VIP and star levels) may do nothing to others.
constexpr Grant kGrants[] = {
    {"0", "3", "1-4"},
    {"0", "4, 5", "1-7, 11-12"},
    {"0", "6", "0-8, 11, 15"},
    {"0", "7", "0-9, 11-12, 15-16"},
    {"0", "8", "0-12, 14-19"},
    {"0", "9", "0-9, 11-12, 14-16"},
    {"0", "10", "0-12, 14-17, 19"},
    {"0", "11", "0-12, 14-17, 19-20"},
    {"0", "12", "0-12, 14-21"},
    {"0", "13", "0-23"},
    {"1", "6", "0-7, 11, 15"},
    {"1", "7", "0-8, 11-12, 14-16"},
    {"1", "8", "0-12, 14-21"},
    {"1", "9", "0-8, 11-12, 14-16, 19"},
    {"1", "10", "0-9, 11-12, 14-17, 19-20"},
    {"1", "11", "0-12, 14-17, 19-21"},
    {"1", "12", "0-12, 14-22"},
    {"1", "13", "0-23"},
    {"2", "8, 11, 12, 13", "0-23"},
    {"3", "7", "0-7"},
    {"3", "8", "0-12, 14-21"},
    {"3", "9", "0-7, 11"},
    {"3", "10", "0-9, 11-12, 14-17, 19"},
    {"3", "11", "0-12, 14-17, 19-20"},
    {"3", "12", "0-12, 14-21"},
    {"3", "13", "0-22"},
    {"4", "8, 11, 12", "0-12, 14-21"},
    {"4", "9", "0-7, 11"},
    {"4", "10", "0-9, 11-12, 14-20"},
    {"4", "13", "0-23"},
    {"5", "8, 11", "0-17, 19-20"},
    {"5", "9", "0-17"},
    {"5", "10", "0-17, 19"},
    {"5", "12", "0-21"},
    {"5", "13", "0-23"},
    {"6", "4, 5", "0-4"},
    {"6", "6, 7", "0-4, 11"},
    {"6", "8", "0-12, 14-17"},
    {"6", "9", "0-7, 11-12, 14-15"},
    {"6", "10", "0-8, 11-12, 14-15, 19"},
    {"6", "11", "0-9, 11-12, 14-16, 19-20"},
    {"6", "12", "0-12, 14-17, 19-21"},
    {"6", "13", "0-22"},
    {"7", "6, 7", "0-4"},
    {"7", "8", "0-12, 14-17, 19"},
    {"7", "9", "0-4, 11-12"},
    {"7", "10", "0-4, 11-12, 14-15, 19"},
    {"7", "11", "0-4, 11-12, 14-15, 19-20"},
    {"7", "12", "0-4, 11-12, 14-17, 19-21"},
    {"7", "13", "0-22"},
    {"8", "13", "0-22"},
    {"9", "7", "2-10, 12-14"},
    {"9", "8", "2-14, 19-23"},
    {"9", "10", "2-10, 12-14, 19"},
    {"9", "11", "2-10, 12-14, 19-20"},
    {"9", "12", "2-10, 12-14, 19-21"},
    {"9", "13", "2-10, 12-14, 19-23"},
    {"10", "6-13", "2-10"},
    {"11, 12", "6, 7", "0-7"},
    {"11, 12", "8, 10", "0-12, 14-17, 19"},
    {"11, 12", "9", "0-9, 11-12"},
    {"11, 12", "11", "0-12, 14-17, 19-20"},
    {"11, 12", "12", "0-12, 14-17, 19-21"},
    {"11, 12", "13", "0-22"},
    {"13", "9-13", "0-23"},
    {"14", "8", "2-15, 19-22"},
    {"14", "13", "2-10, 12-15, 19-22"},
};

using Table = std::array<uint8_t, kActions * kRows * kTargets>;

// Grants only ever set bytes to 1, so their order does not matter and overlapping lines add up.
// The cell for action a, row r and target t is (a * 14 + r) * 24 + t: action 10, row 13, target 10
// lands at 3682 of 5040.
constexpr Table Expand() {
  Table table{};
  for (const Grant& grant : kGrants) {
    const uint32_t actions = Mask(grant.actions);
    const uint32_t rows = Mask(grant.rows);
    const uint32_t targets = Mask(grant.targets);
    for (int a = 0; a < kActions; ++a) {
      if (!(actions & (1u << a))) continue;
      for (int r = 0; r < kRows; ++r) {
        if (!(rows & (1u << r))) continue;
        for (int t = 0; t < kTargets; ++t)
          if (targets & (1u << t)) table[(a * kRows + r) * kTargets + t] = 1;
      }
    }
  }
  return table;
}

constexpr Table kTable = Expand();

// Actor level index -> row.
constexpr int8_t kRowOfIndex[24] = {0, 1, 2, 2, 2, 2, 2, 2, 2,  2,  6,  3,
                                    4, 4, 5, 6, 7, 8, 8, 9, 10, 11, 12, 13};

constexpr bool InRange(int value, int count) { return value >= 0 && value < count; }

// These checks stop the build if the list parser or the index formula changes meaning.
static_assert(kTable[(2 * kRows + 6) * kTargets + 0] == 0, "row 6 of action 2 is empty");
static_assert(kTable[(10 * kRows + 13) * kTargets + 10] == 1, "action 10 spans rows 6 to 13");

}  // namespace

// Rows do not rise with the level index: index 10 maps to row 6, while index 11 maps to row 3.
int RowOf(int actor_index) {
  return InRange(actor_index, kTargets) ? kRowOfIndex[actor_index] : -1;
}

bool TableAllows(int action, int row, int target_index) {
  if (!InRange(action, kActions) || !InRange(row, kRows) || !InRange(target_index, kTargets))
    return false;
  return kTable[(action * kRows + row) * kTargets + target_index] != 0;
}

bool Allowed(int action, int actor_index, int target_index) {
  // The ranges come first so that the exceptions below cannot admit an index outside the table.
  if (!InRange(action, kActions) || !InRange(actor_index, kTargets) ||
      !InRange(target_index, kTargets))
    return false;
  // Index 10 maps to row 6, which has no grant for this action, so the table alone would refuse
  // it.
  if (action == kWatchPrivateMike && actor_index == 10) return true;
  // The table's targets for this action start at 2, so index 1 passes only through this line.
  if (action == kAppointTempManager && target_index == 1) return true;
  // The grants of the actions below list target 13 only in row 13, which belongs to actor index 23
  // alone. This keeps the rule in force even if a grant's range is widened later.
  if (target_index == 13 && actor_index < 23) {
    switch (action) {
      case kInvitePublicMike:
      case kTakeOffPublicMike:
      case kInvitePrivateMike:
      case kKick:
      case kBlackList:
      case kHallKick:
      case kMute:
      case kUnmute:
        return false;
      default:
        break;
    }
  }
  return TableAllows(action, RowOf(actor_index), target_index);
}

// The two targets may be covered by different actor indexes, but both must be covered.
bool Check(int action, int actor_a, int actor_b, int target_a, int target_b) {
  // Without this, a missing second index would be tested as level 0. For action 0, actor 12 and
  // target 5, row 4 covers 1-7 but not 0, so the request would fail.
  if (target_b == 0) target_b = target_a;
  return (Allowed(action, actor_a, target_a) || Allowed(action, actor_b, target_a)) &&
         (Allowed(action, actor_a, target_b) || Allowed(action, actor_b, target_b));
}

}  // namespace RoomRights
