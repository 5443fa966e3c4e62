// Note parser step: YAML front matter to JSON, with caps on alias expansion and nesting
#include <yaml-cpp/anchor.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "parser_internal.hpp"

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
