// Reading the Obsidian editor settings ".obsidian/app.json" and the templates folder
#include "vantorel_core/obsidian_app_config.hpp"

#include <nlohmann/json.hpp>
#include <re2/re2.h>

#include "read_text.hpp"
#include "strict_json.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::obsidian::app_json {

namespace {

namespace fs = std::filesystem;
namespace unicode = vantorel_storage::unicode;
using Json = nlohmann::json;

std::string_view trim_char(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

CoreError invalid(std::string_view message) { return CoreError::invalid_vault("app.json: " + std::string(message)); }

// A key that is absent or null reads as nothing.
const Json* present(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  // The pointer refers into `object`, so it is good only while the caller keeps that parsed
  // document alive and unchanged.
  return &*found;
}

// The path is filled in only for "subfolder_of_note" and "fixed"; the other kinds leave it
// untouched. For example, "" and "/" give "root", "./" gives "same_as_note", "./assets/" gives
// "subfolder_of_note" with "assets", and "/Files/img/" gives "fixed" with "Files/img".
void set_attachment_folder(ObsidianAppConfigDto& config, std::string_view raw) {
  const std::string_view value = unicode::trim(raw);
  if (value.empty() || value == "/") {
    config.attachment_folder_kind = "root";
  } else if (value == "." || value == "./") {
    config.attachment_folder_kind = "same_as_note";
  } else if (value.starts_with("./")) {
    const std::string_view rest = trim_char(value.substr(2), '/');
    // A value such as ".//" gets here with only slashes after the dot, so it names the note's own
    // folder rather than a subfolder with an empty name.
    if (rest.empty()) {
      config.attachment_folder_kind = "same_as_note";
    } else {
      config.attachment_folder_kind = "subfolder_of_note";
      config.attachment_folder_path = std::string(rest);
    }
  } else {
    config.attachment_folder_kind = "fixed";
    config.attachment_folder_path = std::string(trim_char(value, '/'));
  }
}

// The slash test keeps the match on whole path segments: prefix "Notes" covers "Notes" and
// "Notes/2020" but not "Notes2". The size comparison must come first, because it keeps the index
// after the prefix within the folder text.
bool matches_prefix(std::string_view folder, std::string_view prefix) {
  return folder == prefix || (folder.size() > prefix.size() && folder.starts_with(prefix) && folder[prefix.size()] == '/');
}

bool matches_filter(std::string_view folder, std::string_view filter) {
  // The size check leaves a lone "/" to the branch below and keeps `size() - 2` from wrapping
  // around.
  if (filter.size() > 1 && filter.front() == '/' && filter.back() == '/') {
    // Patterns come from vault files: RE2 runs in time linear in the path.
    RE2::Options options;
    options.set_log_errors(false);
    const RE2 pattern(re2::StringPiece(filter.data() + 1, filter.size() - 2), options);
    // A pattern that does not compile matches nothing instead of failing the import. The match is
    // unanchored, so "/raft/" matches the folder "Drafts/old", while "/^raft/" does not.
    return pattern.ok() && RE2::PartialMatch(re2::StringPiece(folder.data(), folder.size()), pattern);
  }
  if (filter.ends_with('/')) {
    const std::string_view rest = trim_char(filter.substr(0, filter.size() - 1), '/');
    // A filter of "/" alone leaves nothing here. Without the empty check it would equal the empty
    // folder path and match it.
    return !rest.empty() && matches_prefix(folder, rest);
  }
  return matches_prefix(folder, filter);
}

}  // namespace

// Stops at the first value of the wrong type and returns its error, so a caller never gets a
// half-filled config. Keys other than the four looked up here are ignored.
Result<ObsidianAppConfigDto> parse_app_config(std::string_view text) {
  auto parsed = strict_json::parse(text);
  if (!parsed) return fail(invalid(parsed.error()));
  if (!parsed->is_object()) return fail(invalid(strict_json::invalid_type(*parsed, "a map")));
  const Json& object = *parsed;
  ObsidianAppConfigDto config;

  std::string attachment;
  if (const Json* value = present(object, "attachmentFolderPath")) {
    if (!value->is_string()) return fail(invalid(strict_json::invalid_type(*value, "a string")));
    attachment = value->get<std::string>();
  }
  // Called even when the key is missing: the empty text then selects "root".
  set_attachment_folder(config, attachment);

  if (const Json* value = present(object, "userIgnoreFilters")) {
    if (!value->is_array()) return fail(invalid(strict_json::invalid_type(*value, "a sequence")));
    for (const auto& element : *value) {
      if (!element.is_string()) return fail(invalid(strict_json::invalid_type(element, "a string")));
      const std::string_view filter = unicode::trim(element.get_ref<const std::string&>());
      // Blank filters are dropped because an empty one would match the empty folder path in
      // `matches_prefix`.
      if (!filter.empty()) config.user_ignore_filters.emplace_back(filter);
    }
  }

  std::string link_format = "shortest";
  if (const Json* value = present(object, "newLinkFormat")) {
    if (!value->is_string()) return fail(invalid(strict_json::invalid_type(*value, "a string")));
    link_format = unicode::ascii_lower(unicode::trim(value->get_ref<const std::string&>()));
  }
  // An unknown word falls back to "shortest", whereas a value that is not a string has already
  // been rejected above.
  config.new_link_format = (link_format == "relative" || link_format == "absolute") ? link_format : "shortest";

  if (const Json* value = present(object, "useMarkdownLinks")) {
    if (!value->is_boolean()) return fail(invalid(strict_json::invalid_type(*value, "a boolean")));
    config.use_markdown_links = value->get<bool>();
  }
  return config;
}

// Keeps three outcomes apart: no settings file gives an empty optional, an unreadable or invalid
// file gives an error, and otherwise the parsed config is returned.
Result<std::optional<ObsidianAppConfigDto>> read_app_config(const fs::path& vault_root) {
  const fs::path file = vault_root / ".obsidian" / "app.json";
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::optional<ObsidianAppConfigDto>();
  auto text = read_text::read_utf8(file);
  if (!text) return fail(std::move(text).error());
  auto config = parse_app_config(*text);
  if (!config) return fail(std::move(config).error());
  return std::optional<ObsidianAppConfigDto>(std::move(*config));
}

// Leading slashes are removed from the folder first, so "/Archive/2020" is tested as
// "Archive/2020". One matching filter is enough, and an empty list matches nothing.
bool matches_ignore_filters(std::string_view folder, const std::vector<std::string>& filters) {
  while (!folder.empty() && folder.front() == '/') folder.remove_prefix(1);
  for (const auto& filter : filters) {
    if (matches_filter(folder, filter)) return true;
  }
  return false;
}

// Unlike `read_app_config`, this reports no errors: a missing file, bad JSON, a value that is not
// a string and a blank folder all give an empty optional.
std::optional<std::string> read_templates_folder(const fs::path& vault_root) {
  auto text = read_text::read_utf8(vault_root / ".obsidian" / "templates.json");
  if (!text) return std::nullopt;
  auto parsed = strict_json::parse(*text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  std::string folder;
  if (const auto found = parsed->find("folder"); found != parsed->end()) {
    if (!found->is_string()) return std::nullopt;
    folder = found->get<std::string>();
  }
  // `trimmed` is a view into `folder`, which is why the result is copied into a new string on
  // return. " /Templates/ " becomes "Templates".
  const std::string_view trimmed = trim_char(unicode::trim(folder), '/');
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace vantorel_core::obsidian::app_json
