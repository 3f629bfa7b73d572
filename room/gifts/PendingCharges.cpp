/*
 * Keeps rows in a map ordered by ticket; tickets only grow, so the first entry is the oldest and
 * Add trims from the front.
 */
#include "room/gifts/PendingCharges.h"

#include <utility>

int64_t PendingCharges::Add(Row row) {
  const int64_t ticket = next_++;
  rows_.emplace(ticket, std::move(row));
  while (rows_.size() > kLimit) rows_.erase(rows_.begin());
  return ticket;
}

std::optional<PendingCharges::Row> PendingCharges::Take(int64_t ticket) {
  const auto it = rows_.find(ticket);
  if (it == rows_.end()) return std::nullopt;
  Row row = std::move(it->second);
  rows_.erase(it);
  return row;
}
