// Numbered free names, and placing an entry at the first one that is free.
#include "vantorel_core/free_name.hpp"

namespace vantorel_core::free_name {

// A dot counts as the start of an extension only after the last slash: with 2, "a/note.md" becomes
// "a/note 2.md", but "a.b/note" becomes "a.b/note 2".
std::string numbered(std::string_view rel, int n) {
  const std::size_t segment = rel.rfind('/');
  const std::size_t dot = rel.rfind('.');
  const bool has_extension = dot != std::string_view::npos && (segment == std::string_view::npos || dot > segment);
  const std::string_view stem = has_extension ? rel.substr(0, dot) : rel;
  const std::string_view extension = has_extension ? rel.substr(dot) : std::string_view();
  return std::string(stem) + " " + std::to_string(n) + std::string(extension);
}

// The callback must itself fail with file_exists on a taken name; that answer alone leads to the
// next number, and other errors end the search.
vantorel_storage::Expected<std::string, std::error_code> place_at_free_name(
    std::string_view rel, const std::function<std::error_code(const std::string&)>& place) {
  std::string candidate(rel);
  // The first round, one below kFirstNumber, tries the name unnumbered.
  for (int n = kFirstNumber - 1; n <= kLastNumber; ++n) {
    if (n >= kFirstNumber) candidate = numbered(rel, n);
    const std::error_code error = place(candidate);
    if (!error) return candidate;
    if (error != std::errc::file_exists) return vantorel_storage::unexpected(error);
  }
  return vantorel_storage::unexpected(std::make_error_code(std::errc::file_exists));
}

}  // namespace vantorel_core::free_name
