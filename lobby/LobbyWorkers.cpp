#include "lobby/LobbyWorkers.h"

#include "platform/wnd/message_loop.h"

bool WorkerMailbox::Post(UINT message, WPARAM wparam, LPARAM lparam) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_open && ::PostMessageW(m_hWnd, message, wparam, lparam) != FALSE;
}

void WorkerMailbox::Close() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_open = false;
}

bool WorkerMailbox::IsOpen() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_open;
}

LobbyWorkers::~LobbyWorkers() {
  Close();
  JoinAll();
}

void LobbyWorkers::Open(HWND window) {
  if (!m_mailbox) m_mailbox = std::make_shared<WorkerMailbox>(window);
}

bool LobbyWorkers::Start(Job job) {
  JoinFinished();
  if (!m_mailbox || !m_mailbox->IsOpen()) return false;
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([mailbox = m_mailbox, job = std::move(job), done] {
    job(*mailbox);
    done->store(true);
  });
  m_workers.push_back(Worker{std::move(thread), std::move(done)});
  return true;
}

void LobbyWorkers::Close() {
  if (m_mailbox) m_mailbox->Close();
}

void LobbyWorkers::JoinAll() {
  for (Worker& worker : m_workers) worker.thread.join();
  m_workers.clear();
}

void LobbyWorkers::JoinFinished() {
  for (auto it = m_workers.begin(); it != m_workers.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = m_workers.erase(it);
    } else {
      ++it;
    }
  }
}
