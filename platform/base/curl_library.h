// The HTTP library (libcurl), loaded the first time something needs HTTP rather than with the
// program. Linked, it would have the dynamic loader map and initialise some twenty TLS,
// Kerberos and LDAP libraries before main on every start, for transfers that come later or
// never.
//
// Curl() loads it on the calling thread at the first call (one load however many threads ask
// at once; the others wait for it), resolves the functions below and runs curl_global_init.
// Later calls return the same table for one atomic load. When the library or one of its
// functions cannot be had, Curl() returns null (then and on every later call), the reason is
// printed to stderr once and kept in CurlLoadError(); callers fail their transfer.
//
// The table's functions are libcurl's own and are called like them. Options and information go
// through the typed SetOption and GetInfo: SetOption passes its value the way libcurl reads the
// option's type range (a long, an object pointer, a function pointer, a curl_off_t or a blob)
// and refuses a value of another kind with CURLE_BAD_FUNCTION_ARGUMENT, so an int where libcurl
// reads a long cannot slip through the variadic call. Every function may be called from any
// thread.
#pragma once

#include <curl/curl.h>

#include <string>
#include <type_traits>

namespace platform {

// The functions of libcurl the program uses, besides the option and information calls.
#define PLATFORM_CURL_FUNCTIONS(X)                                                           \
  X(easy_cleanup) X(easy_perform) X(easy_strerror) X(mime_init) X(mime_free) X(mime_addpart) \
      X(mime_name) X(mime_data) X(mime_filename) X(multi_init) X(multi_cleanup)              \
          X(multi_add_handle) X(multi_remove_handle) X(multi_perform) X(multi_poll)          \
              X(multi_wakeup) X(multi_info_read) X(slist_append) X(slist_free_all)

struct CurlApi {
#define PLATFORM_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
  PLATFORM_CURL_FUNCTIONS(PLATFORM_CURL_MEMBER)
#undef PLATFORM_CURL_MEMBER

  // curl_easy_init, the handle set to let go of a name look-up under way when its transfer is
  // given up (CURLOPT_QUICK_EXIT): a transfer stopped at the end returns at once instead of
  // waiting for the resolver's thread, which is left to end by itself.
  CURL* easy_init() const {
    CURL* easy = raw_easy_init();
    if (easy != nullptr) SetOption(easy, CURLOPT_QUICK_EXIT, 1L);
    return easy;
  }

  // curl_easy_setopt with the value passed as the option's type range reads it.
  template <typename T>
  CURLcode SetOption(CURL* easy, CURLoption option, T value) const {
    const int range = static_cast<int>(option) / 10000 * 10000;
    if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
      if (range == CURLOPTTYPE_LONG) return easy_setopt(easy, option, static_cast<long>(value));
      if (range == CURLOPTTYPE_OFF_T)
        return easy_setopt(easy, option, static_cast<curl_off_t>(value));
    } else if constexpr (std::is_null_pointer_v<T>) {
      if (range != CURLOPTTYPE_LONG && range != CURLOPTTYPE_OFF_T)
        return easy_setopt(easy, option, static_cast<void*>(nullptr));
    } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
      if (range == CURLOPTTYPE_FUNCTIONPOINT) return easy_setopt(easy, option, value);
    } else if constexpr (std::is_pointer_v<T>) {
      if (range == CURLOPTTYPE_OBJECTPOINT || range == CURLOPTTYPE_BLOB)
        return easy_setopt(easy, option, value);
    }
    return CURLE_BAD_FUNCTION_ARGUMENT;
  }

  // curl_easy_getinfo into a variable of the kind the information is.
  template <typename T>
  CURLcode GetInfo(CURL* easy, CURLINFO info, T* out) const {
    const int type = static_cast<int>(info) & CURLINFO_TYPEMASK;
    bool fits = false;
    if constexpr (std::is_same_v<T, char*> || std::is_same_v<T, const char*>)
      fits = type == CURLINFO_STRING;
    else if constexpr (std::is_pointer_v<T>)
      fits = type == CURLINFO_SLIST;  // also CURLINFO_PTR: the same type bits
    else if constexpr (std::is_same_v<T, double>)
      fits = type == CURLINFO_DOUBLE;
    else if constexpr (std::is_same_v<T, long>)  // curl_off_t is a long here too
      fits =
          type == CURLINFO_LONG || (type == CURLINFO_OFF_T && sizeof(long) == sizeof(curl_off_t));
    else if constexpr (std::is_same_v<T, curl_socket_t>)
      fits = type == CURLINFO_SOCKET;
    return fits ? easy_getinfo(easy, info, out) : CURLE_BAD_FUNCTION_ARGUMENT;
  }

  // curl_easy_init itself; use easy_init.
  decltype(&::curl_easy_init) raw_easy_init = nullptr;
  // The variadic calls themselves; use SetOption and GetInfo.
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
};

// libcurl's functions, loaded on the first call; null when it cannot be loaded.
const CurlApi* Curl();

// Why Curl() returned null; empty while it has not failed.
std::string CurlLoadError();

// Makes the next Curl() load the library by `file_name` (a missing one for a test of the
// failure). Tables handed out before stay valid.
void ReloadCurlForTests(const char* file_name);

}  // namespace platform
