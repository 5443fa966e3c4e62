// The private temporary home folder that tests run in, with HOME and XDG pointed inside it
#include "vantorel_testing/temp_home.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vantorel_testing {
namespace {

// Gives a test its own folder tree and points four environment variables into it. The constructor
// saves the old values before setting new ones, and the destructor puts them back and deletes the
// tree. The environment belongs to the whole process, so objects whose lifetimes overlap must end
// in reverse order to restore the right values.
const char* const kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};

std::filesystem::path make_temp_root() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so pattern holds the real folder name only
  // after this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return std::filesystem::path(pattern);
}

}  // namespace

TempHome::TempHome() : root_(make_temp_root()) {
  for (const char* name : kVariables) {
    const char* old = std::getenv(name);
    // An unset variable is kept apart from an empty one, so the destructor can unset it again.
    saved_env_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  std::filesystem::create_directories(home());
  std::filesystem::create_directories(data_home());
  std::filesystem::create_directories(config_home());
  std::filesystem::create_directories(runtime_dir());
  // The XDG rules require a runtime folder that only its owner can access.
  std::filesystem::permissions(runtime_dir(), std::filesystem::perms::owner_all);
  setenv("HOME", home().c_str(), 1);
  setenv("XDG_DATA_HOME", data_home().c_str(), 1);
  setenv("XDG_CONFIG_HOME", config_home().c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime_dir().c_str(), 1);
}

TempHome::~TempHome() {
  for (const auto& [name, value] : saved_env_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path TempHome::make_dir(const std::string& name) const {
  auto dir = root_ / name;
  std::filesystem::create_directories(dir);
  return dir;
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  // A bare name such as "a.md" has no parent folder to create.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace vantorel_testing
