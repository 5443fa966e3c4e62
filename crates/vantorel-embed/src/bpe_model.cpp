// Tokenizer, last stage: byte-pair encoding of each piece, with a cache and byte fallback
#include "bpe_model.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "vantorel_storage/unicode.hpp"

namespace vantorel_embed::detail {

namespace {

using vantorel_storage::Expected;
using vantorel_storage::unexpected;

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// Segments longer than this are rare and seldom repeat: not worth a cache entry.
constexpr std::size_t kMaxCachedBytes = 256;
// Segments of one or two characters cost less to encode than to look up.
constexpr std::size_t kMinCachedChars = 3;

std::uint64_t pack(std::uint32_t high, std::uint32_t low) { return (std::uint64_t{high} << 32) | low; }

char32_t first_code_point(std::string_view text) {
  std::size_t pos = 0;
  return vantorel_storage::unicode::decode_at(text, pos);
}

char32_t last_code_point(std::string_view text) {
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return first_code_point(text.substr(start));
}

std::size_t utf8_length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

struct Symbol {
  std::uint32_t id;
  std::int32_t prev;
  std::int32_t next;
  std::uint32_t start;   // byte offset in the segment
  std::uint32_t length;  // bytes; 0 once merged into its left neighbour
};

struct Candidate {
  std::uint32_t rank;
  std::uint32_t pos;  // index of the left symbol: its first character's position
  std::uint32_t left;
  std::uint32_t right;
  std::uint32_t merged;
};

// Lowest rank first, then the leftmost pair.
struct LaterCandidate {
  bool operator()(const Candidate& a, const Candidate& b) const {
    return a.rank != b.rank ? a.rank > b.rank : a.pos > b.pos;
  }
};

struct Scratch {
  std::vector<char32_t> code_points;
  std::vector<Symbol> symbols;
  std::vector<Candidate> heap;
};

Scratch& scratch() {
  thread_local Scratch instance;
  return instance;
}

}  // namespace

// Encoded segments by their text, shared by every thread that encodes with this model.
// Sharded so that a parallel batch rarely waits on a lock; a full shard starts over.
struct BpeModel::SegmentCache {
  static constexpr std::size_t kShards = 64;
  static constexpr std::size_t kShardCapacity = 1024;  // about 65,000 segments in all
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, std::vector<std::uint32_t>, StringHash, std::equal_to<>> entries;
  };
  std::array<Shard, kShards> shards;

  Shard& shard_for(std::string_view key) { return shards[StringHash{}(key) % kShards]; }

  bool append(std::string_view key, std::vector<std::uint32_t>& ids) {
    Shard& shard = shard_for(key);
    std::lock_guard lock(shard.mutex);
    const auto it = shard.entries.find(key);
    if (it == shard.entries.end()) return false;
    ids.insert(ids.end(), it->second.begin(), it->second.end());
    return true;
  }

  void store(std::string_view key, const std::uint32_t* begin, const std::uint32_t* end) {
    Shard& shard = shard_for(key);
    std::lock_guard lock(shard.mutex);
    if (shard.entries.size() >= kShardCapacity) shard.entries.clear();
    shard.entries.try_emplace(std::string(key), begin, end);
  }
};

BpeModel::BpeModel() : cache_(std::make_unique<SegmentCache>()) {}
BpeModel::BpeModel(BpeModel&&) noexcept = default;
BpeModel& BpeModel::operator=(BpeModel&&) noexcept = default;
BpeModel::~BpeModel() = default;

