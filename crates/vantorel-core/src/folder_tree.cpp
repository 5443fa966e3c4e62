// The vault's folder tree with the kinds of files below each folder.
#include "vantorel_core/folder_tree.hpp"

#include "indexer_walk.hpp"
#include "vantorel_storage/path.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::folder_tree {

namespace {

bool is_markdown_name(std::string_view name) {
  const std::string_view extension = indexer::walk::extension_of(name);  // ".DS_Store" has none
  if (extension.empty()) return false;
  const std::string lowered = vantorel_storage::unicode::ascii_lower(extension);
  return lowered == "md" || lowered == "markdown";
}

}  // namespace

std::vector<Folder> walk(const std::filesystem::path& root) {
  namespace walk = indexer::walk;
  std::vector<Folder> folders{Folder{"", 0}};
  // open[d] is the folder being walked at depth d (0: the vault): the walk lists a
  // folder's contents right after the folder.
  std::vector<std::size_t> open{0};
  (void)walk::walk_tree(
      root, walk::OnError::Skip,
      [&](const walk::Entry& entry) {
        if (!vantorel_storage::unicode::is_valid_utf8(entry.name)) return false;
        const auto depth = static_cast<std::size_t>(entry.depth);
        open.resize(depth);
        const std::size_t parent = open.back();
        const std::string segment = vantorel_storage::path::to_nfc(entry.name);
        std::string rel = parent == 0 ? segment : folders[parent].rel + "/" + segment;
        open.push_back(folders.size());
        folders.push_back(Folder{std::move(rel), parent});
        return true;
      },
      [&](const walk::Entry& entry) {
        const std::size_t index = open[static_cast<std::size_t>(entry.depth) - 1];
        if (index == 0) return;
        (is_markdown_name(entry.name) ? folders[index].holds_markdown : folders[index].holds_other) = true;
      },
      walk::Hidden::AnyDotFolder);
  // Children come after their parents: one backward pass carries the marks upwards.
  for (std::size_t i = folders.size() - 1; i > 0; --i) {
    Folder& parent = folders[folders[i].parent];
    parent.holds_markdown = parent.holds_markdown || folders[i].holds_markdown;
    parent.holds_other = parent.holds_other || folders[i].holds_other;
  }
  return folders;
}

}  // namespace vantorel_core::folder_tree
