// Front matter: splitting it off the body, reading its YAML into JSON, its typed
// scalars, the known keys (title, tags, aliases, dates) and their timestamps.

#include <yaml-cpp/anchor.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "parser_internal.hpp"
#include "vantorel_core/parser.hpp"
#include "vantorel_storage/calendar.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::parser::detail {

namespace {

bool is_closing_line(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line == "---" || line == "...";
}

const nlohmann::ordered_json* find_key(const nlohmann::ordered_json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> string_value(const nlohmann::ordered_json& object, const char* key) {
  const nlohmann::ordered_json* value = find_key(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

void add_tag(std::set<std::string>& tags, std::string_view raw) {
  std::string tag = normalize_tag(raw);
  if (!tag.empty()) tags.insert(std::move(tag));
}

std::vector<std::string> read_front_matter_tags(const nlohmann::ordered_json* value) {
  std::set<std::string> tags;
  if (value == nullptr) return {};
  if (value->is_array()) {
    for (const auto& element : *value) {
      if (element.is_string()) add_tag(tags, element.get_ref<const std::string&>());
    }
  } else if (value->is_string()) {
    // A string is a list separated by commas and spaces ("work, idea").
    std::string_view rest = value->get_ref<const std::string&>();
    while (true) {
      const std::size_t cut = rest.find_first_of(", ");
      add_tag(tags, rest.substr(0, cut));
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
  return {tags.begin(), tags.end()};
}

}  // namespace

FrontMatterSplit split_front_matter(std::string_view text) {
  FrontMatterSplit none{false, {}, text};
  if (!text.starts_with("---")) return none;
  const std::size_t first_feed = text.find('\n');
  if (first_feed == std::string_view::npos || first_feed + 1 >= text.size()) return none;

  const std::size_t yaml_start = first_feed + 1;
  for (std::size_t line_start = yaml_start; line_start <= text.size();) {
    const std::size_t feed = text.find('\n', line_start);
    const std::size_t line_end = feed == std::string_view::npos ? text.size() : feed;
    if (is_closing_line(text.substr(line_start, line_end - line_start))) {
      std::string_view yaml = text.substr(yaml_start, line_start - yaml_start);
      while (!yaml.empty() && yaml.back() == '\n') yaml.remove_suffix(1);
      const std::string_view body =
          feed == std::string_view::npos ? std::string_view{} : text.substr(feed + 1);
      return {true, yaml, body};
    }
    if (feed == std::string_view::npos) break;
    line_start = feed + 1;
  }
  return none;
}

void read_front_matter_keys(const nlohmann::ordered_json& object, ParsedNote& note) {
  note.frontmatter_id = string_value(object, "id");
  note.frontmatter_title = string_value(object, "title");
  note.frontmatter_cover = string_value(object, "cover");
  note.frontmatter_tags = read_front_matter_tags(find_key(object, "tags"));
  note.aliases = read_string_list(find_key(object, "aliases"));
  note.cssclasses = read_string_list(find_key(object, "cssclasses"));
  note.created = read_timestamp(find_key(object, "created"));
  note.updated = read_timestamp(find_key(object, "updated"));
}

}  // namespace vantorel_core::parser::detail

namespace vantorel_core::parser::detail {

namespace {

using Json = nlohmann::ordered_json;

// Aliases let a few lines of YAML stand for an exponentially large value, and deep
// nesting makes the reader recurse: past these caps the front matter counts as absent.
constexpr std::size_t kMaxDepth = 64;
constexpr std::size_t kMaxNodes = 100'000;
// Expanded text may exceed the source only by what ordinary alias reuse needs.
constexpr std::size_t kTextAllowanceFactor = 4;
constexpr std::size_t kTextAllowanceExtra = 64 * 1024;

// Thrown by the builder to stop reading: the front matter then counts as absent.
struct Abandon {};

// A finished value and what one more copy of it costs (for aliases).
struct Value {
  Json json;
  std::optional<std::string> key_text;  // a scalar's text, kept where it may become a key
  std::size_t nodes = 1;
  std::size_t text_bytes = 0;
  int height = 1;
};

// Builds JSON straight from the reader's events, so that every alias expansion is
// counted before it is made.
class JsonBuilder final : public YAML::EventHandler {
 public:
  explicit JsonBuilder(std::size_t source_size)
      : text_allowance_(source_size * kTextAllowanceFactor + kTextAllowanceExtra) {}

  Json take() { return std::move(root_).value_or(Json(nullptr)); }

  void OnDocumentStart(const YAML::Mark&) override {
    if (root_ || !stack_.empty()) throw Abandon{};  // a second document
  }
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark&, YAML::anchor_t anchor) override {
    charge(1, 0);
    place(Value{nullptr, std::nullopt, 1, 0, 1}, anchor);
  }

  void OnAlias(const YAML::Mark&, YAML::anchor_t anchor) override {
    const auto it = anchors_.find(anchor);
    if (it == anchors_.end()) throw Abandon{};  // an alias inside its own anchor
    charge(it->second.nodes, it->second.text_bytes);
    place(it->second, YAML::NullAnchor);
  }

  void OnScalar(const YAML::Mark&, const std::string& tag, YAML::anchor_t anchor,
                const std::string& text) override {
    charge(1, text.size());
    Value value{nullptr, std::nullopt, 1, text.size(), 1};
    value.json = yaml_scalar(tag, text);
    if (expecting_key() || anchor != YAML::NullAnchor) value.key_text = to_valid_utf8(text);
    place(std::move(value), anchor);
  }

  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(Json::array(), anchor);
  }
  void OnSequenceEnd() override { close(); }

  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(Json::object(), anchor);
  }
  void OnMapEnd() override { close(); }

 private:
  struct Frame {
    Json json;
    YAML::anchor_t anchor = YAML::NullAnchor;
    std::size_t nodes_before = 0;
    std::size_t text_before = 0;
    int child_height = 0;
    std::optional<std::string> key;  // a mapping's key waiting for its value
    // ordered_json looks keys up linearly; this set keeps large mappings linear.
    std::unordered_set<std::string> keys;
  };

  bool expecting_key() const {
    return !stack_.empty() && stack_.back().json.is_object() && !stack_.back().key;
  }

  void open(Json json, YAML::anchor_t anchor) {
    // Only scalars have a JSON form as a key.
    if (expecting_key() || stack_.size() + 1 > kMaxDepth) throw Abandon{};
    Frame frame;
    frame.json = std::move(json);
    frame.anchor = anchor;
    frame.nodes_before = nodes_;
    frame.text_before = text_bytes_;
    charge(1, 0);
    stack_.push_back(std::move(frame));
  }

  void close() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    place(Value{std::move(frame.json), std::nullopt, nodes_ - frame.nodes_before,
                text_bytes_ - frame.text_before, frame.child_height + 1},
          frame.anchor);
  }

  void place(Value value, YAML::anchor_t anchor) {
    if (stack_.size() + static_cast<std::size_t>(value.height) > kMaxDepth) throw Abandon{};
    if (anchor != YAML::NullAnchor) {
      // The kept copy counts like any other.
      charge(value.nodes, value.text_bytes);
      anchors_[anchor] = value;
    }
    if (stack_.empty()) {
      root_ = std::move(value.json);
      return;
    }
    Frame& parent = stack_.back();
    parent.child_height = std::max(parent.child_height, value.height);
    if (parent.json.is_array()) {
      parent.json.push_back(std::move(value.json));
      return;
    }
    if (!parent.key) {
      // A duplicate key is a YAML error; null keys have no JSON form.
      if (!value.key_text || !parent.keys.insert(*value.key_text).second) throw Abandon{};
      parent.key = std::move(value.key_text);
      return;
    }
    parent.json.get_ref<Json::object_t&>().emplace_back(std::move(*parent.key), std::move(value.json));
    parent.key.reset();
  }

  void charge(std::size_t nodes, std::size_t text_bytes) {
    if (nodes > kMaxNodes - nodes_ || text_bytes > text_allowance_ - text_bytes_) throw Abandon{};
    nodes_ += nodes;
    text_bytes_ += text_bytes;
  }

  std::vector<Frame> stack_;
  std::unordered_map<YAML::anchor_t, Value> anchors_;
  std::optional<Json> root_;
  std::size_t nodes_ = 0;
  std::size_t text_bytes_ = 0;
  const std::size_t text_allowance_;
};

}  // namespace

Json yaml_to_json(std::string_view yaml) {
  std::string source(yaml);
  // Front matter written with CRLF ends in a carriage return, which is a line break
  // in YAML; the reader would keep it as part of the last scalar.
  if (!source.empty() && source.back() == '\r') source.back() = '\n';
  try {
    std::istringstream stream(source);
    YAML::Parser reader(stream);
    JsonBuilder builder(source.size());
    if (!reader.HandleNextDocument(builder)) return nullptr;  // no document at all
    // A second document (or trailing tokens the reader starts one for) makes the
    // builder give up.
    reader.HandleNextDocument(builder);
    return builder.take();
  } catch (const Abandon&) {
    return nullptr;
  } catch (const std::exception&) {
    // Syntax errors, unknown aliases, nesting past the reader's own guard.
    return nullptr;
  }
}

}  // namespace vantorel_core::parser::detail