Expected<BpeModel, std::string> BpeModel::build(BpeConfig config) {
  BpeModel model;
  model.vocab_ = std::move(config.vocab);
  model.unk_token_ = std::move(config.unk_token);
  model.byte_fallback_ = config.byte_fallback;
  model.fuse_unk_ = config.fuse_unk;
  model.ignore_merges_ = config.ignore_merges;
  model.ascii_ids_.fill(kNone);

  model.char_ids_ = FlatMap64(model.vocab_.size() / 4);
  for (const auto& [token, id] : model.vocab_) {
    if (token.empty()) continue;
    std::size_t pos = 0;
    const char32_t cp = vantorel_storage::unicode::decode_at(token, pos);
    if (pos != token.size()) continue;
    if (cp < 0x80) model.ascii_ids_[cp] = id;
    model.char_ids_.assign(cp, id);
  }
  for (int byte = 0; byte < 256; ++byte) {
    char name[8];
    std::snprintf(name, sizeof name, "<0x%02X>", byte);
    if (const auto it = model.vocab_.find(std::string_view(name)); it != model.vocab_.end()) {
      model.byte_ids_[byte] = it->second;
    }
  }
  if (model.unk_token_) {
    if (const auto it = model.vocab_.find(*model.unk_token_); it != model.vocab_.end()) model.unk_id_ = it->second;
  }

  // Resolving the merges' tokens is the bulk of the work for a large vocabulary; the
  // look-ups only read the vocabulary, so they run in parallel.
  struct Resolved {
    std::uint32_t left = kNone;
    std::uint32_t right = kNone;
    std::uint32_t merged = kNone;
  };
  std::vector<Resolved> resolved(config.merges.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, config.merges.size(), 4096),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      std::string joined;
                      for (std::size_t rank = range.begin(); rank < range.end(); ++rank) {
                        const auto& [left, right] = config.merges[rank];
                        Resolved& out = resolved[rank];
                        if (const auto it = model.vocab_.find(left); it != model.vocab_.end()) out.left = it->second;
                        if (const auto it = model.vocab_.find(right); it != model.vocab_.end()) out.right = it->second;
                        joined.assign(left).append(right);
                        if (const auto it = model.vocab_.find(joined); it != model.vocab_.end()) out.merged = it->second;
                      }
                    });

  model.merges_ = FlatMap64(config.merges.size());
  model.joinable_ = FlatMap64(config.merges.size() / 8);
  for (std::size_t rank = 0; rank < config.merges.size(); ++rank) {
    const auto& [left, right] = config.merges[rank];
    const Resolved& ids = resolved[rank];
    if (left.empty() || right.empty()) return unexpected("empty merge part at rank " + std::to_string(rank));
    if (ids.left == kNone) return unexpected("merge token out of vocabulary: " + left);
    if (ids.right == kNone) return unexpected("merge token out of vocabulary: " + right);
    if (ids.merged == kNone) return unexpected("merge token out of vocabulary: " + left + right);
    // A pair listed twice takes its later rank, as the reference implementations do.
    model.merges_.assign(pack(ids.left, ids.right), pack(static_cast<std::uint32_t>(rank), ids.merged));
    model.joinable_.assign(pack(last_code_point(left), first_code_point(right)), 0);
  }
  return model;
}

