#include "lobby/LobbyWorkers.h"

#include "platform/base/curl_library.h"
#include "platform/base/worker_threads.h"
#include "platform/wnd/message_loop.h"

bool WorkerMailbox::Post(UINT message, WPARAM wparam, LPARAM lparam) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_open && ::PostMessageW(m_hWnd, message, wparam, lparam) != FALSE;
}

bool WorkerMailbox::PostRecords(UINT message, WPARAM wparam, LPARAM lparam,
                                platform::wnd::PostedRecordFreer free) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_open) {
    free(message, wparam, lparam);
    return false;
  }
  return platform::wnd::PostRecordMessage(m_hWnd, message, wparam, lparam, free);
}

void WorkerMailbox::Close() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_open = false;
}

bool WorkerMailbox::IsOpen() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_open;
}

LobbyWorkers::~LobbyWorkers() { Close(); }

void LobbyWorkers::Open(HWND window) {
  if (m_mailbox) return;
  m_hWnd = window;
  m_mailbox = std::make_shared<WorkerMailbox>(window);
}

bool LobbyWorkers::Start(Job job) { return Run(m_mailbox, std::move(job)); }

bool LobbyWorkers::StartForSession(Job job) {
  if (!m_mailbox || !m_mailbox->IsOpen()) return false;
  if (!m_sessionMailbox) m_sessionMailbox = std::make_shared<WorkerMailbox>(m_hWnd);
  return Run(m_sessionMailbox, std::move(job));
}

void LobbyWorkers::EndSession() {
  if (m_sessionMailbox) m_sessionMailbox->Close();
  m_sessionMailbox.reset();
}

bool LobbyWorkers::Run(const std::shared_ptr<WorkerMailbox>& mailbox, Job job) {
  ForgetFinished();
  if (!mailbox || !mailbox->IsOpen()) return false;
  // The workers' web requests find the HTTP library set up here, never set it up themselves:
  // its process-wide set-up must not be under way on a worker when the program ends.
  platform::Curl();
  auto done = std::make_shared<std::atomic<bool>>(false);
  // One of the program's workers: the program's end asks it to stop (its web request gives up
  // then) and joins it within the end's bound; nothing here waits for it.
  if (!platform::StartWorkerThread([mailbox, job = std::move(job), done] {
        job(*mailbox);
        done->store(true);
      })) {
    return false;
  }
  m_workers.push_back(std::move(done));
  return true;
}

void LobbyWorkers::Close() {
  if (m_mailbox) m_mailbox->Close();
  EndSession();
}

size_t LobbyWorkers::pending() const {
  size_t running = 0;
  for (const auto& done : m_workers) running += done->load() ? 0 : 1;
  return running;
}

void LobbyWorkers::ForgetFinished() {
  m_workers.remove_if([](const std::shared_ptr<std::atomic<bool>>& done) { return done->load(); });
}
