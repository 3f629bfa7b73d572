// cryptgen: writes a data file of the default site in the enciphered form the client's
// encrypted-file reader takes (RC4 under the default pass phrase), from its plain source.
//
//   cryptgen <plain file> <enciphered file>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "shell/CCryptIniFile.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <plain file> <enciphered file>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cryptgen: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (plain.size() >= CCryptIniFile::kMaxTextSize) {
    std::fprintf(stderr, "cryptgen: %s is larger than the reader takes\n", argv[1]);
    return 1;
  }
  const std::filesystem::path out_path(argv[2]);
  std::error_code ignored;
  std::filesystem::create_directories(out_path.parent_path(), ignored);
  const std::optional<std::string> cipher = CCryptIniFile::Encrypt(plain);
  if (!cipher) {
    std::fprintf(stderr, "cryptgen: cannot encipher %s\n", argv[1]);
    return 1;
  }
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out << *cipher;
  if (!out.flush()) {
    std::fprintf(stderr, "cryptgen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