std::optional<std::uint32_t> BpeModel::token_to_id(std::string_view token) const {
  const auto it = vocab_.find(token);
  if (it == vocab_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint32_t> BpeModel::char_id(char32_t cp) const {
  if (cp < 0x80) {
    const std::uint32_t id = ascii_ids_[cp];
    return id == kNone ? std::nullopt : std::optional<std::uint32_t>(id);
  }
  const auto found = char_ids_.find(cp);
  if (!found) return std::nullopt;
  return static_cast<std::uint32_t>(*found);
}

Expected<void, std::string> BpeModel::encode(std::string_view piece, std::vector<std::uint32_t>& ids) const {
  if (piece.empty()) return {};
  if (ignore_merges_) {
    if (const auto id = token_to_id(piece)) {
      ids.push_back(*id);
      return {};
    }
  }
  // Decoded into a local copy: encode_segment below reuses the thread's scratch space.
  std::vector<char32_t> cps;
  cps.reserve(piece.size());
  for (std::size_t pos = 0; pos < piece.size();) cps.push_back(vantorel_storage::unicode::decode_at(piece, pos));

  bool last_was_unk = false;
  std::size_t segment_start = 0;
  std::size_t segment_byte = 0;
  std::size_t byte = utf8_length(cps[0]);
  for (std::size_t i = 1; i < cps.size(); ++i) {
    if (!joinable_.contains(pack(cps[i - 1], cps[i]))) {
      auto done = encode_segment(piece.substr(segment_byte, byte - segment_byte), cps.data() + segment_start,
                                 i - segment_start, ids, last_was_unk);
      if (!done) return done;
      segment_start = i;
      segment_byte = byte;
    }
    byte += utf8_length(cps[i]);
  }
  return encode_segment(piece.substr(segment_byte), cps.data() + segment_start, cps.size() - segment_start, ids,
                        last_was_unk);
}

Expected<void, std::string> BpeModel::encode_segment(std::string_view bytes, const char32_t* cps, std::size_t count,
                                                     std::vector<std::uint32_t>& ids, bool& last_was_unk) const {
  const bool cacheable = count >= kMinCachedChars && bytes.size() <= kMaxCachedBytes;
  if (cacheable && cache_->append(bytes, ids)) {
    last_was_unk = false;
    return {};
  }
  const std::size_t first_output = ids.size();

  Scratch& work = scratch();
  auto& symbols = work.symbols;
  auto& heap = work.heap;
  symbols.resize(count);
  std::uint32_t offset = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto length = static_cast<std::uint32_t>(utf8_length(cps[i]));
    symbols[i] = {char_id(cps[i]).value_or(kNone), static_cast<std::int32_t>(i) - 1,
                  i + 1 < count ? static_cast<std::int32_t>(i + 1) : -1, offset, length};
    offset += length;
  }

  heap.clear();
  const auto consider = [&](std::int32_t pos) {
    const std::int32_t next = symbols[pos].next;
    if (next < 0) return;
    const std::uint32_t left = symbols[pos].id;
    const std::uint32_t right = symbols[next].id;
    if (left == kNone || right == kNone) return;
    if (const auto merge = merges_.find(pack(left, right))) {
      heap.push_back({static_cast<std::uint32_t>(*merge >> 32), static_cast<std::uint32_t>(pos), left, right,
                      static_cast<std::uint32_t>(*merge)});
      std::push_heap(heap.begin(), heap.end(), LaterCandidate{});
    }
  };
  for (std::size_t i = 0; i + 1 < count; ++i) consider(static_cast<std::int32_t>(i));

  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), LaterCandidate{});
    const Candidate top = heap.back();
    heap.pop_back();
    Symbol& left = symbols[top.pos];
    if (left.length == 0 || left.id != top.left || left.next < 0) continue;
    Symbol& right = symbols[left.next];
    if (right.id != top.right) continue;
    left.id = top.merged;
    left.length += right.length;
    right.length = 0;
    left.next = right.next;
    if (left.next >= 0) symbols[left.next].prev = static_cast<std::int32_t>(top.pos);
    if (left.prev >= 0) consider(left.prev);
    consider(static_cast<std::int32_t>(top.pos));
  }

  bool used_unk = false;
  for (std::int32_t i = 0; i >= 0; i = symbols[i].next) {
    const Symbol& symbol = symbols[i];
    if (symbol.id != kNone) {
      ids.push_back(symbol.id);
      last_was_unk = false;
      continue;
    }
    auto done = fall_back(bytes.substr(symbol.start, symbol.length), ids, last_was_unk, used_unk);
    if (!done) return done;
  }
  if (cacheable && !used_unk) cache_->store(bytes, ids.data() + first_output, ids.data() + ids.size());
  return {};
}

Expected<void, std::string> BpeModel::fall_back(std::string_view bytes, std::vector<std::uint32_t>& ids,
                                                bool& last_was_unk, bool& used_unk) const {
  if (byte_fallback_ &&
      std::all_of(bytes.begin(), bytes.end(), [&](char c) { return byte_ids_[static_cast<unsigned char>(c)]; })) {
    for (const char c : bytes) ids.push_back(*byte_ids_[static_cast<unsigned char>(c)]);
    last_was_unk = false;
    return {};
  }
  used_unk = true;
  if (!unk_token_) return {};  // no unknown token configured: the character is dropped
  if (!unk_id_) return unexpected("unk token `" + *unk_token_ + "` not found in the vocabulary");
  if (!(fuse_unk_ && last_was_unk)) ids.push_back(*unk_id_);
  last_was_unk = true;
  return {};
}

}  // namespace vantorel_embed::detail
