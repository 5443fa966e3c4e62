#pragma once

#include <filesystem>
#include <optional>
#include <vector>

// Where the embedding model "embeddinggemma" ships: beside the program's executable.
namespace vantorel_lib::model_folder {

// The program's own executable (/proc/self/exe), or nothing.
std::optional<std::filesystem::path> executable_path();
// The first candidate folder next to `exe_dir` that holds a readable "model_q4.onnx"
// (links followed): the app-bundle layouts, the source tree's resources, then
// "resources/embeddinggemma" and the install prefix's "share/vantorel/resources".
std::optional<std::filesystem::path> find_from(const std::filesystem::path& exe_dir);
std::optional<std::filesystem::path> find();

// The first folder in which "model_q4.onnx" exists (any entry whose metadata can be
// read counts, links followed).
std::optional<std::filesystem::path> first_with_model(const std::vector<std::filesystem::path>& candidates);

// The desktop set-up's candidates in order: the resource folder's
// "resources/embeddinggemma" and "embeddinggemma" (when there is a resource folder),
// then "resources/embeddinggemma" and "shell/resources/embeddinggemma" below `cwd`.
std::vector<std::filesystem::path> desktop_candidates(const std::optional<std::filesystem::path>& resource_folder,
                                                      const std::filesystem::path& cwd);

}  // namespace vantorel_lib::model_folder
