// The data root, the per-vault workspace folder and its manifest "workspace.toml"
#include "vantorel_core/workspace.hpp"

#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "read_text.hpp"
#include "vantorel_core/atomic_file.hpp"
#include "vantorel_core/digest.hpp"
#include "vantorel_core/path_text.hpp"
#include "vantorel_core/platform.hpp"

namespace vantorel_core::workspace {

namespace {

namespace fs = std::filesystem;

constexpr char kDataRootName[] = "Vantorel";
constexpr char kVaultsFolder[] = "vaults";
// Thirty-two symbols, one for each five-bit value, without i, l, o and u. Reordering them would
// change the ids and so the folder names under which existing workspaces are found.
constexpr char kCrockfordLower[] = "0123456789abcdefghjkmnpqrstvwxyz";

// Only computes the path. platform_root creates the folder, while resolve uses this function and
// leaves the disk alone.
Result<fs::path> data_root_path() {
  auto data_dir = platform::user_data_dir();
  if (!data_dir) return fail(CoreError::no_platform_data_dir());
  return *data_dir / kDataRootName;
}

// ---- TOML writing: fixed key order, which a generic table writer would not keep.

std::string toml_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += fmt::format("\\u{:04X}", byte);
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string toml_float(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string text = fmt::format("{}", value);
  // A whole number such as 14 formats without a point, which TOML would read as an integer, so it
  // is written as 14.0. Text with an exponent, such as 1e+30, is already a float.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// ---- TOML reading: required keys, exact types and ranges, unknown keys ignored.

std::string type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string: return "string";
    case toml::node_type::integer: return "integer";
    case toml::node_type::floating_point: return "float";
    case toml::node_type::boolean: return "boolean";
    case toml::node_type::table: return "table";
    case toml::node_type::array: return "array";
    case toml::node_type::date: return "date";
    case toml::node_type::time: return "time";
    case toml::node_type::date_time: return "date-time";
    default: return "value";
  }
}

// Gives messages such as: invalid type for `created_at`: string, expected an integer.
CoreError wrong_type(std::string_view key, const toml::node& node, std::string_view expected) {
  return CoreError::toml_de(fmt::format("invalid type for `{}`: {}, expected {}", key, type_name(node), expected));
}

CoreError missing(std::string_view key) { return CoreError::toml_de(fmt::format("missing field `{}`", key)); }

// Has three outcomes, as do the two readers below: an absent key is a success holding an empty
// optional, a present key of the wrong type is an error, and otherwise the value is returned.
Result<std::optional<std::string>> optional_string(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return std::optional<std::string>();
  if (!node->is_string()) return fail(wrong_type(key, *node, "a string"));
  return std::optional<std::string>(node->as_string()->get());
}

Result<std::optional<std::int64_t>> optional_integer(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return std::optional<std::int64_t>();
  // Exact type: 1.0 is refused even though its value is whole.
  if (!node->is_integer()) return fail(wrong_type(key, *node, "an integer"));
  return std::optional<std::int64_t>(node->as_integer()->get());
}

Result<std::optional<double>> optional_float(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return std::optional<double>();
  if (node->is_floating_point()) return std::optional<double>(node->as_floating_point()->get());
  // An integer is accepted and read as the same value.
  if (node->is_integer()) return std::optional<double>(static_cast<double>(node->as_integer()->get()));
  return fail(wrong_type(key, *node, "a float"));
}

// Wraps one of the optional readers and turns an absent key into a "missing field" error, while a
// type error passes through unchanged.
template <class T>
Result<T> required(Result<std::optional<T>> value, std::string_view key) {
  if (!value) return fail(std::move(value).error());
  if (!*value) return fail(missing(key));
  // The first dereference opens the Result, the second the optional inside it; both were checked
  // above.
  return std::move(**value);
}

// Each key may be absent and then stays empty, which render_manifest leaves out again. A key of
// the wrong type fails the whole manifest rather than falling back to a default.
Result<AppearanceSettings> parse_appearance(const toml::table& table) {
  AppearanceSettings appearance;
  auto theme_mode = optional_string(table, "theme_mode");
  if (!theme_mode) return fail(std::move(theme_mode).error());
  auto accent_color = optional_string(table, "accent_color");
  if (!accent_color) return fail(std::move(accent_color).error());
  auto base_font_size = optional_float(table, "base_font_size");
  if (!base_font_size) return fail(std::move(base_font_size).error());
  auto css_theme = optional_string(table, "css_theme");
  if (!css_theme) return fail(std::move(css_theme).error());
  appearance.theme_mode = std::move(*theme_mode);
  appearance.accent_color = std::move(*accent_color);
  appearance.base_font_size = *base_font_size;
  appearance.css_theme = std::move(*css_theme);
  return appearance;
}

}  // namespace

