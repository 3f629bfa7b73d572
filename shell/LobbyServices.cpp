/*
 * Holds one process-wide number in an atomic; relaxed order suffices because it publishes no other
 * data.
 */
#include "shell/LobbyServices.h"

#include <atomic>

namespace {
std::atomic<int64_t> g_lobby_user_idx{0};
}  // namespace

int64_t GetLobbyUserIdx() { return g_lobby_user_idx.load(std::memory_order_relaxed); }

void SetLobbyUserIdx(int64_t user_idx) {
  g_lobby_user_idx.store(user_idx, std::memory_order_relaxed);
}
