#pragma once

#include <filesystem>
#include <optional>

// Where the embedding model "embeddinggemma" ships: beside the program's executable.
namespace vantorel_lib::model_folder {

// The program's own executable (/proc/self/exe), or nothing.
std::optional<std::filesystem::path> executable_path();
// The first candidate folder next to `exe_dir` that holds a readable "model_q4.onnx"
// (links followed): the app-bundle layouts, the source tree's resources, then
// "resources/embeddinggemma" and the install prefix's "share/vantorel/resources".
std::optional<std::filesystem::path> find_from(const std::filesystem::path& exe_dir);
std::optional<std::filesystem::path> find();

}  // namespace vantorel_lib::model_folder
