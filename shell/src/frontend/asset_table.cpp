// Lookup and decompression over the generated front-end table.
#include <algorithm>

#include <brotli/decode.h>

#include "vantorel_lib/frontend_assets.hpp"

namespace vantorel_lib::frontend {

// A binary search, so `files` must be sorted by key in ascending order. lower_bound yields the
// first key not below the wanted one, hence the equality test. The pointer refers into the table.
const AssetFile* AssetTable::find(std::string_view key) const {
  const auto it = std::lower_bound(files.begin(), files.end(), key,
                                   [](const AssetFile& file, std::string_view wanted) { return file.key < wanted; });
  return it != files.end() && it->key == key ? &*it : nullptr;
}

// A linear scan, so `documents` needs no order; null means the document has no hashes of its own.
const DocumentHashes* AssetTable::document(std::string_view key) const {
  for (const auto& entry : documents) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

std::optional<std::string> decompress(std::string_view brotli) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  const auto* next_in = reinterpret_cast<const uint8_t*>(brotli.data());
  size_t available_in = brotli.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // Each round yields at most 64 KiB, so 150000 bytes need at least three. Truncated data ends the
  // loop with a request for more input, and the partial output is dropped below.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t buffer[64 * 1024];
    uint8_t* next_out = buffer;
    size_t available_out = sizeof buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buffer), sizeof buffer - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

}  // namespace vantorel_lib::frontend
