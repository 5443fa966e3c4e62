#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "vantorel_core/indexer_images.hpp"
#include "vantorel_storage/error.hpp"

// The recursive walk of a vault folder shared by the full scan, the image-name map and
// the folder tree:
// entries in the order the file system lists them, a folder's contents right after it,
// symbolic links neither followed nor reported, folders below the root whose UTF-8
// name begins with "." not entered.
namespace vantorel_core::indexer::walk {

// The paths are joined only when asked for: most callers pass over most files by name.
struct Entry {
  const std::filesystem::path& dir;      // the folder holding the entry
  const std::filesystem::path& rel_dir;  // the same, relative to the vault folder
  std::string_view name;                 // the file name's bytes
  int depth;                             // 1 for a file directly in the vault folder

  std::filesystem::path abs_path() const { return dir / name; }
  std::filesystem::path rel_path() const { return rel_dir / name; }
};

enum class OnError { Stop, Skip };

// Which folders below the root are hidden: those whose name is UTF-8 and begins with
// "." (the indexer), or every name whose first byte is "." (the front end's image map).
enum class Hidden { Utf8DotFolders, AnyDotFolder };

// Calls on_file for every regular file. With OnError::Stop the first folder or entry
// that cannot be read ends the walk with its error; with OnError::Skip it is passed over.
std::optional<vantorel_storage::StorageError> walk_files(const std::filesystem::path& root, OnError policy,
                                                         const std::function<void(const Entry&)>& on_file,
                                                         Hidden hidden = Hidden::Utf8DotFolders);

// The same, with on_folder called for every folder below the root before its contents
// (a hidden one is not reported); the folder is entered only when it returns true.
std::optional<vantorel_storage::StorageError> walk_tree(const std::filesystem::path& root, OnError policy,
                                                        const std::function<bool(const Entry&)>& on_folder,
                                                        const std::function<void(const Entry&)>& on_file,
                                                        Hidden hidden);

// The part of a file name after its last "." ("" when there is none, or when the only
// "." is the first character).
std::string_view extension_of(std::string_view name);

// Adds one image found at `rel_path` (relative to the vault folder) under its
// lower-cased file name unless the name is taken. A path that is not UTF-8 (`rel` is
// none) is left out: it would lose a component and point elsewhere.
void add_image(ImageNameMap& map, std::optional<std::string> rel);

}  // namespace vantorel_core::indexer::walk
