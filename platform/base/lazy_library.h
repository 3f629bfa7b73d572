// A shared library opened the first time one of its functions is needed rather than with the
// program: every library linked to the program is mapped, relocated and initialised by the
// dynamic loader before main, on every start, whether the run ever uses it or not.
//
// A LazyLibrary<Table> holds a table of function pointers. Get() opens the library on the
// calling thread at the first call (one load however many threads ask at once; the others
// wait for it), lets the fill function resolve the table through LibrarySymbols and returns
// it; later calls return the same table for one atomic load. When the library or one of the
// functions cannot be had, Get() returns null (then and on every later call), the reason is
// printed to stderr once, naming what fails without it, and kept in LoadError(). Every call
// may come from any thread. The library is never closed: tables handed out stay valid.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Resolves functions of one opened library; the first one missing is remembered.
class LibrarySymbols {
 public:
  LibrarySymbols(void* library, std::string what) : library_(library), what_(std::move(what)) {}

  // Sets *out to the function named `symbol` (null when the library lacks it).
  template <typename F>
  void operator()(const char* symbol, F* out) {
    *out = reinterpret_cast<F>(Find(symbol));
  }

  // Empty while every function asked for was found.
  const std::string& error() const { return error_; }
  void Fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
  }

 private:
  void* Find(const char* symbol);

  void* library_;
  std::string what_;
  std::string error_;
};

// Opens `file_name` (`what` names it in messages); null with *error set when it cannot.
void* OpenLibrary(const std::string& file_name, const std::string& what, std::string* error);

template <typename Table>
class LazyLibrary {
 public:
  // Fills `table` from `symbols`; may run the library's own set-up and report a failure of it
  // through symbols.Fail().
  using Fill = void (*)(LibrarySymbols& symbols, Table& table);

  // `what` names the library ("the VP8 video library"), `consequence` what fails without it
  // ("video is neither sent nor shown").
  LazyLibrary(const char* what, const char* file_name, const char* consequence, Fill fill)
      : what_(what), consequence_(consequence), file_name_(file_name), fill_(fill) {}

  // The table, loading the library on the first call; null when it cannot be loaded.
  const Table* Get() {
    if (const Table* table = table_.load(std::memory_order_acquire)) return table;
    std::lock_guard<std::mutex> hold(lock_);
    if (!tried_) {
      tried_ = true;
      std::unique_ptr<Table> table = Load();
      if (table) {
        table_.store(table.get(), std::memory_order_release);
        tables_.push_back(std::move(table));
      } else {
        std::fprintf(stderr, "%s; %s\n", error_.c_str(), consequence_);
      }
    }
    return table_.load(std::memory_order_relaxed);
  }

  // Why Get() returned null; empty while it has not failed.
  std::string LoadError() {
    std::lock_guard<std::mutex> hold(lock_);
    return error_;
  }

  // Makes the next Get() load the library by `file_name` (a missing one for a test of the
  // failure). Tables handed out before stay valid.
  void ReloadForTests(const char* file_name) {
    std::lock_guard<std::mutex> hold(lock_);
    table_.store(nullptr, std::memory_order_release);
    tried_ = false;
    file_name_ = file_name;
    error_.clear();
  }

 private:
  std::unique_ptr<Table> Load() {
    void* library = OpenLibrary(file_name_, what_, &error_);
    if (library == nullptr) return nullptr;
    auto table = std::make_unique<Table>();
    LibrarySymbols symbols(library, what_);
    fill_(symbols, *table);
    if (!symbols.error().empty()) {
      error_ = symbols.error();
      return nullptr;
    }
    return table;
  }

  const std::string what_;
  const char* const consequence_;
  std::mutex lock_;
  std::atomic<const Table*> table_{nullptr};
  bool tried_ = false;
  std::string file_name_;
  std::string error_;
  Fill fill_;
  std::vector<std::unique_ptr<Table>> tables_;
};

}  // namespace platform