namespace vantorel_core::parser::detail {

namespace {

using Json = nlohmann::ordered_json;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_of(std::string_view text, bool (*predicate)(char)) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!predicate(c)) return false;
  }
  return true;
}

bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }
bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool is_core_float(std::string_view text) {
  std::size_t pos = 0;
  const auto digits = [&] {
    const std::size_t start = pos;
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    return pos - start;
  };
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    if (digits() == 0) return false;
  } else {
    if (digits() == 0) return false;
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      digits();
    }
  }
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
    if (digits() == 0) return false;
  }
  return pos == text.size();
}

std::optional<Json> read_unsigned(std::string_view digits, int base, bool negative) {
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  if (!negative) {
    if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return Json(static_cast<std::int64_t>(magnitude));
    }
    return Json(magnitude);
  }
  if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
    return Json(static_cast<std::int64_t>(0 - magnitude));
  }
  return std::nullopt;
}

// Out-of-range values (1e999) have no JSON number either and come out as null.
Json read_double(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
    return nullptr;
  }
  return value;
}

// A plain scalar typed by the YAML 1.2 core schema (nulls are typed by the reader).
Json core_scalar(const std::string& text) {
  const std::string_view t = text;
  if (t == "true" || t == "True" || t == "TRUE") return true;
  if (t == "false" || t == "False" || t == "FALSE") return false;
  if (t.starts_with("0o") && all_of(t.substr(2), is_octal_digit)) {
    if (auto value = read_unsigned(t.substr(2), 8, false)) return *value;
    return to_valid_utf8(text);
  }
  if (t.starts_with("0x") && all_of(t.substr(2), is_hex_digit)) {
    if (auto value = read_unsigned(t.substr(2), 16, false)) return *value;
    return to_valid_utf8(text);
  }
  const bool signed_ = !t.empty() && (t.front() == '-' || t.front() == '+');
  if (all_of(signed_ ? t.substr(1) : t, is_digit)) {
    if (auto value = read_unsigned(signed_ ? t.substr(1) : t, 10, t.front() == '-')) return *value;
    return read_double(t);  // an integer too large for 64 bits
  }
  if (is_core_float(t)) return read_double(t);
  const std::string_view unsigned_ = signed_ ? t.substr(1) : t;
  if (unsigned_ == ".inf" || unsigned_ == ".Inf" || unsigned_ == ".INF" || t == ".nan" ||
      t == ".NaN" || t == ".NAN") {
    return nullptr;  // JSON has no infinities or NaN
  }
  return to_valid_utf8(text);
}