Result<fs::path> platform_root() {
  auto root = data_root_path();
  if (!root) return root;
  std::error_code ec;
  fs::create_directories(*root, ec);
  if (ec) return fail(CoreError::io(ec));
  return root;
}

// The id depends on nothing but the path text, so the same vault finds its workspace again without
// a stored index, and a vault moved elsewhere gets another id. It uses the first 16 bytes of the
// SHA-256 digest.
std::string workspace_id(std::string_view canonical_path_text) {
  const auto digest = digest::sha256(canonical_path_text);
  // 128 bits read from the most significant bit of the first byte in groups of five;
  // the 26th group holds the last three bits followed by two zero bits.
  std::string id;
  id.reserve(26);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    // At most four bits are left over from the previous byte, so twelve low bits matter at a time.
    // Older bits shifted further up are masked off when a group is taken.
    buffer = (buffer << 8) | digest[i];
    bits += 8;
    while (bits >= 5) {
      // Takes the highest five unread bits. For a first byte 0xB7 (10110111) that is 10110, or 22,
      // giving 'p', and 111 waits. If the next byte is 0x00 the following group is 11100, or 28,
      // giving 'w'.
      id.push_back(kCrockfordLower[(buffer >> (bits - 5)) & 0x1F]);
      bits -= 5;
    }
  }
  // 128 bits make 25 full groups with three bits over. Left-over bits 101 become 10100, or 20,
  // which is 'm'.
  if (bits > 0) id.push_back(kCrockfordLower[(buffer << (5 - bits)) & 0x1F]);
  return id;
}

// Top-level keys have to be written before the [appearance] header, because TOML assigns keys
// after a header to that table. A new top-level key therefore belongs above that block.
std::string render_manifest(const Manifest& manifest) {
  std::string out;
  out += fmt::format("schema_version = {}\n", manifest.schema_version);
  out += fmt::format("vault_path = {}\n", toml_string(manifest.vault_path));
  out += fmt::format("created_at = {}\n", manifest.created_at);
  out += fmt::format("last_mounted_at = {}\n", manifest.last_mounted_at);
  if (manifest.obsidian_import) out += fmt::format("obsidian_import = {}\n", toml_string(*manifest.obsidian_import));
  // Present settings with no field set still write the bare header, which parse_manifest reads
  // back as present and empty, so the distinction from absent settings survives.
  if (manifest.appearance) {
    const AppearanceSettings& a = *manifest.appearance;
    out += "\n[appearance]\n";
    if (a.theme_mode) out += fmt::format("theme_mode = {}\n", toml_string(*a.theme_mode));
    if (a.accent_color) out += fmt::format("accent_color = {}\n", toml_string(*a.accent_color));
    if (a.base_font_size) out += fmt::format("base_font_size = {}\n", toml_float(*a.base_font_size));
    if (a.css_theme) out += fmt::format("css_theme = {}\n", toml_string(*a.css_theme));
  }
  return out;
}

