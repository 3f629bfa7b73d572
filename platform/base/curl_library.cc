#include "platform/base/curl_library.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
namespace {

constexpr const char* kLibraryFile = "libcurl.so.4";

struct LoaderState {
  std::mutex lock;
  std::atomic<const CurlApi*> api{nullptr};
  bool tried = false;
  std::string file_name = kLibraryFile;
  std::string error;
  // Every table handed out stays alive: transfers may still run through one after a reload.
  std::vector<std::unique_ptr<CurlApi>> tables;
};

LoaderState& State() {
  static LoaderState* state = new LoaderState;  // used by workers until the very end
  return *state;
}

template <typename F>
bool Resolve(void* library, const char* symbol, F* out, std::string* error) {
  *out = reinterpret_cast<F>(dlsym(library, symbol));
  if (*out != nullptr) return true;
  *error = "the HTTP library lacks " + std::string(symbol);
  return false;
}

// The table of `file_name`, or null with `error` set.
std::unique_ptr<CurlApi> Load(const std::string& file_name, std::string* error) {
  // Never closed: libcurl and the TLS libraries it brings keep process-wide state.
  void* library = dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    *error = "cannot load the HTTP library " + file_name + ": " + (why ? why : "unknown error");
    return nullptr;
  }
  auto api = std::make_unique<CurlApi>();
  decltype(&::curl_global_init) global_init = nullptr;
#define PLATFORM_CURL_RESOLVE(name) \
  if (!Resolve(library, "curl_" #name, &api->name, error)) return nullptr;
  PLATFORM_CURL_FUNCTIONS(PLATFORM_CURL_RESOLVE)
  if (!Resolve(library, "curl_easy_init", &api->raw_easy_init, error)) return nullptr;
  PLATFORM_CURL_RESOLVE(easy_setopt)
  PLATFORM_CURL_RESOLVE(easy_getinfo)
#undef PLATFORM_CURL_RESOLVE
  if (!Resolve(library, "curl_global_init", &global_init, error)) return nullptr;
  // Not thread-safe in older libcurl: it runs here, under the loader's lock, once per load.
  const CURLcode init = global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK) {
    *error = "the HTTP library did not initialise (code " + std::to_string(init) + ")";
    return nullptr;
  }
  return api;
}

}  // namespace

const CurlApi* Curl() {
  LoaderState& s = State();
  if (const CurlApi* api = s.api.load(std::memory_order_acquire)) return api;
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.tried) {
    s.tried = true;
    std::unique_ptr<CurlApi> api = Load(s.file_name, &s.error);
    if (api) {
      s.api.store(api.get(), std::memory_order_release);
      s.tables.push_back(std::move(api));
    } else {
      std::fprintf(stderr, "http: %s; HTTP requests fail\n", s.error.c_str());
    }
  }
  return s.api.load(std::memory_order_relaxed);
}

std::string CurlLoadError() {
  LoaderState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.error;
}

void ReloadCurlForTests(const char* file_name) {
  LoaderState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.api.store(nullptr, std::memory_order_release);
  s.tried = false;
  s.file_name = file_name;
  s.error.clear();
}

}  // namespace platform
