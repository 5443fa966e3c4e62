// Indexer helpers on paths: titles from file names, normalised vault paths, cover images
#include "vantorel_core/digest.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::indexer {

// Works on strings alone, without touching the file system: hashing bytes, deriving titles,
// normalising vault paths and resolving covers. resolve_cover sends relative and vault paths
// through normalize_vault_path and looks bare file names up in the image map.
std::string sha256_hex(std::string_view bytes) { return digest::sha256_hex(bytes); }

std::string derive_title_from_path(std::string_view rel_path) {
  const auto slash = rel_path.rfind('/');
  // Suffixes are stripped repeatedly, ".md" first: "notes/x.markdown.md" becomes "x.markdown",
  // then "x".
  std::string_view name = slash == std::string_view::npos ? rel_path : rel_path.substr(slash + 1);
  while (name.ends_with(".md")) name.remove_suffix(3);
  while (name.ends_with(".markdown")) name.remove_suffix(9);
  return std::string(name);
}

// Resolves "." and ".." purely by text: "a/./b//../c" gives "a/c". A ".." with nothing left to
// drop is ignored, so "../x" gives "x" and the result cannot climb above the root.
std::string normalize_vault_path(std::string_view path) {
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view piece = path.substr(start, end - start);
    if (piece == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!piece.empty() && piece != ".") {
      kept.push_back(piece);
    }
    start = end + 1;
  }
  std::string out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(kept[i]);
  }
  return out;
}

std::optional<std::string> resolve_cover(const std::optional<parser::TextRef>& cover, std::string_view note_rel_path,
                                         const ImageNameMap& images) {
  if (!cover) return std::nullopt;
  using Kind = parser::TextRef::Kind;
  switch (cover->kind) {
    case Kind::Url:
      return cover->text;
    case Kind::Relative: {
      // The search starts at index 1, so a leading slash alone does not count as a folder. For
      // "notes/a.md", the cover "../img/x.png" joins to "notes/../img/x.png" and becomes
      // "img/x.png".
      if (note_rel_path.size() > 1 && note_rel_path.find('/', 1) != std::string_view::npos) {
        std::string joined(note_rel_path.substr(0, note_rel_path.rfind('/')));
        joined.push_back('/');
        joined.append(cover->text);
        return normalize_vault_path(joined);
      }
      return normalize_vault_path(cover->text);
    }
    case Kind::VaultPath:
      return normalize_vault_path(cover->text);
    case Kind::FileName: {
      // Map keys are lower-cased, so the name must be too.
      auto it = images.find(vantorel_storage::unicode::to_lower(cover->text));
      if (it == images.end()) return std::nullopt;
      return it->second;
    }
  }
  return std::nullopt;
}

}  // namespace vantorel_core::indexer
