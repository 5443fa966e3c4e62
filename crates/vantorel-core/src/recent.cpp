// The recent-vaults list "recent.json": reading, writing and the vault to reopen
#include "vantorel_core/recent.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "read_text.hpp"
#include "strict_json.hpp"
#include "vantorel_core/atomic_file.hpp"
#include "vantorel_core/workspace.hpp"

namespace vantorel_core::recent {

namespace {

Result<std::filesystem::path> recent_path() {
  auto root = workspace::platform_root();
  if (!root) return fail(std::move(root).error());
  return *root / kRecentFile;
}

}  // namespace

// All or nothing: a missing "recent" array or a single entry that is not a string rejects the
// whole text. "last" may be absent or null, which both leave it unset.
std::optional<RecentList> parse(std::string_view text) {
  auto parsed = strict_json::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const nlohmann::json& object = *parsed;
  RecentList list;
  const auto recent = object.find("recent");
  if (recent == object.end() || !recent->is_array()) return std::nullopt;
  for (const auto& entry : *recent) {
    if (!entry.is_string()) return std::nullopt;
    list.recent.push_back(entry.get<std::string>());
  }
  if (const auto last = object.find("last"); last != object.end() && !last->is_null()) {
    if (!last->is_string()) return std::nullopt;
    list.last = last->get<std::string>();
  }
  return list;
}

Result<std::string> render(const RecentList& list) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["recent"] = list.recent;
  // An unset value is written as null, which parse reads back as unset.
  object["last"] = list.last ? nlohmann::ordered_json(*list.last) : nlohmann::ordered_json(nullptr);
  try {
    // The strict handler throws on strings that are not valid UTF-8, and the catch turns that into
    // an error result.
    return object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
  } catch (const nlohmann::ordered_json::exception& error) {
    return fail(CoreError::json(error.what()));
  }
}

// A missing file or content that parse rejects gives an empty list, while a file that exists but
// cannot be read as UTF-8 gives an error.
Result<RecentList> load() {
  auto path = recent_path();
  if (!path) return fail(std::move(path).error());
  std::error_code ec;
  const auto status = std::filesystem::status(*path, ec);
  if (ec || !std::filesystem::exists(status)) return RecentList{};
  auto text = read_text::read_utf8(*path);
  if (!text) return fail(std::move(text).error());
  return parse(*text).value_or(RecentList{});
}

Result<void> save(const RecentList& list) {
  auto path = recent_path();
  if (!path) return fail(std::move(path).error());
  // The text is rendered before the write starts, so a list that cannot be rendered leaves the
  // existing file untouched.
  auto text = render(list);
  if (!text) return fail(std::move(text).error());
  return atomic_file::write_or_io(*path, *text);
}

// A load error and an unset value look the same to the caller.
std::optional<std::string> last() {
  auto list = load();
  if (!list) return std::nullopt;
  return list->last;
}

// Erasing before inserting keeps the path from appearing twice: opening c in [a, b, c] gives [c,
// a, b]. Beyond kMaxRecent the oldest entries drop off the end. vault_path must not refer to an
// element of list.recent, because the erase shifts those. The change is in memory only until save
// is called.
void record_opening(RecentList& list, const std::string& vault_path) {
  std::erase(list.recent, vault_path);
  list.recent.insert(list.recent.begin(), vault_path);
  if (list.recent.size() > kMaxRecent) list.recent.resize(kMaxRecent);
  list.last = vault_path;
}

}  // namespace vantorel_core::recent
