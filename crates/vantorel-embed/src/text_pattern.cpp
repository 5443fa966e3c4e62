// Literal or Oniguruma patterns used by the tokenizer's normalizer and pre-tokenizer
#include "text_pattern.hpp"

#include <algorithm>
#include <mutex>

#include <oniguruma.h>

namespace vantorel_embed::detail {

namespace {

// Oniguruma's encoding tables are set up once per process. Compiled expressions may be
// searched from several threads at once (each search has its own region), but the
// library asks that no two threads create or free expressions at the same time.
std::mutex& onig_lifecycle_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Threads that arrive during the first call wait in call_once until the set-up is done, so the
// library is ready whenever this returns.
void ensure_onig_initialized() {
  static std::once_flag once;
  std::call_once(once, [] {
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
    onig_initialize(encodings, 1);
  });
}

// Compile errors may have details in info that belong in the message; search errors have none, so
// find_all passes nullptr.
std::string onig_message(int code, OnigErrorInfo* info) {
  OnigUChar buffer[ONIG_MAX_ERROR_MESSAGE_LEN];
  const int length = info ? onig_error_code_to_str(buffer, code, info) : onig_error_code_to_str(buffer, code);
  return std::string(reinterpret_cast<const char*>(buffer), length > 0 ? static_cast<std::size_t>(length) : 0);
}

struct RegionDeleter {
  // The second argument asks for the region itself to be freed as well as its arrays.
  void operator()(OnigRegion* region) const { onig_region_free(region, 1); }
};

// Takes the length from the lead byte, for example 3 for 0xE2. A byte that cannot lead a character
// counts as 1, so a caller still moves on, and the result stops at the end of text. pos must be
// below text.size().
std::size_t utf8_length_at(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  return std::min(length, text.size() - pos);
}

}  // namespace

struct TextPattern::Regex {
  OnigRegex handle = nullptr;
  ~Regex() {
    if (!handle) return;
    // std::mutex is not recursive, so a Regex with a live handle must not be destroyed by a thread
    // that already holds this lock.
    std::lock_guard lock(onig_lifecycle_mutex());
    onig_free(handle);
  }
};

// These are defaulted here because unique_ptr needs the complete Regex to destroy it, and the
// header only declares that type.
TextPattern::TextPattern() = default;
TextPattern::TextPattern(TextPattern&&) noexcept = default;
TextPattern& TextPattern::operator=(TextPattern&&) noexcept = default;
TextPattern::~TextPattern() = default;

vantorel_storage::Expected<TextPattern, std::string> TextPattern::from_json(const nlohmann::json& pattern) {
  // Exactly one member is accepted, so an object with both "String" and "Regex" is refused; so is
  // a member whose value is not a string.
  if (pattern.is_object() && pattern.size() == 1) {
    if (auto it = pattern.find("String"); it != pattern.end() && it->is_string()) {
      return literal(it->get<std::string>());
    }
    if (auto it = pattern.find("Regex"); it != pattern.end() && it->is_string()) {
      return regex(it->get_ref<const std::string&>());
    }
  }
  return vantorel_storage::unexpected(std::string("unsupported pattern: ") + pattern.dump());
}

vantorel_storage::Expected<TextPattern, std::string> TextPattern::literal(std::string text) {
  TextPattern result;
  // regex_ stays null, which is how find_all recognises a literal.
  result.literal_ = std::move(text);
  return result;
}

vantorel_storage::Expected<TextPattern, std::string> TextPattern::regex(std::string_view source) {
  ensure_onig_initialized();
  auto compiled = std::make_unique<Regex>();
  OnigErrorInfo info{};
  const auto* begin = reinterpret_cast<const OnigUChar*>(source.data());
  std::unique_lock lock(onig_lifecycle_mutex());
  const int rc = onig_new(&compiled->handle, begin, begin + source.size(), ONIG_OPTION_NONE, ONIG_ENCODING_UTF8,
                          ONIG_SYNTAX_DEFAULT, &info);
  lock.unlock();
  if (rc != ONIG_NORMAL) {
    // A null handle makes ~Regex skip onig_free after a failed compile.
    compiled->handle = nullptr;
    // The replace handler matters because dump would otherwise throw on a source that is not valid
    // UTF-8.
    return vantorel_storage::unexpected("invalid regex " +
                                        nlohmann::json(std::string(source))
                                            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                                        ": " +
                                        onig_message(rc, &info));
  }
  TextPattern result;
  result.regex_ = std::move(compiled);
  return result;
}

vantorel_storage::Expected<std::vector<Span>, std::string> TextPattern::find_all(std::string_view text) const {
  std::vector<Span> matches;
  if (!regex_) {
    // An empty literal would be found at the same position for ever, as the loop below moves on by
    // its length.
    if (literal_.empty()) return matches;
    for (std::size_t pos = text.find(literal_); pos != std::string_view::npos;
         pos = text.find(literal_, pos + literal_.size())) {
      matches.emplace_back(pos, pos + literal_.size());
    }
    return matches;
  }

  std::unique_ptr<OnigRegion, RegionDeleter> region(onig_region_new());
  const auto* str = reinterpret_cast<const OnigUChar*>(text.data());
  const auto* end = str + text.size();
  std::size_t from = 0;
  bool have_last = false;
  std::size_t last_end = 0;
  // from may equal the size, so that a pattern such as $ can still match at the very end.
  while (from <= text.size()) {
    onig_region_clear(region.get());
    // The search starts at from but is given the whole text, so lookbehind and anchors see what
    // comes before.
    const int rc = onig_search(regex_->handle, str, end, str + from, end, region.get(), ONIG_OPTION_NONE);
    // ONIG_MISMATCH is negative too, so it has to be tested before the general error check.
    if (rc == ONIG_MISMATCH) break;
    if (rc < 0) return vantorel_storage::unexpected("regex search failed: " + onig_message(rc, nullptr));
    const auto start = static_cast<std::size_t>(region->beg[0]);
    const auto stop = static_cast<std::size_t>(region->end[0]);
    // For a* on "ba", {0, 0} is stored, found again and skipped, then {1, 2} is stored; the empty
    // match at 2 touches it and ends the loop.
    if (start == stop && have_last && last_end == stop) {
      // An empty match touching the previous match: step one character and look again.
      if (from >= text.size()) break;
      // Stepping by a whole character keeps the next search from starting inside a UTF-8 sequence.
      from += utf8_length_at(text, from);
      continue;
    }
    matches.emplace_back(start, stop);
    have_last = true;
    last_end = stop;
    from = stop;
  }
  return matches;
}

}  // namespace vantorel_embed::detail
