// dravik: writes the page's typed binding module from the desktop command registry.
// Takes no arguments; prints "wrote <path>" on success and aborts on any failure.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <source_location>
#include <string>

#include "vantorel_lib/bindings.hpp"
#include "vantorel_lib/command_registry.hpp"

#ifndef VANTOREL_SHELL_DIR
#error "VANTOREL_SHELL_DIR names the shell folder, recorded when the build is configured"
#endif

namespace {

[[noreturn]] void die(const std::string& message, std::source_location where = std::source_location::current()) {
  std::fprintf(stderr, "dravik: %s (%s:%u)\n", message.c_str(), where.file_name(), static_cast<unsigned>(where.line()));
  std::abort();
}

}  // namespace

int main() {
  using namespace vantorel_lib;
  command_registry::RecordCollection records;
  const auto commands = command_registry::export_commands(records);

  const std::filesystem::path shell_dir(VANTOREL_SHELL_DIR);
  if (!shell_dir.has_parent_path() || shell_dir.parent_path() == shell_dir) {
    die("the shell folder " + shell_dir.string() + " was expected to have a parent");
  }
  const auto output = shell_dir.parent_path() / "packages" / "core-bindings" / "src" / "index.ts";
  if (auto written = bindings::write_module(output, commands, records); !written) die(written.error());
  std::printf("wrote %s\n", output.c_str());
  return 0;
}
