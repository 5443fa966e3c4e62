// Reading a tokenizer.json text, with the vocabulary and merges parsed straight into place
#include "definition_reader.hpp"

namespace vantorel_embed::detail {

namespace {

using json = nlohmann::json;
using vantorel_storage::Expected;
using vantorel_storage::unexpected;

// SAX events are forwarded to nlohmann's own tree builder, except inside model.vocab and
// model.merges, which this handler consumes itself.
class DefinitionHandler {
 public:
  // The tree builder keeps a reference to out.tree and out_ refers to the same struct, so the
  // DefinitionText must outlive this handler. The true lets the builder throw; read_definition
  // catches that.
  explicit DefinitionHandler(DefinitionText& out) : out_(out), tree_(out.tree, true) {}

  const std::string& error() const { return error_; }

  bool null() { return mode_ == Mode::Tree ? tree_.null() : fail_shape(); }
  bool boolean(bool value) { return mode_ == Mode::Tree ? tree_.boolean(value) : fail_shape(); }
  bool number_integer(json::number_integer_t value) {
    // The parser reports numbers with a minus sign here. "-0" arrives as 0 and is accepted as an
    // id, while -5 falls through to fail_shape.
    if (mode_ == Mode::Vocab && value >= 0) return add_vocab(static_cast<std::uint64_t>(value));
    return mode_ == Mode::Tree ? tree_.number_integer(value) : fail_shape();
  }
  bool number_unsigned(json::number_unsigned_t value) {
    if (mode_ == Mode::Vocab) return add_vocab(value);
    return mode_ == Mode::Tree ? tree_.number_unsigned(value) : fail_shape();
  }
  // An id written as 5.0, or too large for 64 bits, arrives as a float and is refused inside the
  // vocabulary.
  bool number_float(json::number_float_t value, const json::string_t& text) {
    return mode_ == Mode::Tree ? tree_.number_float(value, text) : fail_shape();
  }
  bool string(json::string_t& value) {
    switch (mode_) {
      case Mode::Tree:
        return tree_.string(value);
      case Mode::Merges:
        return add_merge_line(value);
      case Mode::MergePair:
        pair_parts_.push_back(std::move(value));
        // A third part fails at once; end_array catches a pair with fewer than two.
        return pair_parts_.size() <= 2 || fail("a merge must have two parts");
      default:
        return fail_shape();
    }
  }
  bool binary(json::binary_t& value) { return mode_ == Mode::Tree ? tree_.binary(value) : fail_shape(); }

  bool start_object(std::size_t size) {
    // The tree builder sees neither the key nor this object, so out.tree gets no "vocab" member.
    if (mode_ == Mode::Tree && pending_ == Pending::Vocab) {
      pending_ = Pending::None;
      mode_ = Mode::Vocab;
      out_.has_vocab = true;
      return true;
    }
    if (mode_ != Mode::Tree || pending_ != Pending::None) return fail_shape();
    // One slot per container open in the tree, so keys_.size() is the current depth. key() relies
    // on this to recognise the model object.
    keys_.emplace_back();
    return tree_.start_object(size);
  }
  bool key(json::string_t& value) {
    if (mode_ == Mode::Vocab) {
      vocab_key_ = std::move(value);
      return true;
    }
    if (mode_ != Mode::Tree) return fail_shape();
    // Depth 2 is the object under the root's "model" key.
    if (keys_.size() == 2 && keys_[0] == "model") {
      if (value == "vocab") {
        // The key is held back from the tree and only noted; the container that starts next
        // switches the mode.
        pending_ = Pending::Vocab;
        return true;
      }
      if (value == "merges") {
        pending_ = Pending::Merges;
        return true;
      }
    }
    // Copied, not moved, because the tree builder still needs the value on the next line.
    keys_.back() = value;
    return tree_.key(value);
  }
  bool end_object() {
    if (mode_ == Mode::Vocab) {
      // Nothing is popped, since start_object pushed no slot when it entered the vocabulary.
      mode_ = Mode::Tree;
      return true;
    }
    if (mode_ != Mode::Tree) return fail_shape();
    keys_.pop_back();
    return tree_.end_object();
  }
  bool start_array(std::size_t size) {
    if (mode_ == Mode::Tree && pending_ == Pending::Merges) {
      pending_ = Pending::None;
      mode_ = Mode::Merges;
      out_.has_merges = true;
      // A size of -1 means the length is unknown, as it is for JSON text, and must not reach
      // reserve.
      if (size != static_cast<std::size_t>(-1)) out_.merges.reserve(size);
      return true;
    }
    if (mode_ == Mode::Merges) {
      mode_ = Mode::MergePair;
      // end_array leaves two moved-from strings behind; without the clear they would count as
      // parts of the next pair.
      pair_parts_.clear();
      return true;
    }
    if (mode_ != Mode::Tree || pending_ != Pending::None) return fail_shape();
    // An array's slot keeps an empty key. An object inside a "model" array is therefore at depth 3
    // and its "vocab" stays an ordinary tree member.
    keys_.emplace_back();
    return tree_.start_array(size);
  }
  bool end_array() {
    if (mode_ == Mode::MergePair) {
      if (pair_parts_.size() != 2) return fail("a merge must have two parts");
      out_.merges.emplace_back(std::move(pair_parts_[0]), std::move(pair_parts_[1]));
      mode_ = Mode::Merges;
      return true;
    }
    if (mode_ == Mode::Merges) {
      mode_ = Mode::Tree;
      return true;
    }
    if (mode_ != Mode::Tree) return fail_shape();
    keys_.pop_back();
    return tree_.end_array();
  }
  bool parse_error(std::size_t position, const std::string& last_token, const json::exception& ex) {
    error_ = ex.what();
    (void)position;
    (void)last_token;
    return false;
  }