// Checks syntax, types and ranges but not whether the schema version is the current one; the two
// write methods make that comparison. Unknown keys are ignored and are not carried in the
// Manifest, so rendering it again leaves them out.
Result<Manifest> parse_manifest(std::string_view text) {
  toml::table table;
  try {
    table = toml::parse(text);
  } catch (const toml::parse_error& error) {
    // The source position is added to the message so that a hand-edited file can be corrected.
    const auto& where = error.source().begin;
    return fail(CoreError::toml_de(
        fmt::format("{} at line {}, column {}", error.description(), where.line, where.column)));
  }

  Manifest manifest;
  auto version = required(optional_integer(table, "schema_version"), "schema_version");
  if (!version) return fail(std::move(version).error());
  // Tested before the cast, which would otherwise wrap: 4294967296 would become version 0.
  if (*version < 0 || *version > std::numeric_limits<std::uint32_t>::max()) {
    return fail(CoreError::toml_de(fmt::format("invalid value for `schema_version`: {} is out of range", *version)));
  }
  manifest.schema_version = static_cast<std::uint32_t>(*version);

  auto vault_path = required(optional_string(table, "vault_path"), "vault_path");
  if (!vault_path) return fail(std::move(vault_path).error());
  manifest.vault_path = std::move(*vault_path);
  auto created_at = required(optional_integer(table, "created_at"), "created_at");
  if (!created_at) return fail(std::move(created_at).error());
  manifest.created_at = *created_at;
  auto last_mounted_at = required(optional_integer(table, "last_mounted_at"), "last_mounted_at");
  if (!last_mounted_at) return fail(std::move(last_mounted_at).error());
  manifest.last_mounted_at = *last_mounted_at;

  auto obsidian_import = optional_string(table, "obsidian_import");
  if (!obsidian_import) return fail(std::move(obsidian_import).error());
  manifest.obsidian_import = std::move(*obsidian_import);

  // An absent table leaves appearance empty; a key of that name holding something other than a
  // table is an error.
  if (const toml::node* node = table.get("appearance")) {
    if (!node->is_table()) return fail(wrong_type("appearance", *node, "a table"));
    auto appearance = parse_appearance(*node->as_table());
    if (!appearance) return fail(std::move(appearance).error());
    manifest.appearance = std::move(*appearance);
  }
  return manifest;
}

// The vault must exist, since canonical() fails otherwise. Links are resolved first so that
// different routes to one vault give the same id. The workspace folder is computed here but not
// created; create_folders does that.
Result<Workspace> Workspace::resolve(const fs::path& vault_path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(vault_path, ec);
  if (ec) return fail(CoreError::io(ec));
  auto root = data_root_path();
  if (!root) return fail(std::move(root).error());
  // Computed before canonical is moved into the result below.
  const std::string id = workspace_id(path_text::display(canonical));
  return Workspace{*root / kVaultsFolder / id, std::move(canonical)};
}

// Creates the workspace folder itself too, as a missing parent of the subfolders. Folders that
// already exist are no error, so the call can be repeated.
Result<void> Workspace::create_folders() const {
  for (const char* sub : {"cache", "themes"}) {
    std::error_code ec;
    fs::create_directories(dir / sub, ec);
    if (ec) return fail(CoreError::io(ec));
  }
  return {};
}

// Leaves obsidian_import and appearance unset, so a new manifest carries just the four required
// keys.
Manifest Workspace::fresh_manifest(std::int64_t now) const {
  Manifest manifest;
  manifest.schema_version = kSchemaVersion;
  manifest.vault_path = path_text::display(vault_root);
  manifest.created_at = now;
  manifest.last_mounted_at = now;
  return manifest;
}

Result<Manifest> Workspace::read_manifest() const {
  auto text = read_text::read_utf8(manifest_path());
  if (!text) return fail(std::move(text).error());
  return parse_manifest(*text);
}

// Updates the manifest for a mount at the given time. created_at, obsidian_import and appearance
// are carried over from a manifest that can be read; if none can, whether missing or unparseable,
// a fresh one is started with now as its creation time.
Result<void> Workspace::write_manifest(std::int64_t now) const {
  auto stored = read_manifest();
  Manifest manifest = stored ? std::move(*stored) : fresh_manifest(now);
  // A readable manifest with a different schema version is refused before anything is written, so
  // its file stays as it is.
  if (manifest.schema_version != kSchemaVersion) {
    return fail(CoreError::schema_mismatch(manifest.schema_version, kSchemaVersion));
  }
  manifest.vault_path = path_text::display(vault_root);
  manifest.last_mounted_at = now;
  return atomic_file::write_or_io(manifest_path(), render_manifest(manifest));
}

// Stores the manifest as given: unlike write_manifest it neither reads the stored one nor updates
// the path and mount time, so the caller must supply a complete struct. The same version check
// applies.
Result<void> Workspace::write_manifest_struct(const Manifest& manifest) const {
  if (manifest.schema_version != kSchemaVersion) {
    return fail(CoreError::schema_mismatch(manifest.schema_version, kSchemaVersion));
  }
  return atomic_file::write_or_io(manifest_path(), render_manifest(manifest));
}

}  // namespace vantorel_core::workspace
