// obsidian_templates_folder: the template folder named in ".obsidian/templates.json".
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_lib::commands {

namespace {

// Looks up the template folder in the vault's Obsidian settings and answers it without outer
// slashes, or no value. The command takes the root from the session, read_utf8 loads the whole
// file, folder_member picks the member out, and the command trims the result. Only a failure to
// get the session handles is an error; an unreadable or malformed file gives the empty optional.
std::optional<std::string> read_utf8(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file sets the fail bit on text, not on in, so it comes back as "" and is turned down
  // later by the JSON parser.
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string bytes = std::move(text).str();
  if (!vantorel_storage::unicode::is_valid_utf8(bytes)) return std::nullopt;
  return bytes;
}

// The "folder" member of a templates.json object ("" when missing); none when the text
// is no object, the member is not text or a top-level key occurs twice.
std::optional<std::string> folder_member(const std::string& text) {
  bool duplicate = false;
  std::set<std::string> keys;
  const nlohmann::json::parser_callback_t watch = [&](int depth, nlohmann::json::parse_event_t event,
                                                      nlohmann::json& parsed) {
    // Depth 1 is a key of the outermost object; equal keys in nested objects are let through. The
    // parser would accept a repeated key silently, hence the set.
    if (event == nlohmann::json::parse_event_t::key && depth == 1 && !keys.insert(parsed.get<std::string>()).second) {
      duplicate = true;
    }
    return true;
  };
  // With exceptions off, bad JSON yields a discarded value, which is_object refuses.
  const nlohmann::json doc = nlohmann::json::parse(text, watch, false);
  if (duplicate || !doc.is_object()) return std::nullopt;
  const auto it = doc.find("folder");
  if (it == doc.end()) return std::string();
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

IpcResult<std::optional<std::string>> obsidian_templates_folder(AppState& state) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  const auto text = read_utf8(handles->root / ".obsidian" / "templates.json");
  if (!text) return std::optional<std::string>();
  const auto folder = folder_member(*text);
  if (!folder) return std::optional<std::string>();
  // rest only views the string in folder, so it is copied on return. "/Meta/Templates/" becomes
  // "Meta/Templates", and "/" becomes no value.
  std::string_view rest = vantorel_storage::unicode::trim(*folder);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::string(rest));
}

}  // namespace vantorel_lib::commands
