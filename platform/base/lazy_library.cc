#include "platform/base/lazy_library.h"

#include <dlfcn.h>

namespace platform {

void* LibrarySymbols::Find(const char* symbol) {
  void* found = dlsym(library_, symbol);
  if (found == nullptr) Fail(what_ + " lacks " + symbol);
  return found;
}

void* OpenLibrary(const std::string& file_name, const std::string& what, std::string* error) {
  // Local: the program reaches the library only through its table, so its symbols need not
  // join the global scope that every later lookup searches.
  void* library = dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    *error = "cannot load " + what + " " + file_name + ": " + (why ? why : "unknown error");
  }
  return library;
}

}  // namespace platform
