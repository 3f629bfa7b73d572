// CFlashPlayer: hands a gift's animation to the outside player "flash.exe" beside the
// executable, one player process at a time.
//
// Play stops the previous player and starts a worker thread that, after 10 ms, starts the
// player with an argument vector (player path, then "<file>;1;<window>;<number>;<text>" as one
// argument: blanks or quotes in the file or text cannot split it into further arguments) and
// waits until the player ends. Stop ends the player process; no thread is ever killed: the
// worker is woken and joined. The worker and the caller share the launch state under a lock.
// Play and Stop belong to the owner's thread (the UI thread); the destructor stops.
#pragma once

#include <memory>
#include <thread>

#include "platform/base/CString.h"
#include "platform/base/win_handles.h"

class CFlashPlayer {
 public:
  CFlashPlayer();
  ~CFlashPlayer();
  CFlashPlayer(const CFlashPlayer&) = delete;
  CFlashPlayer& operator=(const CFlashPlayer&) = delete;

  void Play(const WCHAR* file, const WCHAR* text, int number, HWND window);
  void Stop();

  // The player's argument after the program path, as last built ("" after Stop).
  const CString& GetCommandLine() const { return m_strCmdLine; }
  // Process id of the running player, 0 when none is known.
  int GetPlayerPid() const;

 private:
  struct Launch;
  static void Run(std::shared_ptr<Launch> launch);  // the worker
  void EndLaunch();

  CString m_strCmdLine;
  std::shared_ptr<Launch> m_launch;
  std::thread m_worker;
};
