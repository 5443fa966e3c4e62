// Converting Obsidian key bindings (".obsidian/hotkeys.json") into the application's notation
#include "vantorel_core/obsidian_hotkeys.hpp"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "read_text.hpp"
#include "strict_json.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::obsidian::hotkeys {

namespace {

using Json = nlohmann::json;
namespace unicode = vantorel_storage::unicode;

// One binding as written in the file, with modifier order, case and duplicates kept; conversion
// happens later in `convert_binding`.
struct Binding {
  std::vector<std::string> modifiers;
  std::string key;
};

CoreError invalid(std::string_view message) { return CoreError::invalid_vault("hotkeys.json: " + std::string(message)); }

// "modifiers" may be left out, which means none, but "key" is required. A null in either place is
// a type error, not a missing value. Other fields of the object are ignored.
Result<Binding> parse_binding(const Json& value) {
  if (!value.is_object()) return fail(invalid(strict_json::invalid_type(value, "a hotkey binding")));
  Binding binding;
  if (const auto modifiers = value.find("modifiers"); modifiers != value.end()) {
    if (!modifiers->is_array()) return fail(invalid(strict_json::invalid_type(*modifiers, "a sequence")));
    for (const auto& modifier : *modifiers) {
      if (!modifier.is_string()) return fail(invalid(strict_json::invalid_type(modifier, "a string")));
      binding.modifiers.push_back(modifier.get<std::string>());
    }
  }
  const auto key = value.find("key");
  if (key == value.end()) return fail(invalid("missing field `key`"));
  if (!key->is_string()) return fail(invalid(strict_json::invalid_type(*key, "a string")));
  binding.key = key->get<std::string>();
  return binding;
}

// Every command's bindings, checked whole: an invalid entry of any command, mapped
// or not, makes the file invalid.
Result<std::map<std::string, std::vector<Binding>>> parse_file(std::string_view text) {
  auto parsed = strict_json::parse(text, strict_json::Options{.allow_top_level_duplicates = true});
  if (!parsed) return fail(invalid(parsed.error()));
  if (!parsed->is_object()) return fail(invalid(strict_json::invalid_type(*parsed, "a map")));
  std::map<std::string, std::vector<Binding>> commands;
  for (const auto& [command, bindings] : parsed->items()) {
    if (!bindings.is_array()) return fail(invalid(strict_json::invalid_type(bindings, "a sequence")));
    std::vector<Binding> list;
    for (const auto& item : bindings) {
      auto binding = parse_binding(item);
      if (!binding) return fail(std::move(binding).error());
      list.push_back(std::move(*binding));
    }
    // A command with an empty list is kept here, and `convert_hotkeys_json` later passes over it.
    commands[command] = std::move(list);
  }
  return commands;
}

}  // namespace

