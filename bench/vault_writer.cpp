// Writes the synthetic vault of 10,000 notes into the given folder, for the window benchmarks:
//   build/bench/vault_writer <folder>
#include <cstdio>
#include <filesystem>

#include "synthetic_vault.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vault_writer <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  synthetic_vault::VaultGenerator(42).write(folder);
  return 0;
}
