// The end-of-visit summary: how the own points and coins moved during a room visit, leaving out
// what the points exchange moved. 64-bit, held at the bounds instead of wrapping.
#pragma once

#include <cstdint>

struct VisitBalances {
  int64_t pointsNow = 0;
  int64_t pointsAtEntry = 0;
  int64_t pointsExchanged = 0;  // points given in exchange during the visit
  int64_t coinsNow = 0;
  int64_t coinsAtEntry = 0;
  int64_t coinsFromExchange = 0;  // coins the exchange brought during the visit
};

struct VisitChanges {
  int64_t points = 0;  // now - at entry + exchanged
  int64_t coins = 0;   // now - at entry - from exchange
  int kind = 0;        // summary kind: 2 when the points did not move, else 1
};

VisitChanges ComputeVisitChanges(const VisitBalances& balances);
