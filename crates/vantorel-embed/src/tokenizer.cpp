// The tokenizer built from a tokenizer.json definition; runs its stages over each text
#include "vantorel_embed/tokenizer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <tbb/parallel_for.h>

#include "added_vocabulary.hpp"
#include "bpe_model.hpp"
#include "definition_reader.hpp"
#include "normalizer.hpp"
#include "post_processor.hpp"
#include "pre_tokenizer.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_embed {

namespace {

using detail::Span;
using nlohmann::json;
using vantorel_storage::unexpected;
namespace unicode = vantorel_storage::unicode;

// Malformed input bytes become U+FFFD, one per byte, so the stages below only ever see
// valid UTF-8.
std::string repaired_utf8(std::string_view text) {
  std::string out;
  // U+FFFD takes three bytes, so each repaired byte adds two; the extra room covers four of them
  // before the string has to grow.
  out.reserve(text.size() + 8);
  // The loop has no increment of its own because decode_at moves pos past what it read.
  for (std::size_t pos = 0; pos < text.size();) unicode::append_utf8(out, unicode::decode_at(text, pos));
  return out;
}

// A member of the wrong type gives the fallback, where json::value would throw.
bool flag(const json& object, const char* name, bool fallback) {
  const auto it = object.find(name);
  return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Absent, null and empty all count as unset; a value of another type, such as a number, counts as
// set and makes model_from refuse the definition.
bool is_unset(const json& object, const char* name) {
  const auto it = object.find(name);
  return it == object.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty());
}

// Vocabulary and merges come from text, not from the JSON tree, and are moved out of it, so a
// DefinitionText can build only one model. Options that would change the ids but are not supported
// end in an error, so a definition never loads with a different meaning.
TokenizerResult<detail::BpeModel> model_from(const json& model, detail::DefinitionText& text) {
  if (!model.is_object()) return unexpected(std::string("model must be an object"));
  const std::string type = model.value("type", std::string("(none)"));
  if (type != "BPE") return unexpected("unsupported model type: " + type);
  if (!text.has_vocab) return unexpected(std::string("model.vocab is missing"));
  if (!text.has_merges) return unexpected(std::string("model.merges is missing"));
  // Null, 0 and 0.0 all mean no dropout and pass; 0.1 or a string is refused.
  if (const auto dropout = model.find("dropout");
      dropout != model.end() && !dropout->is_null() && !(dropout->is_number() && dropout->get<double>() == 0.0)) {
    return unexpected(std::string("unsupported BPE option: dropout"));
  }
  for (const char* option : {"continuing_subword_prefix", "end_of_word_suffix"}) {
    if (!is_unset(model, option)) return unexpected(std::string("unsupported BPE option: ") + option);
  }
  detail::BpeConfig config;
  config.vocab = std::move(text.vocab);
  config.merges = std::move(text.merges);
  // A null or absent unk_token leaves the config member at its default.
  if (const auto unk = model.find("unk_token"); unk != model.end() && unk->is_string()) {
    config.unk_token = unk->get<std::string>();
  }
  config.byte_fallback = flag(model, "byte_fallback", false);
  config.fuse_unk = flag(model, "fuse_unk", false);
  config.ignore_merges = flag(model, "ignore_merges", false);
  return detail::BpeModel::build(std::move(config));
}

// Anything but an array, including the null passed for a missing member, gives no tokens. An item
// without content or id makes at() throw, which Tokenizer::from_json turns into an error text.
std::vector<detail::AddedToken> added_tokens_from(const json& list) {
  std::vector<detail::AddedToken> tokens;
  if (!list.is_array()) return tokens;
  for (const auto& item : list) {
    detail::AddedToken token;
    token.content = item.at("content").get<std::string>();
    token.id = item.at("id").get<std::uint32_t>();
    token.special = flag(item, "special", false);
    token.single_word = flag(item, "single_word", false);
    token.lstrip = flag(item, "lstrip", false);
    token.rstrip = flag(item, "rstrip", false);
    // The default depends on special, so special must be read first: an item with only content and
    // id gets normalized true, one that also sets special to true gets false.
    token.normalized = flag(item, "normalized", !token.special);
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// Null means no truncation. Otherwise max_length is required, while the other members have
// defaults; an unknown direction or strategy is an error, not a silent default.
TokenizerResult<std::optional<Truncation>> truncation_from(const json& value) {
  if (value.is_null()) return std::optional<Truncation>();
  Truncation truncation;
  truncation.max_length = value.at("max_length").get<std::size_t>();
  truncation.stride = value.value("stride", std::size_t{0});
  const std::string direction = value.value("direction", std::string("Right"));
  if (direction == "Left") {
    truncation.direction = TruncationDirection::Left;
  } else if (direction != "Right") {
    return unexpected("unsupported truncation direction: " + direction);
  }
  const std::string strategy = value.value("strategy", std::string("LongestFirst"));
  if (strategy == "OnlyFirst") {
    truncation.strategy = TruncationStrategy::OnlyFirst;
  } else if (strategy == "OnlySecond") {
    truncation.strategy = TruncationStrategy::OnlySecond;
  } else if (strategy != "LongestFirst") {
    return unexpected("unsupported truncation strategy: " + strategy);
  }
  return std::optional<Truncation>(truncation);
}

TokenizerResult<std::optional<Padding>> padding_from(const json& value) {
  if (value.is_null()) return std::optional<Padding>();
  Padding padding;
  // Kept as JSON because the strategy has two shapes, the string "BatchLongest" or an object such
  // as {"Fixed": 128}. For the string, fixed_length stays empty and padded_length uses the longest
  // encoding.
  const json strategy = value.value("strategy", json("BatchLongest"));
  if (strategy.is_object() && strategy.contains("Fixed")) {
    padding.fixed_length = strategy.at("Fixed").get<std::size_t>();
  } else if (strategy != json("BatchLongest")) {
    return unexpected("unsupported padding strategy: " + strategy.dump());
  }
  const std::string direction = value.value("direction", std::string("Right"));
  if (direction == "Left") {
    padding.direction = PaddingDirection::Left;
  } else if (direction != "Right") {
    return unexpected("unsupported padding direction: " + direction);
  }
  // Null has to be ruled out here, since get would throw on it.
  if (const auto multiple = value.find("pad_to_multiple_of"); multiple != value.end() && !multiple->is_null()) {
    padding.pad_to_multiple_of = multiple->get<std::size_t>();
  }
  padding.pad_id = value.value("pad_id", std::uint32_t{0});
  return std::optional<Padding>(padding);
}

// Grows ids and attention_mask together so they stay equally long, and never shortens. Three ids
// padded on the right to 5 get two pad ids and the mask 1, 1, 1, 0, 0.
void pad_to(Encoding& encoding, std::size_t length, const Padding& padding) {
  if (encoding.ids.size() >= length) return;
  const std::size_t missing = length - encoding.ids.size();
  if (padding.direction == PaddingDirection::Right) {
    encoding.ids.insert(encoding.ids.end(), missing, padding.pad_id);
    encoding.attention_mask.insert(encoding.attention_mask.end(), missing, 0);
  } else {
    encoding.ids.insert(encoding.ids.begin(), missing, padding.pad_id);
    encoding.attention_mask.insert(encoding.attention_mask.begin(), missing, 0);
  }
}

// A fixed length replaces longest even when it is smaller; pad_to then leaves longer encodings
// alone. The result is rounded up to the multiple: 10 with a multiple of 8 has remainder 2, so 6
// is added to give 16. A multiple of 0 is ignored, as the remainder would be undefined.
std::size_t padded_length(std::size_t longest, const Padding& padding) {
  std::size_t length = padding.fixed_length.value_or(longest);
  if (padding.pad_to_multiple_of && *padding.pad_to_multiple_of > 0 && length % *padding.pad_to_multiple_of != 0) {
    length += *padding.pad_to_multiple_of - length % *padding.pad_to_multiple_of;
  }
  return length;
}

}  // namespace

// A null normalizer, pre_tokenizer or post_processor means that its stage is skipped. model and
// added are optional only because they are built after the Impl; from_json fills both before a
// Tokenizer exists, so the methods use them unchecked. The encode methods are const and keep their
// working data local, which lets encode_batch run them on several threads at once.
struct Tokenizer::Impl {
  std::unique_ptr<detail::Normalizer> normalizer;
  std::unique_ptr<detail::PreTokenizer> pre_tokenizer;
  std::unique_ptr<detail::PostProcessor> post_processor;
  std::optional<detail::BpeModel> model;
  std::optional<detail::AddedVocabulary> added;
  std::optional<Truncation> truncation;
  std::optional<Padding> padding;

  // Plain text between added tokens: normalise, cut normalised added tokens out, split,
  // then run the model on each piece.
  TokenizerResult<void> encode_plain(std::string_view text, std::vector<std::uint32_t>& ids) const {
    std::string normalized(text);
    if (normalizer) {
      auto result = normalizer->normalize(std::move(normalized));
      if (!result) return unexpected(std::move(result).error());
      normalized = std::move(*result);
    }
    std::vector<detail::Section> sections;
    if (added->has_normalized_tokens()) {
      sections = added->split_normalized(normalized);
    } else if (!normalized.empty()) {
      sections.push_back({{0, normalized.size()}, std::nullopt});
    }
    std::vector<Span> pieces;
    for (const auto& section : sections) {
      // This section is an added token whose id is already known; it must not reach the
      // pre-tokenizer or the model.
      if (section.id) {
        ids.push_back(*section.id);
        continue;
      }
      // split appends, so pieces left from the previous section would be encoded a second time.
      pieces.clear();
      if (pre_tokenizer) {
        if (auto done = pre_tokenizer->split(normalized, section.span, pieces); !done) return done;
      } else {
        // Without a pre-tokenizer the whole section goes to the model as one piece.
        pieces.push_back(section.span);
      }
      for (const auto& [start, stop] : pieces) {
        if (auto done = model->encode(std::string_view(normalized).substr(start, stop - start), ids); !done) {
          return done;
        }
      }
    }
    return {};
  }

  // Stops short of padding, because encode_batch can choose the length only once all its texts are
  // encoded.
  TokenizerResult<Encoding> encode(std::string_view input, bool add_special_tokens) const {
    // Declared outside the if because input points into it for the rest of the function.
    std::string repaired;
    if (!unicode::is_valid_utf8(input)) {
      repaired = repaired_utf8(input);
      input = repaired;
    }
    std::vector<std::uint32_t> ids;
    // Added tokens matched in the raw text are taken out before normalisation, so the normalizer
    // never changes them. Section spans are offsets into input after any repair.
    for (const auto& section : added->split_raw(input)) {
      if (section.id) {
        ids.push_back(*section.id);
      } else if (auto done = encode_plain(input.substr(section.span.first, section.span.second - section.span.first), ids);
                 !done) {
        return unexpected(std::move(done).error());
      }
    }

    const bool with_specials = add_special_tokens && post_processor;
    if (truncation) {
      // Room for the special tokens is set aside before cutting: with max_length 512 and two added
      // tokens, 510 ids of text remain. The comparison keeps the unsigned subtraction from
      // wrapping round when max_length is the smaller.
      const std::size_t reserved = with_specials ? post_processor->added_tokens() : 0;
      const std::size_t limit = truncation->max_length > reserved ? truncation->max_length - reserved : 0;
      if (ids.size() > limit) {
        // The direction names the side that loses ids: cutting 1 2 3 4 5 to three keeps 1 2 3 for
        // Right and 3 4 5 for Left.
        if (truncation->direction == TruncationDirection::Right) {
          ids.resize(limit);
        } else {
          ids.erase(ids.begin(), ids.end() - static_cast<std::ptrdiff_t>(limit));
        }
      }
    }
    // Runs after truncation so that the special tokens themselves are not cut off.
    if (with_specials) ids = post_processor->process(std::move(ids));

    Encoding encoding;
    // The size has to be read before ids is moved away on the next line.
    encoding.attention_mask.assign(ids.size(), 1);
    encoding.ids = std::move(ids);
    return encoding;
  }
};

Tokenizer::Tokenizer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Moves and the destructor are defaulted here, where Impl is complete. A moved-from Tokenizer has
// a null impl_ and may only be assigned to or destroyed.
Tokenizer::Tokenizer(Tokenizer&&) noexcept = default;
Tokenizer& Tokenizer::operator=(Tokenizer&&) noexcept = default;
Tokenizer::~Tokenizer() = default;

TokenizerResult<Tokenizer> Tokenizer::from_file(const std::filesystem::path& path) {
  // Opening at the end lets tellg give the size; binary mode keeps that equal to the number of
  // bytes read.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return unexpected(std::string(std::strerror(errno)));
  const std::streamoff size = file.tellg();
  if (size < 0) return unexpected(std::string("cannot determine the file size"));
  std::string text(static_cast<std::size_t>(size), '\0');
  file.seekg(0);
  if (!file.read(text.data(), size)) return unexpected(std::string(std::strerror(errno)));
  return from_json(text);
}

// Fills an Impl stage by stage and returns at the first error, so the caller gets either a
// complete Tokenizer or a message.
TokenizerResult<Tokenizer> Tokenizer::from_json(std::string_view json_text) {
  auto text = detail::read_definition(json_text);
  if (!text) return unexpected(std::move(text).error());
  // tree refers into text, which must therefore outlive every use below.
  const json& tree = text->tree;
  auto impl = std::make_unique<Impl>();
  try {
    auto normalizer = detail::Normalizer::from_json(tree.value("normalizer", json()));
    if (!normalizer) return unexpected(std::move(normalizer).error());
    impl->normalizer = std::move(*normalizer);

    auto pre_tokenizer = detail::PreTokenizer::from_json(tree.value("pre_tokenizer", json()));
    if (!pre_tokenizer) return unexpected(std::move(pre_tokenizer).error());
    impl->pre_tokenizer = std::move(*pre_tokenizer);

    auto post_processor = detail::PostProcessor::from_json(tree.value("post_processor", json()));
    if (!post_processor) return unexpected(std::move(post_processor).error());
    impl->post_processor = std::move(*post_processor);

    auto truncation = truncation_from(tree.value("truncation", json()));
    if (!truncation) return unexpected(std::move(truncation).error());
    impl->truncation = *truncation;

    auto padding = padding_from(tree.value("padding", json()));
    if (!padding) return unexpected(std::move(padding).error());
    impl->padding = *padding;

    // The normalizer has to be stored in impl before this call; built earlier, the vocabulary
    // would be given a null pointer.
    auto added = detail::AddedVocabulary::build(added_tokens_from(tree.value("added_tokens", json())),
                                                impl->normalizer.get());
    if (!added) return unexpected(std::move(added).error());
    impl->added.emplace(std::move(*added));

    const auto model = tree.find("model");
    if (model == tree.end()) return unexpected(std::string("model is missing"));
    // Takes text as well as the JSON because it moves the vocabulary and merges out; tree itself
    // stays intact.
    auto bpe = model_from(*model, *text);
    if (!bpe) return unexpected(std::move(bpe).error());
    impl->model.emplace(std::move(*bpe));
  } catch (const json::exception& ex) {
    // A member of the wrong JSON type somewhere in the definition.
    return unexpected(std::string(ex.what()));
  }
  return Tokenizer(std::move(impl));
}

// nullopt turns truncation off. Nothing is locked, so this must not run while another thread is
// encoding with the same Tokenizer.
void Tokenizer::set_truncation(std::optional<Truncation> truncation) { impl_->truncation = truncation; }
const std::optional<Truncation>& Tokenizer::truncation() const { return impl_->truncation; }
const std::optional<Padding>& Tokenizer::padding() const { return impl_->padding; }

TokenizerResult<Encoding> Tokenizer::encode(std::string_view text, bool add_special_tokens) const {
  auto encoding = impl_->encode(text, add_special_tokens);
  if (encoding && impl_->padding) {
    // The text counts as a batch of one, so without a fixed length only pad_to_multiple_of can add
    // anything.
    pad_to(*encoding, padded_length(encoding->ids.size(), *impl_->padding), *impl_->padding);
  }
  return encoding;
}

TokenizerResult<std::vector<Encoding>> Tokenizer::encode_batch(const std::vector<std::string>& texts,
                                                               bool add_special_tokens) const {
  // One slot per text lets the parallel loop write without a lock, and results keep the order of
  // texts whichever thread finishes first.
  std::vector<std::optional<Encoding>> encoded(texts.size());
  std::vector<std::optional<std::string>> errors(texts.size());
  tbb::parallel_for(std::size_t{0}, texts.size(), [&](std::size_t i) {
    auto result = impl_->encode(texts[i], add_special_tokens);
    if (result) {
      encoded[i] = std::move(*result);
    } else {
      errors[i] = std::move(result).error();
    }
  });
  std::vector<Encoding> out;
  out.reserve(texts.size());
  std::size_t longest = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Errors are looked at in input order, so when several texts fail the one with the lowest
    // index is reported on every run. One failure discards the whole batch.
    if (errors[i]) return unexpected(std::move(*errors[i]));
    longest = std::max(longest, encoded[i]->ids.size());
    out.push_back(std::move(*encoded[i]));
  }
  if (impl_->padding) {
    // One length serves the whole batch: sizes 3 and 7 with a multiple of 4 both become 8.
    const std::size_t length = padded_length(longest, *impl_->padding);
    for (auto& encoding : out) pad_to(encoding, length, *impl_->padding);
  }
  return out;
}

std::optional<std::uint32_t> Tokenizer::token_to_id(std::string_view token) const {
  // Added tokens come first, so their id wins when the model's vocabulary holds the same text.
  if (const auto id = impl_->added->id_of(token)) return id;
  return impl_->model->token_to_id(token);
}

}  // namespace vantorel_embed
