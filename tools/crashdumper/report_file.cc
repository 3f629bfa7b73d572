#include "tools/crashdumper/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace crashdumper {
namespace {

bool ReadAll(int fd, std::string* bytes) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes->append(buffer, static_cast<size_t>(n));
  }
}

bool WriteAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int CompleteReport(int folder, const char* name,
                   const std::function<bool(std::u16string& report)>& edit) {
  int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 1;
  std::string bytes;
  bool read_ok = ReadAll(fd, &bytes);
  close(fd);
  if (!read_ok) return 1;

  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  if (!edit(text)) return 0;
  std::string out(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    out[2 * i] = static_cast<char>(text[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  // A stray odd byte at the end (a report cut short) is kept as it was.
  if (bytes.size() % 2) out += bytes.back();

  // The new file's name is ours alone: the folder is private and we hold the report lock.
  std::string temp = std::string(name) + ".new";
  unlinkat(folder, temp.c_str(), 0);  // left by a run that was killed
  int out_fd =
      openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out_fd < 0) return 1;
  bool ok = WriteAll(out_fd, out) && fsync(out_fd) == 0;
  ok = close(out_fd) == 0 && ok;
  if (!ok || renameat(folder, temp.c_str(), folder, name) != 0) {
    unlinkat(folder, temp.c_str(), 0);
    return 1;
  }
  fsync(folder);
  return 0;
}

}  // namespace crashdumper
