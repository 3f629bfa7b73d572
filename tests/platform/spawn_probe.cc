// A tiny program the process tests start: it writes its working folder and its arguments
// (argv[2..]), each followed by a zero byte, into the file named by argv[1]. The file appears
// complete (written under another name, then renamed), so a test can poll for it.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string out;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) != nullptr) out += cwd;
  out += '\0';
  for (int i = 2; i < argc; ++i) {
    out += argv[i];
    out += '\0';
  }
  std::string temp = std::string(argv[1]) + ".part";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return 1;
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
  return std::rename(temp.c_str(), argv[1]) == 0 ? 0 : 1;
}