// "?" marks a plain scalar without a tag; "!" a quoted one.
bool is_plain_tag(const std::string& tag) {
  return tag == "?" || tag == "tag:yaml.org,2002:int" || tag == "tag:yaml.org,2002:float" ||
         tag == "tag:yaml.org,2002:bool" || tag == "tag:yaml.org,2002:null";
}

}  // namespace

Json yaml_scalar(const std::string& tag, const std::string& text) {
  // A quoted scalar, or one tagged as a string or with a tag of its own, stays text.
  return is_plain_tag(tag) ? core_scalar(text) : Json(to_valid_utf8(text));
}

}  // namespace vantorel_core::parser::detail

namespace vantorel_core::parser {

namespace unicode = vantorel_storage::unicode;

namespace detail {

bool is_tag_char(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') ||
           cp == '-' || cp == '.' || cp == '/' || cp == '_';
  }
  return cp != unicode::kReplacement && unicode::is_alphanumeric(cp);
}

}  // namespace detail

std::string normalize_tag(std::string_view raw) {
  std::string_view tag = unicode::trim(raw);
  while (!tag.empty() && tag.front() == '#') tag.remove_prefix(1);
  if (tag.empty()) return {};
  for (std::size_t pos = 0; pos < tag.size();) {
    if (!detail::is_tag_char(unicode::decode_at(tag, pos))) return {};
  }
  return std::string(tag);
}

