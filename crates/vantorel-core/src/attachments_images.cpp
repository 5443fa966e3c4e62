// The vault-wide map of image file names, built by the shared folder walk
#include <algorithm>
#include <vector>

#include "indexer_walk.hpp"
#include "vantorel_core/attachments.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::attachments {

namespace {
namespace unicode = vantorel_storage::unicode;
}

std::string to_posix(const std::filesystem::path& relative) {
  std::string out;
  for (const auto& component : relative) {
    const std::string& name = component.native();
    if (name.empty() || name == "." || name == ".." || component.has_root_directory() || component.has_root_name()) {
      continue;
    }
    if (!unicode::is_valid_utf8(name)) continue;
    if (!out.empty()) out.push_back('/');
    out.append(name);
  }
  return out;
}

bool exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

ImageNameMap scan_image_basenames(const std::filesystem::path& vault_root) {
  struct Found {
    int depth;
    std::string key;
    std::string rel;
  };
  std::vector<Found> images;
  // The vault folder itself is not judged by the hidden-name rule: a vault kept in a
  // folder such as ".notes" still has its images.
  (void)indexer::walk::walk_files(
      vault_root, indexer::walk::OnError::Skip,
      [&](const indexer::walk::Entry& entry) {
        if (entry.name.starts_with('.')) return;
        if (!unicode::is_valid_utf8(entry.name) || !indexer::has_image_extension(entry.name)) return;
        images.push_back(Found{entry.depth, unicode::to_lower(entry.name), to_posix(entry.rel_path())});
      },
      indexer::walk::Hidden::AnyDotFolder);
  std::stable_sort(images.begin(), images.end(), [](const Found& a, const Found& b) { return a.depth < b.depth; });
  ImageNameMap map;
  for (auto& image : images) map.try_emplace(std::move(image.key), std::move(image.rel));
  return map;
}

}  // namespace vantorel_core::attachments
