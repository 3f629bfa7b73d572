/*
 * Keeps simulated users moving in and out of rooms and talking. Start puts each one in its room
 * and schedules a first turn; each turn acts by chance and then schedules the next. A turn that
 * finds running_ false schedules nothing, which ends that bot's chain.
 */
#include "tools/sitesim/bots.h"

#include "tools/sitesim/text.h"

namespace sitesim {

Bots::Bots(SiteContext& site, RoomServer& rooms, std::chrono::milliseconds period)
    : site_(site), rooms_(rooms), period_(period) {}

void Bots::Start() {
  running_ = true;
  // Both lists share their index with the site's bots, so that list must keep its size and order
  // while turns are pending.
  inside_.assign(site_.data.bots.size(), false);
  next_line_.assign(site_.data.bots.size(), 0);
  // Everyone starts inside, so a room is never empty when the first person arrives.
  for (size_t i = 0; i < site_.data.bots.size(); ++i) {
    const Bot& b = site_.data.bots[i];
    gep_room_user u;
    u.id = b.user_id;
    u.nick = Wide(b.nick);
    u.level_value = b.level;
    rooms_.Enter(b.room, u);
    inside_[i] = true;
    // Spreads out the first turns: three bots with a period of 8000 ms start at 4000, 6000 and
    // 8000 ms.
    const auto first = period_ / 2 + period_ * static_cast<int64_t>(i) /
                                         static_cast<int64_t>(site_.data.bots.size() + 1);
    site_.scheduler.After(std::chrono::duration_cast<std::chrono::milliseconds>(first),
                          [this, i] { Turn(i); });
  }
}

void Bots::Turn(size_t index) {
  if (!running_) return;
  const Bot& b = site_.data.bots[index];
  // Someone outside returns on 60 rolls in 100. Someone inside leaves on 10, speaks on 70 and
  // stays quiet on 20.
  const int roll = static_cast<int>(random_() % 100);
  if (!inside_[index]) {
    if (roll < 60) {
      gep_room_user u;
      u.id = b.user_id;
      u.nick = Wide(b.nick);
      u.level_value = b.level;
      rooms_.Enter(b.room, u);
      inside_[index] = true;
    }
  } else if (roll < 10) {
    rooms_.Leave(b.room, b.user_id);
    inside_[index] = false;
  } else if (roll < 80 && !b.lines.empty()) {
    rooms_.Say(b.room, b.user_id, b.lines[next_line_[index]++ % b.lines.size()]);
  }
  // The added 1 keeps the divisor above zero even for a zero period.
  const auto jitter = std::chrono::milliseconds(random_() % (period_.count() / 2 + 1));
  site_.scheduler.After(period_ + jitter, [this, index] { Turn(index); });
}

}  // namespace sitesim