namespace {

template <class Json>
std::vector<std::string> read_string_list_of(const Json* value) {
  std::vector<std::string> list;
  if (value == nullptr) return list;
  std::unordered_set<std::string> seen;  // lower-cased forms
  const auto add = [&](const std::string& text) {
    const std::string_view trimmed = unicode::trim(text);
    if (trimmed.empty()) return;
    if (seen.insert(unicode::to_lower(trimmed)).second) list.emplace_back(trimmed);
  };
  if (value->is_string()) {
    add(value->template get_ref<const std::string&>());
  } else if (value->is_array()) {
    for (const auto& element : *value) {
      if (element.is_string()) add(element.template get_ref<const std::string&>());
    }
  }
  return list;
}

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

}  // namespace

std::vector<std::string> read_string_list(const nlohmann::ordered_json* value) {
  return read_string_list_of(value);
}

std::vector<std::string> read_string_list(const nlohmann::json* value) {
  return read_string_list_of(value);
}

TextRef classify_text_ref(std::string_view text) {
  const std::string_view t = unicode::trim(text);
  if (t.starts_with("//")) return {TextRef::Kind::Url, std::string(t)};
  const std::size_t colon = t.find(':');
  if (colon != std::string_view::npos && colon > 0) {
    bool scheme = true;
    for (char c : t.substr(0, colon)) scheme = scheme && is_scheme_char(c);
    if (scheme) return {TextRef::Kind::Url, std::string(t)};
  }
  if (t.starts_with('/')) return {TextRef::Kind::VaultPath, std::string(t.substr(1))};
  return {TextRef::Kind::Relative, std::string(t)};
}

}  // namespace vantorel_core::parser

