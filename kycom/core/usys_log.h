// The library log: one line per call into "kycom.log", written only when usys_init opened that
// file (which it does only when the file already exists). Any thread; lines from several threads
// are written whole, each with the writer's thread id.
#pragma once

// Opens the log at `path` when a file of that name already exists (emptying it). Null: no log.
int usys_init(const char* path);
// Formats one line (bounded; an overlong message is cut) and appends it. Returns true.
bool usys_log(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Closes the log; for tests.
void usys_log_close();

#define USYS_LOG(...) usys_log(__FILE__, __LINE__, __VA_ARGS__)
// Logs the expression's text when it is false; execution goes on.
#define USYS_ASSERT(expr)                                                                  \
  do {                                                                                     \
    if (!(expr)) usys_log(__FILE__, __LINE__, "USYS_ASSERT: assertion failed for '%s'.\n", \
                          #expr);                                                          \
  } while (0)
