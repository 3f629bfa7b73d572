// CCryptIniFile: reads a settings file stored RC4-encrypted under a key that is the MD5 digest of
// a pass phrase, and either parses the plain text as INI-style "[section]" and "key=value" lines
// or keeps it as raw text.
//
// The pass phrase is a process-wide setting (SetPassPhrase) whose default is the phrase the
// existing files were written with; set it at start-up, before the first Load.
//
// One object per caller and thread. Names, keys and values are narrow text in the ANSI code
// page, unchanged except that a line's trailing carriage return is dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CCryptIniFile {
 public:
  enum Mode { kSections = 0, kRawText = 1 };  // any other mode only decrypts

  // Largest plain text a file may hold.
  static constexpr size_t kMaxTextSize = 204800;

  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;  // file order, duplicates kept
  };

  CCryptIniFile() = default;

  // path: an ANSI (GBK) file path in Windows form, at most 259 bytes.
  // Returns 0 on failure (missing file, path empty or too long, plain text over kMaxTextSize);
  // in kSections mode 1 when at least one section was found; otherwise 1 after a successful
  // decryption. Every call first empties the section list; the raw text is replaced only by a
  // successful kRawText load.
  int Load(int mode, const char* path);

  // Copies the raw text and its terminator. False when the text is empty or the buffer cannot
  // hold both.
  bool GetText(char* buffer, size_t buffer_size) const;

  // Sections in file order; callers walk them directly.
  std::vector<Section> sections;

  // The stored form of a plain text under the current pass phrase (the data tools write files
  // with it; Load reads them back). Nothing when the cipher library cannot be loaded.
  static std::optional<std::string> Encrypt(std::string_view plain);

  static void SetPassPhrase(std::string_view phrase);
  static std::string GetPassPhrase();
  static const char* DefaultPassPhrase();

 private:
  std::string text_;
};
