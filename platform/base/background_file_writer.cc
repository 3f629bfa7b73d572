#include "platform/base/background_file_writer.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/base/file.h"

namespace platform {
namespace {

struct Save {
  std::string data;
  mode_t mode = 0644;
  uint64_t number = 0;  // in the order handed over
};

struct Writer {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, Save> waiting;  // the newest save of each file not taken yet
  std::deque<std::string> order;        // files with a waiting save, oldest first
  std::map<std::string, Save> writing;  // the save being written (one at most)
  // The number of the last save of each file that was written or failed: a newer one written
  // also settles the older ones it replaced.
  std::map<std::string, uint64_t> settled;
  uint64_t handed = 0;  // saves handed over
  bool started = false;
  bool failed_to_start = false;
  bool ending = false;  // EndFileWrites: the thread leaves once nothing waits
  bool ended = false;   // it has left its loop: saves are written in their callers
  std::thread thread;
};

// Never destroyed: the writer may be waiting for the disk when the end gives up on it.
Writer& TheWriter() {
  static auto* writer = new Writer;
  return *writer;
}

std::atomic<bool>& SettingsInBackground() {
  static std::atomic<bool> on{false};
  return on;
}

// Lets ReadWholeFile skip the lock while nothing was ever handed over.
std::atomic<bool>& AnySaveHanded() {
  static std::atomic<bool> any{false};
  return any;
}

void WriteSaves(Writer& writer) {
  pthread_setname_np(pthread_self(), "file-writer");
  std::unique_lock<std::mutex> lock(writer.mutex);
  for (;;) {
    writer.changed.wait(lock, [&] { return !writer.order.empty() || writer.ending; });
    if (writer.order.empty()) {
      writer.ended = true;
      writer.changed.notify_all();
      return;
    }
    const std::string native = std::move(writer.order.front());
    writer.order.pop_front();
    auto taken = writer.waiting.extract(native);
    Save& save = writer.writing[native] = std::move(taken.mapped());
    lock.unlock();
    const bool ok = WriteFileAtomic(native, save.data, save.mode);
    if (!ok)
      std::fprintf(stderr, "file writer: cannot save %s (error %u)\n", native.c_str(),
                   static_cast<unsigned>(GetLastError()));
    lock.lock();
    writer.settled[native] = save.number;
    writer.writing.erase(native);
    writer.changed.notify_all();
  }
}

// Starts the writer thread once; false when the system would not start it.
bool StartWriter(Writer& writer) {
  // While the end waits for it the writer still takes saves: one written here could otherwise
  // be overtaken by an older one of the same file still queued.
  if (writer.ended) return false;
  if (writer.started) return true;
  if (writer.ending || writer.failed_to_start) return false;
  try {
    writer.thread = std::thread([&writer] { WriteSaves(writer); });
  } catch (const std::system_error&) {
    writer.failed_to_start = true;
    return false;
  }
  writer.started = true;
  return true;
}

}  // namespace

void WriteFileLater(const std::string& native, std::string data, mode_t mode) {
  Writer& writer = TheWriter();
  {
    std::lock_guard<std::mutex> lock(writer.mutex);
    if (StartWriter(writer)) {
      AnySaveHanded() = true;
      auto [it, added] = writer.waiting.try_emplace(native);
      if (added) writer.order.push_back(native);
      it->second = Save{std::move(data), mode, ++writer.handed};
      writer.changed.notify_all();
      return;
    }
  }
  // Without a writer thread the save is made here, as it would have been without one.
  if (!WriteFileAtomic(native, data, mode))
    std::fprintf(stderr, "file writer: cannot save %s (error %u)\n", native.c_str(),
                 static_cast<unsigned>(GetLastError()));
}

bool PendingFileContent(const std::string& native, std::string& out) {
  if (!AnySaveHanded().load()) return false;
  Writer& writer = TheWriter();
  std::lock_guard<std::mutex> lock(writer.mutex);
  for (const auto* saves : {&writer.waiting, &writer.writing}) {
    const auto it = saves->find(native);
    if (it == saves->end()) continue;
    out = it->second.data;
    return true;
  }
  return false;
}

bool FlushFileWrites(std::chrono::milliseconds limit) {
  Writer& writer = TheWriter();
  std::unique_lock<std::mutex> lock(writer.mutex);
  // The newest save of every file with one still to write.
  std::map<std::string, uint64_t> due;
  for (const auto* saves : {&writer.waiting, &writer.writing})
    for (const auto& [native, save] : *saves) due[native] = std::max(due[native], save.number);
  return writer.changed.wait_for(lock, limit, [&] {
    for (const auto& [native, number] : due) {
      const auto it = writer.settled.find(native);
      if (it == writer.settled.end() || it->second < number) return false;
    }
    return true;
  });
}

bool EndFileWrites(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const bool flushed = FlushFileWrites(limit);
  Writer& writer = TheWriter();
  std::unique_lock<std::mutex> lock(writer.mutex);
  writer.ending = true;
  writer.changed.notify_all();
  if (!writer.started) return flushed;
  if (!writer.changed.wait_until(lock, deadline, [&] { return writer.ended; })) return false;
  std::thread ended = std::move(writer.thread);
  lock.unlock();
  if (ended.joinable()) ended.join();  // it has left its loop: only the thread's own end is left
  return flushed;
}

void SaveSettingsInBackground(bool on) { SettingsInBackground() = on; }

bool SaveSettingsFile(const std::string& native, std::string data, mode_t mode) {
  if (!SettingsInBackground().load()) return WriteFileAtomic(native, data, mode);
  // What the caller can be told at once: a file whose folder is missing cannot be saved.
  if (!ParentFolderExists(native)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  WriteFileLater(native, std::move(data), mode);
  return true;
}

}  // namespace platform
