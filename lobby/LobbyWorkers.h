// LobbyWorkers: the lobby window's short background requests (one web request each) and the
// mailbox through which they report.
//
// A worker never touches the window: it posts to the window through the mailbox, which holds the
// window handle and an open flag under a mutex. The window closes the mailbox while it is being
// destroyed, so from then on every post is refused and the worker frees what it would have sent.
// The owner joins every worker when it is destroyed; each worker's request is bounded by its own
// time-out, so the join is bounded too.
//
// Threads: Start, Close and the destructor on the owner's (UI) thread; WorkerMailbox::Post on
// any thread.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/wnd/wnd_structs.h"

class WorkerMailbox {
 public:
  explicit WorkerMailbox(HWND window) : m_hWnd(window) {}

  // Posts to the window while the mailbox is open; false when it is closed or the post failed
  // (the caller still owns whatever the message carries).
  bool Post(UINT message, WPARAM wparam, LPARAM lparam);
  // After Close returns no post reaches the window.
  void Close();
  bool IsOpen() const;

 private:
  mutable std::mutex m_mutex;
  HWND m_hWnd;
  bool m_open = true;
};

class LobbyWorkers {
 public:
  using Job = std::function<void(WorkerMailbox& mailbox)>;

  LobbyWorkers() = default;
  ~LobbyWorkers();
  LobbyWorkers(const LobbyWorkers&) = delete;
  LobbyWorkers& operator=(const LobbyWorkers&) = delete;

  // Opens the mailbox for `window` (once; later calls keep the first window).
  void Open(HWND window);
  // Runs `job` on a new thread; false (and nothing runs) without an open mailbox. Workers that
  // have finished are joined here.
  bool Start(Job job);
  // Closes the mailbox; workers still running finish without reporting.
  void Close();
  // Waits for every worker.
  void JoinAll();
  // Workers started and not yet joined.
  size_t pending() const { return m_workers.size(); }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void JoinFinished();

  std::shared_ptr<WorkerMailbox> m_mailbox;
  std::list<Worker> m_workers;
};