namespace vantorel_core::parser {

namespace {

using vantorel_storage::calendar::days_from_civil;
using vantorel_storage::calendar::days_in_month;
using vantorel_storage::calendar::read_digits;

// Seconds whose milliseconds still fit a signed 64-bit value: the index stores
// milliseconds, and an overflowing product would be a wrong date, not an error.
constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / 1000;
constexpr std::int64_t kMinSeconds = std::numeric_limits<std::int64_t>::min() / 1000;

std::optional<std::int64_t> within_millisecond_range(std::int64_t seconds) {
  if (seconds > kMaxSeconds || seconds < kMinSeconds) return std::nullopt;
  return seconds;
}

bool read_char(std::string_view text, std::size_t& pos, char expected) {
  if (pos >= text.size() || text[pos] != expected) return false;
  ++pos;
  return true;
}

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
};

// "YYYY-MM-DD" at text[pos]; month and day may have one digit, as strptime allows.
std::optional<Date> read_date(std::string_view text, std::size_t& pos, std::size_t min_field_digits) {
  const auto year = read_digits(text, pos, 4, 4);
  if (!year || !read_char(text, pos, '-')) return std::nullopt;
  const auto month = read_digits(text, pos, min_field_digits, 2);
  if (!month || !read_char(text, pos, '-')) return std::nullopt;
  const auto day = read_digits(text, pos, min_field_digits, 2);
  if (!day || *month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) {
    return std::nullopt;
  }
  return Date{*year, *month, *day};
}

// RFC 3339 date-time with a mandatory offset; fractions of a second are dropped.
std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
  std::size_t pos = 0;
  const auto date = read_date(text, pos, 2);
  if (!date || pos >= text.size() || (text[pos] != 'T' && text[pos] != 't')) return std::nullopt;
  ++pos;
  const auto hour = read_digits(text, pos, 2, 2);
  if (!hour || !read_char(text, pos, ':')) return std::nullopt;
  const auto minute = read_digits(text, pos, 2, 2);
  if (!minute || !read_char(text, pos, ':')) return std::nullopt;
  auto second = read_digits(text, pos, 2, 2);
  if (!second || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  if (*second == 60) second = 59;  // a leap second counts as the second before it
  if (read_char(text, pos, '.')) {
    const std::size_t fraction_start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == fraction_start) return std::nullopt;
  }
  if (pos >= text.size()) return std::nullopt;
  int offset_seconds = 0;
  if (text[pos] == 'Z' || text[pos] == 'z') {
    ++pos;
  } else if (text[pos] == '+' || text[pos] == '-') {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    const auto offset_hour = read_digits(text, pos, 2, 2);
    if (!offset_hour || !read_char(text, pos, ':')) return std::nullopt;
    const auto offset_minute = read_digits(text, pos, 2, 2);
    if (!offset_minute || *offset_hour > 23 || *offset_minute > 59) return std::nullopt;
    offset_seconds = sign * (*offset_hour * 3600 + *offset_minute * 60);
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  const std::int64_t local = days_from_civil(date->year, date->month, date->day) * 86400 +
                             *hour * 3600 + *minute * 60 + *second;
  return local - offset_seconds;
}

std::optional<std::int64_t> parse_calendar_date(std::string_view text) {
  std::size_t pos = 0;
  const auto date = read_date(text, pos, 1);
  if (!date || pos != text.size()) return std::nullopt;
  return days_from_civil(date->year, date->month, date->day) * 86400;
}

template <class Json>
std::optional<std::int64_t> read_timestamp_of(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_string()) {
    const std::string& text = value->template get_ref<const std::string&>();
    auto seconds = parse_rfc3339(text);
    if (!seconds) seconds = parse_calendar_date(text);
    if (!seconds) return std::nullopt;
    return within_millisecond_range(*seconds);
  }
  if (value->is_number_unsigned()) {
    const auto seconds = value->template get<std::uint64_t>();
    if (seconds > static_cast<std::uint64_t>(kMaxSeconds)) return std::nullopt;
    return static_cast<std::int64_t>(seconds);
  }
  if (value->is_number_integer()) {
    return within_millisecond_range(value->template get<std::int64_t>());
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> read_timestamp(const nlohmann::ordered_json* value) {
  return read_timestamp_of(value);
}

std::optional<std::int64_t> read_timestamp(const nlohmann::json* value) {
  return read_timestamp_of(value);
}

}  // namespace vantorel_core::parser
