// Fixture for shell tests that touch files: a fresh folder with the program's known folders
// (documents, application data, temporary, configuration, executable) redirected into it and
// the registry cache dropped (tests/platform/temp_dir.h), plus helpers to fill it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/base/CString.h"
#include "platform/base/path.h"
#include "tests/platform/temp_dir.h"

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folders_ = std::make_unique<platform_test::IsolatedFolders>();
    dir_ = folders_->path();
  }
  void TearDown() override { folders_.reset(); }

  // Native path of a name inside the folder.
  std::string Native(const std::string& name) const { return dir_ + "/" + name; }
  // The same path in the Windows form the client uses.
  CString Windows(const std::string& name) const {
    return CString(platform::WindowsPath(Native(name)));
  }
  void WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(Native(name), std::ios::binary) << bytes;
  }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(Native(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::unique_ptr<platform_test::IsolatedFolders> folders_;
  std::string dir_;
};
