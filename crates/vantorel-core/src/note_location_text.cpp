// The user's wording of the path guard's refusals.
#include <fmt/format.h>

#include "vantorel_core/note_files.hpp"
#include "vantorel_core/note_location.hpp"

namespace vantorel_core::note_location {

// The path appears only in the Ambiguous text and failure.code only in the Unresolvable one; the
// other refusals are fixed sentences.
std::string refusal_text(const Failure& failure, std::string_view path) {
  switch (failure.refusal) {
    case Refusal::Empty:
      return "path must not be empty";
    case Refusal::Nul:
      return "path must not contain NUL characters";
    case Refusal::Control:
      return "path must not contain control characters";
    case Refusal::DotDot:
      return "path must be a relative path without '..'";
    case Refusal::Hidden:
      return "path must not name a hidden file or folder (a component starting with '.')";
    case Refusal::Ambiguous:
      return fmt::format("ambiguous path: {} — several files have this name in different Unicode spellings", path);
    case Refusal::Unresolvable:
      // The code comes from real_location, for example too_many_symbolic_link_levels once a 41st
      // link would be followed.
      return "path cannot be resolved: " + note_files::os_error_text(failure.code);
    // Leaves the switch for the final return, which also gives a value matching no case a text.
    case Refusal::Outside:
      break;
  }
  return "path leads outside the vault";
}

}  // namespace vantorel_core::note_location