 private:
  // Tree is the resting state. Vocab returns to it at the closing brace, Merges at the closing
  // bracket, and MergePair returns to Merges after each inner array.
  enum class Mode { Tree, Vocab, Merges, MergePair };
  enum class Pending { None, Vocab, Merges };

  bool add_vocab(std::uint64_t id) {
    // The largest id accepted is 4294967294; 4294967295 is refused although it fits in 32 bits.
    if (id > 0xFFFFFFFEu) return fail("token id out of range in model.vocab");
    // A repeated token keeps its last id. Moving the key out is fine because key() sets it again
    // before the next value.
    out_.vocab.insert_or_assign(std::move(vocab_key_), static_cast<std::uint32_t>(id));
    return true;
  }

  // The older form of a merge: one string with the two parts separated by one space.
  bool add_merge_line(const std::string& line) {
    // Exactly one space is required: "a b" gives ("a", "b"), while "ab" and "a b c" both fail.
    const auto space = line.find(' ');
    if (space == std::string::npos || line.find(' ', space + 1) != std::string::npos) {
      return fail("bad merge entry: " + line);
    }
    out_.merges.emplace_back(line.substr(0, space), line.substr(space + 1));
    return true;
  }

  bool fail_shape() {
    switch (mode_) {
      case Mode::Vocab:
        return fail("model.vocab must map tokens to ids");
      case Mode::Merges:
      case Mode::MergePair:
        return fail("model.merges must hold pairs of tokens");
      case Mode::Tree:
        break;
    }
    return fail(pending_ == Pending::Vocab ? "model.vocab must be an object" : "model.merges must be an array");
  }

  // Keeps the first message and returns false, which stops the parser, so callbacks can return its
  // result directly.
  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  DefinitionText& out_;
  nlohmann::detail::json_sax_dom_parser<json> tree_;
  std::vector<std::string> keys_;  // the current key of each open container
  Mode mode_ = Mode::Tree;
  Pending pending_ = Pending::None;
  std::string vocab_key_;
  std::vector<std::string> pair_parts_;
  std::string error_;
};

}  // namespace

// Runs the parser once over the text, with the handler filling out as events arrive. A definition
// without vocabulary or merges is not an error here; has_vocab and has_merges tell the caller.
Expected<DefinitionText, std::string> read_definition(std::string_view json_text) {
  DefinitionText out;
  DefinitionHandler handler(out);
  bool ok = false;
  try {
    ok = json::sax_parse(json_text.begin(), json_text.end(), &handler);
  } catch (const json::exception& ex) {
    return unexpected(std::string(ex.what()));
  }
  if (!ok) return unexpected(handler.error().empty() ? std::string("invalid JSON") : handler.error());
  // A root array or scalar is valid JSON and parses without error, so it has to be refused
  // separately.
  if (!out.tree.is_object()) return unexpected(std::string("a tokenizer definition must be a JSON object"));
  return out;
}

}  // namespace vantorel_embed::detail