// Returns an empty string only for blank input, which `convert_binding` takes as having no usable
// key. For example, "K" becomes "k", "Up" becomes "ArrowUp", "f5" becomes "F5", and a name not in
// the table, such as "PageUp", becomes "pageup".
std::string convert_key(std::string_view key) {
  const std::string_view trimmed = unicode::trim(key);
  if (trimmed.empty()) return {};
  // Counts characters rather than bytes, so a single non-ASCII letter also takes this path; only
  // ASCII letters are lowered.
  if (unicode::scalar_count(trimmed) == 1) return unicode::ascii_lower(trimmed);
  const std::string lower = unicode::ascii_lower(trimmed);
  static const std::map<std::string_view, std::string_view> kNamedKeys = {
      {"up", "ArrowUp"},       {"arrowup", "ArrowUp"},       {"down", "ArrowDown"}, {"arrowdown", "ArrowDown"},
      {"left", "ArrowLeft"},   {"arrowleft", "ArrowLeft"},   {"right", "ArrowRight"},
      {"arrowright", "ArrowRight"}, {"enter", "Enter"},      {"return", "Enter"},   {"esc", "Escape"},
      {"escape", "Escape"},    {"tab", "Tab"},               {"space", "Space"},    {"delete", "Delete"},
      {"backspace", "Backspace"},
  };
  // The lookup uses the lowered text, so each key added to the table must be in lower case or it
  // will never be found.
  if (const auto named = kNamedKeys.find(lower); named != kNamedKeys.end()) return std::string(named->second);
  // The size test matters because `all_of` is true for an empty range, which would let a bare "f"
  // through as a function key.
  const bool function_key = lower.size() > 1 && lower.front() == 'f' &&
                            std::all_of(lower.begin() + 1, lower.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (function_key) return "F" + lower.substr(1);
  return lower;
}

// "mod", "cmd" and "meta" all become "Mod", while "ctrl" keeps a name of its own. A name not
// listed gives nothing, and `convert_binding` then leaves it out of the combination.
std::optional<std::string> convert_modifier(std::string_view modifier) {
  const std::string lower = unicode::ascii_lower(unicode::trim(modifier));
  if (lower == "mod" || lower == "cmd" || lower == "meta") return "Mod";
  if (lower == "ctrl") return "Ctrl";
  if (lower == "shift") return "Shift";
  if (lower == "alt" || lower == "option") return "Alt";
  return std::nullopt;
}

// Builds one canonical text per combination, so the order in which modifiers were written does not
// matter. For example, modifiers "Shift", "Cmd", "Mod" with key "K" convert to "Shift", "Mod",
// "Mod", then sort and reduce to "Mod", "Shift", giving "Mod-Shift-k". Without modifiers the
// result is the key alone.
std::optional<std::string> convert_binding(const std::vector<std::string>& modifiers, std::string_view key) {
  const std::string converted_key = convert_key(key);
  if (converted_key.empty()) return std::nullopt;
  std::vector<std::string> converted;
  for (const auto& modifier : modifiers) {
    if (auto name = convert_modifier(modifier)) converted.push_back(std::move(*name));
  }
  // `unique` removes only neighbouring duplicates, so the sort has to come before it.
  std::sort(converted.begin(), converted.end());
  converted.erase(std::unique(converted.begin(), converted.end()), converted.end());
  std::string combination;
  for (const auto& name : converted) combination += name + "-";
  return combination + converted_key;
}

// Walks `kCommandTable` rather than the file, so the result follows the table's order and commands
// outside the table are not imported. They are still checked by `parse_file`, so a malformed entry
// there fails the whole conversion.
Result<std::vector<ImportedHotkey>> convert_hotkeys_json(std::string_view text) {
  auto commands = parse_file(text);
  if (!commands) return fail(std::move(commands).error());
  std::vector<ImportedHotkey> out;
  for (const auto& [command_id, action] : kCommandTable) {
    const auto found = commands->find(std::string(command_id));
    if (found == commands->end() || found->second.empty()) continue;
    // Only the first binding of a command is taken; further ones are ignored, even when the first
    // cannot be converted.
    const Binding& first = found->second.front();
    auto combination = convert_binding(first.modifiers, first.key);
    // This happens only when the key is blank. The command is logged and skipped, and the others
    // still go through.
    if (!combination) {
      spdlog::warn("obsidian::hotkeys: unsupported obsidian hotkey binding command={}", command_id);
      continue;
    }
    out.push_back(ImportedHotkey{std::string(action), std::move(*combination)});
  }
  return out;
}

// Writes the array of "action" and "key" objects that `read_imported` expects, so both must change
// together. The ordered JSON type keeps "action" before "key" in the output.
std::string render(const std::vector<ImportedHotkey>& hotkeys) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& hotkey : hotkeys) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["action"] = hotkey.action;
    item["key"] = hotkey.key;
    list.push_back(std::move(item));
  }
  // Keys come from valid JSON text, so nothing here can be ill-formed UTF-8.
  return list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Reads back the list stored by an earlier import. A missing file gives an empty optional, while a
// file holding "[]" gives an empty list. Errors are of the JSON kind rather than the invalid vault
// kind, since this file lies in the workspace.
Result<std::optional<std::vector<ImportedHotkey>>> read_imported(const std::filesystem::path& workspace_dir) {
  using Hotkeys = std::vector<ImportedHotkey>;
  const std::filesystem::path file = workspace_dir / kHotkeysFile;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::optional<Hotkeys>{};
  auto text = read_text::read_utf8(file);
  if (!text) return fail(std::move(text).error());
  auto parsed = strict_json::parse(*text);
  if (!parsed) return fail(CoreError::json(parsed.error()));
  if (!parsed->is_array()) return fail(CoreError::json(strict_json::invalid_type(*parsed, "a sequence")));
  Hotkeys hotkeys;
  for (const Json& item : *parsed) {
    if (!item.is_object()) return fail(CoreError::json(strict_json::invalid_type(item, "struct ImportedHotkey")));
    ImportedHotkey hotkey;
    // Both fields get the same checks through pointers into `hotkey`, so it may be moved into the
    // list only after this loop. An item lacking both is reported for "action", which is checked
    // first.
    for (const auto& [name, field] : {std::pair{"action", &hotkey.action}, std::pair{"key", &hotkey.key}}) {
      const auto found = item.find(name);
      if (found == item.end()) return fail(CoreError::json(std::string("missing field `") + name + "`"));
      if (!found->is_string()) return fail(CoreError::json(strict_json::invalid_type(*found, "a string")));
      *field = found->get<std::string>();
    }
    hotkeys.push_back(std::move(hotkey));
  }
  return std::optional<Hotkeys>(std::move(hotkeys));
}

}  // namespace vantorel_core::obsidian::hotkeys
