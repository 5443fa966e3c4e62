#include <yaml-cpp/anchor.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "parser_internal.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::parser::detail {

namespace {

namespace unicode = vantorel_storage::unicode;
using Json = nlohmann::ordered_json;

// Aliases let a few lines of YAML stand for an exponentially large value, and deep
// nesting makes the reader recurse: past these caps the front matter counts as absent.
constexpr std::size_t kMaxDepth = 64;
constexpr std::size_t kMaxNodes = 100'000;
// Expanded text may exceed the source only by what ordinary alias reuse needs.
constexpr std::size_t kTextAllowanceFactor = 4;
constexpr std::size_t kTextAllowanceExtra = 64 * 1024;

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

bool is_plain_tag(const std::string& tag) {
  return tag == "?" || tag == "tag:yaml.org,2002:int" || tag == "tag:yaml.org,2002:float" ||
         tag == "tag:yaml.org,2002:bool" || tag == "tag:yaml.org,2002:null";
}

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
    // A quoted scalar ("!" tag) or one tagged as a string stays text.
    value.json = is_plain_tag(tag) ? core_scalar(text) : Json(to_valid_utf8(text));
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
