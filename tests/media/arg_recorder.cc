// A stand-in for the outside programs the client starts (the crash-report program and the
// animation player). It writes its arguments (argv[1..], each followed by a zero byte) into
// "<argv[0]>.<pid>.args", complete or not at all (written under another name, then renamed),
// so a test can poll for it. With MEDIA_RECORDER_LINGER set it then stays until it is killed
// (at most 20 seconds), like a player that is still playing.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  std::string out;
  for (int i = 1; i < argc; ++i) {
    out += argv[i];
    out += '\0';
  }
  std::string name = std::string(argv[0]) + "." + std::to_string(getpid()) + ".args";
  std::string temp = name + ".part";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return 1;
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
  if (std::rename(temp.c_str(), name.c_str()) != 0) return 1;
  if (std::getenv("MEDIA_RECORDER_LINGER") != nullptr) sleep(20);
  return 0;
}
