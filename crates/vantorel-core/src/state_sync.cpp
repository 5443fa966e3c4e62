// The shared lock state ".vantorel/state.json", merged with sync services' conflict copies
#include "vantorel_core/state_sync.hpp"

#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "read_text.hpp"
#include "strict_json.hpp"
#include "vantorel_core/atomic_file.hpp"
#include "vantorel_core/path_text.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::state_sync {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Keeps, for a path found on both sides, the entry with the greater ts. At equal ts a locked entry
// beats an unlocked one: {unlocked, 5} merged with {locked, 5} gives {locked, 5} whichever side is
// the target. The outcome therefore does not depend on the order in which conflict copies are
// listed, and merging the same copy twice changes nothing.
void merge_map(std::map<std::string, LockEntry>& target, const std::map<std::string, LockEntry>& source) {
  for (const auto& [path, entry] : source) {
    auto [it, inserted] = target.try_emplace(path, entry);
    if (inserted) continue;
    LockEntry& current = it->second;
    if (entry.ts > current.ts) {
      current = entry;
    } else if (entry.ts == current.ts && entry.locked && !current.locked) {
      current.locked = true;
    }
  }
}

// One malformed entry rejects the whole map, so a damaged file is not half merged. An empty object
// is valid and gives an empty map; extra keys inside an entry are ignored. The strict parser has
// already refused repeated paths, so the emplace below does not meet an existing key.
std::optional<std::map<std::string, LockEntry>> parse_map(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  std::map<std::string, LockEntry> out;
  for (const auto& [path, entry] : value.items()) {
    if (!entry.is_object()) return std::nullopt;
    const auto locked = entry.find("locked");
    const auto ts = entry.find("ts");
    if (locked == entry.end() || !locked->is_boolean() || ts == entry.end()) return std::nullopt;
    // Goes through as_i64 because a plain get would convert a float such as 1.5 to an integer
    // without complaint.
    const auto time = strict_json::as_i64(*ts);
    if (!time) return std::nullopt;
    out.emplace(path, LockEntry{locked->get<bool>(), *time});
  }
  return out;
}

// The std::map yields paths in sorted order and the ordered JSON type keeps insertion order, so
// equal states render to identical text.
OrderedJson render_map(const std::map<std::string, LockEntry>& map) {
  OrderedJson out = OrderedJson::object();
  for (const auto& [path, entry] : map) {
    OrderedJson item = OrderedJson::object();
    item["locked"] = entry.locked;
    item["ts"] = entry.ts;
    out[path] = std::move(item);
  }
  return out;
}

}  // namespace

// Merges the two maps but leaves target.v alone: the version of the state merged into is the one
// that stays.
void merge_into(SharedState& target, const SharedState& source) {
  merge_map(target.notes, source.notes);
  merge_map(target.folders, source.folders);
}

// Requires "v", "notes" and "folders" with the right types and ignores other top-level keys. The
// version must fit 32 bits but is not compared with a supported one, so a caller that cares has to
// check state.v.
std::optional<SharedState> parse(std::string_view text) {
  auto parsed = strict_json::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& object = *parsed;
  const auto v = object.find("v");
  const auto notes = object.find("notes");
  const auto folders = object.find("folders");
  if (v == object.end() || notes == object.end() || folders == object.end()) return std::nullopt;
  SharedState state;
  const auto version = strict_json::as_u32(*v);
  auto note_map = parse_map(*notes);
  auto folder_map = parse_map(*folders);
  if (!version || !note_map || !folder_map) return std::nullopt;
  state.v = *version;
  state.notes = std::move(*note_map);
  state.folders = std::move(*folder_map);
  return state;
}

Result<std::string> render(const SharedState& state) {
  OrderedJson object = OrderedJson::object();
  object["v"] = state.v;
  object["notes"] = render_map(state.notes);
  object["folders"] = render_map(state.folders);
  try {
    // The strict handler throws on a path that is not valid UTF-8 instead of writing replacement
    // characters, which would store the lock under a different path. The exception becomes an
    // ordinary error below.
    return object.dump(2, ' ', false, OrderedJson::error_handler_t::strict);
  } catch (const OrderedJson::exception& error) {
    return fail(CoreError::io_message(std::string("serialize state: ") + error.what()));
  }
}

