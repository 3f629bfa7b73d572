// LobbyWorkers: the lobby window's short background requests (one web request each) and the
// mailbox through which they report.
//
// A worker never touches the window: it posts to the window through the mailbox, which holds the
// window handle and an open flag under a mutex. The window closes the mailbox while it is being
// destroyed, so from then on every post is refused and the worker frees what it would have sent.
// The workers are the program's (platform/base/worker_threads.h): the owner never waits for
// one, and the program's end asks each to stop (its web request gives up then) and joins it
// within the end's bound. Workers started for a session report through a mailbox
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
  // Runs `job` on a new thread; false (and nothing runs) without an open mailbox or once the
  // program's end was asked for.
  bool Start(Job job);
  // The same for the current session: its job reports until EndSession or Close.
  bool StartForSession(Job job);
  // The session's workers still running finish without reporting; later ones report for the
  // next session.
  void EndSession();
  // Closes the mailboxes; workers still running finish without reporting.
  void Close();
  // Workers started whose job has not returned yet.
  size_t pending() const;

 private:
  // Forgets the workers whose job has returned.
  void ForgetFinished();
  bool Run(const std::shared_ptr<WorkerMailbox>& mailbox, Job job);

  HWND m_hWnd = nullptr;
  std::shared_ptr<WorkerMailbox> m_mailbox;
  std::shared_ptr<WorkerMailbox> m_sessionMailbox;  // made when the session's first job starts
  std::list<std::shared_ptr<std::atomic<bool>>> m_workers;  // each worker's "job returned"
};
