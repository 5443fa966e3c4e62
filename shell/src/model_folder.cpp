// Finding the embedding model's folder beside the program or among the desktop's resources
#include "vantorel_lib/model_folder.hpp"

#include <system_error>

namespace vantorel_lib::model_folder {

// On Linux this link names the running program's file, so the result depends neither on argv[0]
// nor on the working directory.
std::optional<std::filesystem::path> executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path;
}

// The order of candidates is the order of preference. A folder counts as soon as it holds
// model_q4.onnx; its other files are not checked.
std::optional<std::filesystem::path> first_with_model(const std::vector<std::filesystem::path>& candidates) {
  for (const auto& folder : candidates) {
    std::error_code error;
    // status() follows links: a dangling link has no readable metadata.
    const auto status = std::filesystem::status(folder / "model_q4.onnx", error);
    if (!error && std::filesystem::exists(status)) return folder;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> find_from(const std::filesystem::path& exe_dir) {
  static const char* const kCandidates[] = {
      "../Resources/resources/embeddinggemma",
      "../Resources/embeddinggemma",
      "../../shell/resources/embeddinggemma",
      "resources/embeddinggemma",
      "../share/vantorel/resources/embeddinggemma",
  };
  std::vector<std::filesystem::path> candidates;
  // Normalizing works on the text alone: "/opt/app/bin" with
  // "../share/vantorel/resources/embeddinggemma" becomes
  // "/opt/app/share/vantorel/resources/embeddinggemma".
  for (const char* candidate : kCandidates) candidates.push_back((exe_dir / candidate).lexically_normal());
  return first_with_model(candidates);
}

// Only builds the list, with the resource folder's places ahead of those under cwd. The folders
// may not exist; first_with_model is what tests such a list.
std::vector<std::filesystem::path> desktop_candidates(const std::optional<std::filesystem::path>& resource_folder,
                                                      const std::filesystem::path& cwd) {
  std::vector<std::filesystem::path> candidates;
  if (resource_folder) {
    candidates.push_back(*resource_folder / "resources" / "embeddinggemma");
    candidates.push_back(*resource_folder / "embeddinggemma");
  }
  candidates.push_back(cwd / "resources" / "embeddinggemma");
  candidates.push_back(cwd / "shell" / "resources" / "embeddinggemma");
  return candidates;
}

std::optional<std::filesystem::path> find() {
  auto exe = executable_path();
  // Without the program's path there is nothing to search from, so the answer is the same as for a
  // missing model.
  if (!exe || !exe->has_parent_path()) return std::nullopt;
  return find_from(exe->parent_path());
}

}  // namespace vantorel_lib::model_folder