// A failed read is an error, but text that does not parse gives a default state, so callers cannot
// tell such a file from an empty one.
Result<SharedState> read_file(const fs::path& file) {
  auto bytes = read_text::read_bytes(file);
  if (!bytes) return fail(CoreError::io(bytes.error()));
  return parse(*bytes).value_or(SharedState{});
}

// The match is broad on purpose of catching varied names: "state (1).json" and "state-laptop.json"
// pass, and so does "statement.json", while "state.json.bak" does not. The caller therefore also
// parses the content before it treats the file as a copy.
bool is_conflict_copy_name(std::string_view name) {
  return name != kStateFile && name.starts_with("state") && name.ends_with(".json") &&
         name.size() >= std::string_view("state.json").size() && vantorel_storage::unicode::is_valid_utf8(name);
}

// Reads the state file, folds in the conflict copies beside it, writes the result back and then
// removes the merged copies. So this read can change the disk. A folder that is missing or cannot
// be examined gives a default state.
Result<SharedState> read_with_conflict_merge(const fs::path& vault_root) {
  const fs::path folder = vault_root / kStateFolder;
  std::error_code ec;
  const auto folder_status = fs::status(folder, ec);
  if (ec || !fs::exists(folder_status)) return SharedState{};

  const fs::path state_path = folder / kStateFile;
  // An unreadable or missing state file counts as an empty base, so conflict copies lying next to
  // it are still picked up.
  SharedState base = read_file(state_path).value_or(SharedState{});

  std::vector<fs::path> merged;
  fs::directory_iterator entries(folder, ec);
  // A listing error ends the loop without failing the call; copies merged up to that point are
  // still written out below.
  for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
    const fs::path copy = entries->path();
    const std::string name = copy.filename().native();
    if (!is_conflict_copy_name(name)) continue;
    auto bytes = read_text::read_bytes(copy);
    if (!bytes) continue;  // left in place, tried again next time
    auto state = parse(*bytes);
    if (!state) {
      // Deleting it would throw away whatever lock changes it holds.
      spdlog::warn("state_sync: conflict copy is not a valid state file, kept file={}", path_text::display(copy));
      continue;
    }
    merge_into(base, *state);
    // Records copies whose entries are now in base, which makes this the list of files that may be
    // deleted. Deletion also waits until the listing is over.
    merged.push_back(copy);
  }

  if (!merged.empty()) {
    // The copies go only once their content is safely in "state.json".
    if (auto written = write_atomic(state_path, base); written) {
      // Removal errors are ignored: a copy that stays behind is merged again next time, where its
      // entries no longer win against the ones already stored.
      for (const auto& copy : merged) fs::remove(copy, ec);
    } else {
      // A failed write is logged and not returned. The caller still gets the merged state, and the
      // copies remain on disk for the next call to merge.
      spdlog::warn("state_sync: writing merged state failed error={}", written.error().debug());
    }
  }
  return base;
}

// Renders before touching the target, so a state that cannot be serialized leaves the existing
// file as it was.
Result<void> write_atomic(const fs::path& target, const SharedState& state) {
  auto text = render(state);
  if (!text) return fail(std::move(text).error());
  return atomic_file::write_or_io(target, *text);
}

Result<void> write_state(const fs::path& vault_root, const SharedState& state) {
  const fs::path folder = vault_root / kStateFolder;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(CoreError::io(ec));
  return write_atomic(folder / kStateFile, state);
}

// Reads, changes one entry and writes the file back. It takes no mutex itself; sync_once holds the
// one from vault_mutex around the same kind of read and write.
Result<void> record_change(const fs::path& vault_root, std::string_view path, bool locked, bool is_folder,
                           std::int64_t ts) {
  auto state = read_with_conflict_merge(vault_root);
  if (!state) return fail(std::move(state).error());
  auto& map = is_folder ? state->folders : state->notes;
  // Overwrites whatever entry is there without comparing ts, unlike merge_map. The given change
  // therefore stands in this file even if its ts is lower, though a later merge does compare it.
  map.insert_or_assign(std::string(path), LockEntry{locked, ts});
  return write_state(vault_root, *state);
}

}  // namespace vantorel_core::state_sync
