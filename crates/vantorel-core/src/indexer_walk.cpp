// The recursive vault-folder walk shared by the full scan and the image-name map
#include "indexer_walk.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::indexer::walk {

namespace {

using vantorel_storage::StorageError;

// Lets unique_ptr close the folder on every return path, including an early error return from
// deeper in the walk.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

std::error_code errno_code(int err) { return std::error_code(err, std::system_category()); }

// A name such as ".\xFF" is hidden under AnyDotFolder but entered under Utf8DotFolders, because it
// is not valid UTF-8.
bool hidden_folder(std::string_view name, Hidden rule) {
  if (name.empty() || name.front() != '.') return false;
  return rule == Hidden::AnyDotFolder || vantorel_storage::unicode::is_valid_utf8(name);
}

// Returns an error only under OnError::Stop.
std::optional<StorageError> walk_dir(const std::filesystem::path& dir, const std::filesystem::path& rel, int depth,
                                     OnError policy, const std::function<void(const Entry&)>& on_file, Hidden hidden,
                                     const std::function<bool(const Entry&)>& on_folder) {
  // The handle stays open while subfolders are walked, so each level of nesting holds one open
  // directory.
  std::unique_ptr<DIR, DirCloser> handle(opendir(dir.c_str()));
  if (!handle) {
    if (policy == OnError::Skip) return std::nullopt;
    return StorageError::io(dir, errno_code(errno));
  }
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared on each pass because the callbacks and nested walks may have changed it.
    errno = 0;
    dirent* entry = readdir(handle.get());
    if (entry == nullptr) {
      // Under Skip a failure partway ends this folder as if it were finished; files already
      // reported stay reported.
      if (errno != 0 && policy == OnError::Stop) return StorageError::io(dir, errno_code(errno));
      return std::nullopt;
    }
    // This views readdir's buffer, which the next read on this handle may overwrite, so a callback
    // must copy a name it keeps.
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    unsigned char type = entry->d_type;
    // Some file systems leave the type unset. lstat describes a link itself, so links stay
    // unfollowed here too.
    if (type == DT_UNKNOWN) {
      const std::filesystem::path abs = dir / name;
      struct stat st {};
      if (lstat(abs.c_str(), &st) != 0) {
        if (policy == OnError::Skip) continue;
        return StorageError::io(abs, errno_code(errno));
      }
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      if (hidden_folder(name, hidden)) continue;
      const Entry folder{dir, rel, name, depth + 1};
      if (on_folder && !on_folder(folder)) continue;
      // The joined paths are temporaries that outlive the nested call, which keeps the references
      // in its entries valid.
      if (auto error = walk_dir(folder.abs_path(), folder.rel_path(), depth + 1, policy, on_file, hidden, on_folder)) {
        return error;
      }
    } else if (type == DT_REG) {
      on_file(Entry{dir, rel, name, depth + 1});
    }
  }
}

}  // namespace

std::optional<StorageError> walk_files(const std::filesystem::path& root, OnError policy,
                                       const std::function<void(const Entry&)>& on_file, Hidden hidden) {
  // With an empty on_folder, every folder that is not hidden is entered.
  return walk_dir(root, std::filesystem::path(), 0, policy, on_file, hidden, {});
}

std::optional<StorageError> walk_tree(const std::filesystem::path& root, OnError policy,
                                      const std::function<bool(const Entry&)>& on_folder,
                                      const std::function<void(const Entry&)>& on_file, Hidden hidden) {
  return walk_dir(root, std::filesystem::path(), 0, policy, on_file, hidden, on_folder);
}

std::string_view extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  // "a.tar.gz" gives "gz", while ".env" and "note." both give "".
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

}  // namespace vantorel_core::indexer::walk
