#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vantorel_testing {

// A private temporary folder that stands in for the user's home: HOME and the XDG
// folders point inside it while the object lives, and everything is restored and
// removed afterwards. Tests never touch the real home.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path data_home() const { return root_ / "data"; }
  std::filesystem::path config_home() const { return root_ / "config"; }
  std::filesystem::path runtime_dir() const { return root_ / "runtime"; }
  // A fresh empty folder inside the temporary root, e.g. for a vault.
  std::filesystem::path make_dir(const std::string& name) const;

 private:
  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_env_;
};

// Fixture form: every test of the suite gets its own TempHome.
class TempHomeTest : public ::testing::Test {
 protected:
  TempHome temp_home_;
};

// Writes text to a file, creating parent folders.
void write_file(const std::filesystem::path& path, std::string_view content);
// Reads a whole file as bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace vantorel_testing
