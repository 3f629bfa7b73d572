// The rights table, cell by cell against a golden copy written as one row of 24 target bits
// per (action, actor row), the special rules and the two-index check.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "client/UserLevel.h"
#include "room/core/RoomRights.h"

namespace {

// Checks the room rights against expected data held in the test itself, from the bottom layer up.
// The raw table is compared first, then the mapping from an actor's level index (0 to 23) to one
// of 14 table rows, then Allowed, which applies special rules ahead of the table, then Check,
// which weighs two actor and two target indexes. The last test covers the step that turns a level
// value into such an index. Golden entries are keyed by table row, not by actor index, and the two
// numberings differ: index 23 is row 13. The tests share only the constant table, so they can run
// in any order.
struct GoldenRow {
  int action;
  int row;
  const char* targets;  // '1' = allowed, target index 0 first
};

// Every (action, row) not listed here allows nothing.
constexpr GoldenRow kGolden[] = {
    {0, 3, "011110000000000000000000"},   {0, 4, "011111110001100000000000"},
    {0, 5, "011111110001100000000000"},   {0, 6, "111111111001000100000000"},
    {0, 7, "111111111101100110000000"},   {0, 8, "111111111111101111110000"},
    {0, 9, "111111111101101110000000"},   {0, 10, "111111111111101111010000"},
    {0, 11, "111111111111101111011000"},  {0, 12, "111111111111101111111100"},
    {0, 13, "111111111111111111111111"},  {1, 6, "111111110001000100000000"},
    {1, 7, "111111111001101110000000"},   {1, 8, "111111111111101111111100"},
    {1, 9, "111111111001101110010000"},   {1, 10, "111111111101101111011000"},
    {1, 11, "111111111111101111011100"},  {1, 12, "111111111111101111111110"},
    {1, 13, "111111111111111111111111"},  {2, 8, "111111111111111111111111"},
    {2, 11, "111111111111111111111111"},  {2, 12, "111111111111111111111111"},
    {2, 13, "111111111111111111111111"},  {3, 7, "111111110000000000000000"},
    {3, 8, "111111111111101111111100"},   {3, 9, "111111110001000000000000"},
    {3, 10, "111111111101101111010000"},  {3, 11, "111111111111101111011000"},
    {3, 12, "111111111111101111111100"},  {3, 13, "111111111111111111111110"},
    {4, 8, "111111111111101111111100"},   {4, 9, "111111110001000000000000"},
    {4, 10, "111111111101101111111000"},  {4, 11, "111111111111101111111100"},
    {4, 12, "111111111111101111111100"},  {4, 13, "111111111111111111111111"},
    {5, 8, "111111111111111111011000"},   {5, 9, "111111111111111111000000"},
    {5, 10, "111111111111111111010000"},  {5, 11, "111111111111111111011000"},
    {5, 12, "111111111111111111111100"},  {5, 13, "111111111111111111111111"},
    {6, 4, "111110000000000000000000"},   {6, 5, "111110000000000000000000"},
    {6, 6, "111110000001000000000000"},   {6, 7, "111110000001000000000000"},
    {6, 8, "111111111111101111000000"},   {6, 9, "111111110001101100000000"},
    {6, 10, "111111111001101100010000"},  {6, 11, "111111111101101110011000"},
    {6, 12, "111111111111101111011100"},  {6, 13, "111111111111111111111110"},
    {7, 6, "111110000000000000000000"},   {7, 7, "111110000000000000000000"},
    {7, 8, "111111111111101111010000"},   {7, 9, "111110000001100000000000"},
    {7, 10, "111110000001101100010000"},  {7, 11, "111110000001101100011000"},
    {7, 12, "111110000001101111011100"},  {7, 13, "111111111111111111111110"},
    {8, 13, "111111111111111111111110"},  {9, 7, "001111111110111000000000"},
    {9, 8, "001111111111111000011111"},   {9, 10, "001111111110111000010000"},
    {9, 11, "001111111110111000011000"},  {9, 12, "001111111110111000011100"},
    {9, 13, "001111111110111000011111"},  {10, 6, "001111111110000000000000"},
    {10, 7, "001111111110000000000000"},  {10, 8, "001111111110000000000000"},
    {10, 9, "001111111110000000000000"},  {10, 10, "001111111110000000000000"},
    {10, 11, "001111111110000000000000"}, {10, 12, "001111111110000000000000"},
    {10, 13, "001111111110000000000000"}, {11, 6, "111111110000000000000000"},
    {11, 7, "111111110000000000000000"},  {11, 8, "111111111111101111010000"},
    {11, 9, "111111111101100000000000"},  {11, 10, "111111111111101111010000"},
    {11, 11, "111111111111101111011000"}, {11, 12, "111111111111101111011100"},
    {11, 13, "111111111111111111111110"}, {12, 6, "111111110000000000000000"},
    {12, 7, "111111110000000000000000"},  {12, 8, "111111111111101111010000"},
    {12, 9, "111111111101100000000000"},  {12, 10, "111111111111101111010000"},
    {12, 11, "111111111111101111011000"}, {12, 12, "111111111111101111011100"},
    {12, 13, "111111111111111111111110"}, {13, 9, "111111111111111111111111"},
    {13, 10, "111111111111111111111111"}, {13, 11, "111111111111111111111111"},
    {13, 12, "111111111111111111111111"}, {13, 13, "111111111111111111111111"},
    {14, 8, "001111111111111100011110"},  {14, 13, "001111111110111100011110"},
};

TEST(RoomRightsTable, EveryCellMatchesTheGoldenTable) {
  std::map<std::pair<int, int>, std::string> golden;
  // Assignment through the key means that a second entry for the same action and row would
  // silently replace the first.
  for (const GoldenRow& g : kGolden) golden[{g.action, g.row}] = g.targets;
  int allowed = 0;
  // The loops follow the class's own bounds, so a golden entry whose action or row lies outside
  // them is never compared.
  for (int a = 0; a < RoomRights::kActions; ++a) {
    for (int r = 0; r < RoomRights::kRows; ++r) {
      auto it = golden.find({a, r});
      // A pair without an entry, such as action 2 with row 6, must refuse all 24 targets. Listed
      // strings need the full 24 characters too, since they are indexed by target below.
      const std::string row = it == golden.end() ? std::string(24, '0') : it->second;
      for (int t = 0; t < RoomRights::kTargets; ++t) {
        EXPECT_EQ(RoomRights::TableAllows(a, r, t), row[t] == '1')
            << "action " << a << " row " << r << " target " << t;
        allowed += row[t] == '1';
      }
    }
  }
  // The count comes from the golden strings, not from the results: it fails if the loops compared
  // nothing or met no allowed cell.
  EXPECT_GT(allowed, 0);
}

// The mapping is neither one to one nor ascending: indexes 2 to 9 share row 2, index 10 jumps to
// row 6 (as does 15), and index 11 falls back to row 3.
TEST(RoomRightsTable, ActorIndexesPickTheirRows) {
  const int kRows[24] = {0, 1, 2, 2, 2, 2, 2, 2, 2,  2,  6,  3,
                         4, 4, 5, 6, 7, 8, 8, 9, 10, 11, 12, 13};
  for (int i = 0; i < 24; ++i) EXPECT_EQ(RoomRights::RowOf(i), kRows[i]) << i;
  // An index outside 0 to 23 yields -1, which must not be used as a table row.
  EXPECT_EQ(RoomRights::RowOf(-1), -1);
  EXPECT_EQ(RoomRights::RowOf(24), -1);
}

TEST(RoomRightsAllowed, SpecialRulesComeBeforeTheTable) {
  // Index 10 maps to row 6, which has no golden entry for action 2, so these passes can come only
  // from the special rule.
  for (int t = 0; t < 24; ++t)
    EXPECT_TRUE(RoomRights::Allowed(2, 10, t)) << "index 10 watches every private mike: " << t;
  // Every golden row for action 10 has '0' at target 1, even row 13, so the table alone would
  // refuse all of these actors.
  for (int a = 0; a < 24; ++a)
    EXPECT_TRUE(RoomRights::Allowed(10, a, 1)) << "anyone may make a registered user a "
                                                  "temporary manager: "
                                               << a;
  // Nobody below 23 may act on a consultant (index 13) with these actions; 23 may.
  for (int action : {0, 1, 3, 6, 7, 8, 11, 12}) {
    // The golden rows below 13 also hold '0' at target 13 for these eight actions, so the table
    // and the rule agree here.
    for (int actor = 0; actor < 23; ++actor)
      EXPECT_FALSE(RoomRights::Allowed(action, actor, 13)) << action << " by " << actor;
    // The two 13s differ in meaning: the first is the table row of actor index 23, the second the
    // target index.
    EXPECT_EQ(RoomRights::Allowed(action, 23, 13), RoomRights::TableAllows(action, 13, 13))
        << action;
  }
  // The equality above would also hold if both sides refused; this pins one real permission.
  EXPECT_TRUE(RoomRights::Allowed(0, 23, 13));
  // Rows 0 to 2 may do nothing to anyone outside the special rules.
  EXPECT_FALSE(RoomRights::Allowed(6, 9, 0));
  EXPECT_FALSE(RoomRights::Allowed(0, 2, 1));
}

TEST(RoomRightsAllowed, IndexesOutsideTheirRangesAreRefused) {
  // Each case has one index out of range and would otherwise be allowed. The last two match the
  // special rules for actor 10 and for target 1, so they show that the range check comes before
  // those rules.
  struct Case {
    int action, actor, target;
  } cases[] = {{-1, 23, 0}, {15, 23, 0}, {0, -1, 0},  {0, 24, 0},
               {0, 23, -1}, {0, 23, 24}, {2, 10, 24}, {10, 99, 1}};
  for (const Case& c : cases)
    EXPECT_FALSE(RoomRights::Allowed(c.action, c.actor, c.target))
        << c.action << " " << c.actor << " " << c.target;
}

// Each target index needs at least one actor index that is allowed to act on it, and one
// unreachable target refuses the whole check. Actor index 0 has no golden entry, so it adds
// nothing as actor B. For action 6, actor 12 is row 4, "11111" followed by zeros: target 3 passes,
// but 5 and 15 do not. Actor 17 is row 8, which reaches target 5 but not 13.
TEST(RoomRightsCheck, EitherActorIndexMayActOnEachTargetIndex) {
  struct Case {
    const char* what;
    int action, actor_a, actor_b, target_a, target_b;
    bool expected;
  } cases[] = {
      {"target B 0 checks target A twice", 6, 17, 0, 5, 0, true},
      {"target B 0, target A out of reach", 6, 12, 0, 5, 0, false},
      {"actor B (17) decides for actor A 5", 6, 5, 17, 5, 0, true},
      {"the second target index must be reachable too", 6, 12, 0, 3, 15, false},
      {"each target reached by a different actor index", 11, 16, 19, 3, 8, true},
      {"no actor reaches the consultant", 6, 17, 22, 13, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RoomRights::Check(c.action, c.actor_a, c.actor_b, c.target_a, c.target_b), c.expected)
        << c.what;
}

TEST(UserLevelIndex, ThresholdEdges) {
  // The pairs 99/100, 209/210, 1009/1010 and 1849/1850 sit on either side of a threshold, and the
  // threshold value itself already belongs to the higher index. Negative values give 0 and large
  // ones stay at 23. 1LL << 40 also guards the width: cut to 32 bits it would be 0 and give index
  // 0.
  const std::pair<int64_t, int> cases[] = {{99, 0},    {100, 1},   {209, 2},        {210, 3},
                                           {1849, 22}, {1850, 23}, {1LL << 40, 23}, {-5, 0},
                                           {0, 0},     {1010, 13}, {1009, 12}};
  for (const auto& [value, index] : cases) EXPECT_EQ(UserLevel::IndexOf(value), index) << value;
}

}  // namespace
