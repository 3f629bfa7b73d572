// LobbyWorkers: the lobby window's short background requests (one web request each) and the
// mailbox through which they report.
//
// A worker never touches the window: it posts to the window through the mailbox, which holds the
// window handle and an open flag under a mutex. The window closes the mailbox while it is being
// destroyed, so from then on every post is refused and the worker frees what it would have sent.
// The owner joins every worker when it is destroyed; each worker's request is bounded by its own
// time-out, so the join is bounded too. Workers started for a session report through a mailbox
// of that session, which EndSession closes: what they find after their session ended is freed
// by them, never taken for the next session's.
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

#include "platform/wnd/posted_records.h"
#include "platform/wnd/wnd_structs.h"

class WorkerMailbox {
 public:
  explicit WorkerMailbox(HWND window) : m_hWnd(window) {}

  // Posts to the window while the mailbox is open; false when it is closed or the post failed
  // (the caller still owns whatever the message carries).
  bool Post(UINT message, WPARAM wparam, LPARAM lparam);
  // The same for a message that owns heap records (platform/wnd/posted_records.h): `free`
  // goes with it, and frees them at once when the mailbox is closed or the post is refused.
  bool PostRecords(UINT message, WPARAM wparam, LPARAM lparam,
                   platform::wnd::PostedRecordFreer free);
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
  // The same for the current session: its job reports until EndSession or Close.
  bool StartForSession(Job job);
  // The session's workers still running finish without reporting; later ones report for the
  // next session.
  void EndSession();
  // Closes the mailboxes; workers still running finish without reporting.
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
  bool Run(const std::shared_ptr<WorkerMailbox>& mailbox, Job job);

  HWND m_hWnd = nullptr;
  std::shared_ptr<WorkerMailbox> m_mailbox;
  std::shared_ptr<WorkerMailbox> m_sessionMailbox;  // made when the session's first job starts
  std::list<Worker> m_workers;
};
