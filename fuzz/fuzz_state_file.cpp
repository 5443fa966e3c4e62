// Fuzzes the reader of the vault's shared lock state: any state it accepts must render
// and read back as the same state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vantorel_core/state_sync.hpp"

namespace state_sync = vantorel_core::state_sync;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)state_sync::is_conflict_copy_name(text);
  const auto state = state_sync::parse(text);
  if (!state) return 0;

  const auto rendered = state_sync::render(*state);
  if (!rendered) std::abort();
  const auto again = state_sync::parse(*rendered);
  if (!again || !(*again == *state)) std::abort();

  state_sync::SharedState merged;
  state_sync::merge_into(merged, *state);
  return 0;
}
