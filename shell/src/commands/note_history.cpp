// note_history_list and note_history_get: the stored versions of a note and their texts.
#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "vantorel_core/history.hpp"
#include "vantorel_core/notes.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"

namespace vantorel_lib::commands {

namespace {

// The number as the page wrote it: its shortest round-trip digits, never in exponent
// form; a whole number without a fractional part (42, 10000000000000000000), any other
// in its shortest decimal form (42.5, 0.0001).
std::string entry_id_text(double entry_id) {
  if (!std::isfinite(entry_id)) return fmt::format("{}", entry_id);
  std::array<char, 64> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), entry_id, std::chars_format::scientific);
  std::string_view text(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
  std::string out;
  if (text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits;
  for (const char c : text.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  const int exponent = std::stoi(std::string(text.substr(e + 1)));
  const int whole_digits = exponent + 1;
  if (whole_digits <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-whole_digits), '0') + digits;
  } else if (static_cast<std::size_t>(whole_digits) >= digits.size()) {
    out += digits + std::string(static_cast<std::size_t>(whole_digits) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(whole_digits)) + "." +
           digits.substr(static_cast<std::size_t>(whole_digits));
  }
  return out;
}

// The version id the number names, truncated toward zero; none outside the 64-bit
// range, where no version can exist.
std::optional<std::int64_t> version_id(double entry_id) {
  // 2^63 is exactly representable; every double below it (and at or above -2^63) fits.
  constexpr double kLimit = 9223372036854775808.0;
  if (!std::isfinite(entry_id)) return std::nullopt;
  const double whole = std::trunc(entry_id);
  if (whole >= kLimit || whole < -kLimit) return std::nullopt;
  return static_cast<std::int64_t>(whole);
}

}  // namespace

IpcResult<std::vector<NoteHistoryEntry>> note_history_list(AppState& state, std::string id) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto note = vantorel_core::notes::path_of(handles->pool, id);
  if (!note) return ipc_fail(IpcError::from(note.error()));
  if (!*note) return ipc_fail(ipc_error::make_error("NotFound", fmt::format("note {} not found", id), false));
  auto versions = vantorel_core::history::versions_for_note(handles->pool, (*note)->id);
  if (!versions) return ipc_fail(IpcError::from_database_error(versions.error()));
  std::vector<NoteHistoryEntry> entries;
  entries.reserve(versions->size());
  for (const auto& version : *versions) {
    entries.push_back(NoteHistoryEntry{static_cast<double>(version.id), static_cast<double>(version.saved_at)});
  }
  return entries;
}

IpcResult<std::string> note_history_get(AppState& state, double entry_id) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  const auto not_found = [&] {
    return ipc_fail(
        ipc_error::make_error("NotFound", fmt::format("history entry {} not found", entry_id_text(entry_id)), false));
  };
  const auto id = version_id(entry_id);
  if (!id) return not_found();
  auto content = vantorel_core::history::content_by_id(handles->pool, *id);
  if (!content) return ipc_fail(IpcError::from_database_error(content.error()));
  if (!*content) return not_found();
  return std::move(**content);
}

}  // namespace vantorel_lib::commands
