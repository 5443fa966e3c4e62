// The image-name map the indexer resolves embeds and covers against, and its fingerprint
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <vector>

#include "indexer_walk.hpp"
#include "vantorel_core/digest.hpp"
#include "vantorel_core/indexer_images.hpp"
#include "vantorel_storage/path.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::indexer {

namespace {

// Maps lower-cased image file names to vault-relative paths and condenses that map into a SHA-256
// fingerprint. A walk of the vault filters entries by extension and hands each path to
// walk::add_image, where the first path seen for a name wins. The fingerprint covers names and
// paths only, so editing an image's contents leaves it unchanged.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool has_image_extension(std::string_view file_name) {
  static constexpr std::array<std::string_view, 9> kExtensions{"png", "jpg", "jpeg", "gif", "svg",
                                                               "webp", "bmp", "avif", "heic"};
  // The extension is compared without regard to ASCII case, so "PNG" matches "png".
  const std::string_view ext = walk::extension_of(file_name);
  if (ext.empty()) return false;
  return std::any_of(kExtensions.begin(), kExtensions.end(), [&](std::string_view e) { return ascii_iequals(ext, e); });
}

ImageNameMap build_image_basenames(const std::filesystem::path& vault_root) {
  ImageNameMap map;
  // Unreadable folders and entries are passed over: one bad folder must not empty the
  // map and with it every cover of the vault.
  (void)walk::walk_files(vault_root, walk::OnError::Skip, [&](const walk::Entry& entry) {
    if (!has_image_extension(entry.name)) return;
    struct stat st {};
    // lstat does not follow symbolic links, so a link whose target is gone still enters the map.
    if (lstat(entry.abs_path().c_str(), &st) != 0) return;
    walk::add_image(map, vantorel_storage::path::rel_to_posix_checked(entry.rel_path()));
  });
  return map;
}

namespace walk {
void add_image(ImageNameMap& map, std::optional<std::string> rel) {
  if (!rel || rel->empty()) return;
  const auto slash = rel->rfind('/');
  // The key drops the folders: "Art/Cover.PNG" is stored under "cover.png" with the full path as
  // its value.
  std::string key = vantorel_storage::unicode::to_lower(slash == std::string::npos ? *rel : rel->substr(slash + 1));
  map.try_emplace(std::move(key), std::move(*rel));
}
}  // namespace walk

std::string image_basenames_fingerprint(const ImageNameMap& map) {
  std::vector<std::pair<std::string_view, std::string_view>> pairs(map.begin(), map.end());
  // Sorting makes the digest independent of the map's iteration order.
  std::sort(pairs.begin(), pairs.end());
  std::string serial;
  for (const auto& [key, value] : pairs) {
    serial.append(key);
    // The separators keep the pair "a", "bc" from serialising like "ab", "c".
    serial.push_back('\t');
    serial.append(value);
    serial.push_back('\n');
  }
  return digest::sha256_hex(serial);
}

}  // namespace vantorel_core::indexer
