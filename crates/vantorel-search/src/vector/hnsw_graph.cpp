// The one doorway to hnswlib: graph building and search for the vector index and the map
#include "vector/hnsw_graph.hpp"

// hnswlib's SSE block only adds prefetches here (our spaces bring their own kernels).
// They speed up insertion noticeably, but read one entry past the end of a full upper
// link list to find the next address (a known upstream over-read that stays inside the
// allocator's rounding). Address-sanitizer builds leave them out so that real faults
// stand out.
#if defined(__SANITIZE_ADDRESS__)
#define NO_MANUAL_VECTORIZATION
#endif
#include <hnswlib/hnswlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernels.hpp"

namespace vantorel_search::detail {
namespace {

// Every stored vector (and every query) is one block: this head, then dim floats, zero
// padded, so that the distance function sees each vector's own length and squared
// length without recomputing them. The head comes first because the graph prefetches
// the first cache line of each candidate block before it measures the distance.
struct Head {
  double squared_length = 0;
  std::uint64_t length = 0;
};

// The distance functions get the kernels of the running processor directly, without
// going through the dispatching entry points on every call.
struct SpaceParams {
  decltype(kernels::KernelTable::dot_f32_sum_f64) dot = nullptr;
  decltype(kernels::KernelTable::squared_distance_f32) squared_distance = nullptr;
};

Head head_of(const void* block) {
  Head head;
  std::memcpy(&head, block, sizeof head);
  return head;
}

const float* values_of(const void* block) {
  return reinterpret_cast<const float*>(static_cast<const char*>(block) + sizeof(Head));
}

// Asks for every cache line of a block at once, so that the memory fetches overlap
// instead of following one another as the dot product walks the block. The graph
// passes the vector being placed or searched for first and the stored candidate
// second, so only the second is fetched this way.
void prefetch_block(const void* block, std::size_t length) {
  constexpr std::size_t kLine = 64;
  const auto* bytes = static_cast<const char*>(block);
  const std::size_t size = sizeof(Head) + length * sizeof(float);
  for (std::size_t offset = kLine; offset < size; offset += kLine) __builtin_prefetch(bytes + offset);
}

float cosine_distance(const void* a, const void* b, const void* param) {
  const Head ha = head_of(a);
  const Head hb = head_of(b);
  if (ha.squared_length < kZeroSquaredLength || hb.squared_length < kZeroSquaredLength) return 1.0f;
  const std::size_t length = std::min(ha.length, hb.length);
  prefetch_block(b, length);
  const double dot = static_cast<const SpaceParams*>(param)->dot(values_of(a), values_of(b), length);
  const double distance = 1.0 - dot / std::sqrt(ha.squared_length * hb.squared_length);
  return static_cast<float>(std::max(distance, 0.0));
}

float euclidean_distance(const void* a, const void* b, const void* param) {
  const std::size_t length = std::min(head_of(a).length, head_of(b).length);
  prefetch_block(b, length);
  return std::sqrt(static_cast<const SpaceParams*>(param)->squared_distance(values_of(a), values_of(b), length));
}

class BlockSpace final : public hnswlib::SpaceInterface<float> {
 public:
  BlockSpace(Distance distance, std::size_t dim)
      : dim_(dim),
        params_{kernels::kernel_table(kernels::active_instruction_set()).dot_f32_sum_f64,
                kernels::kernel_table(kernels::active_instruction_set()).squared_distance_f32},
        block_size_(sizeof(Head) + dim * sizeof(float)),
        function_(distance == Distance::Cosine ? &cosine_distance : &euclidean_distance) {}

  std::size_t get_data_size() override { return block_size_; }
  hnswlib::DISTFUNC<float> get_dist_func() override { return function_; }
  void* get_dist_func_param() override { return &params_; }

  std::vector<char> block(std::span<const float> vector) const {
    std::vector<char> out(block_size_, 0);
    Head head;
    head.length = std::min(vector.size(), dim_);
    head.squared_length = params_.dot(vector.data(), vector.data(), head.length);
    std::memcpy(out.data(), &head, sizeof head);
    std::memcpy(out.data() + sizeof head, vector.data(), head.length * sizeof(float));
    return out;
  }

 private:
  std::size_t dim_;
  SpaceParams params_;
  std::size_t block_size_;
  hnswlib::DISTFUNC<float> function_;
};

}  // namespace

struct HnswGraph::Impl {
  Impl(Distance distance, std::size_t dim, const GraphSettings& settings)
      : space(distance, dim),
        graph(&space, std::max<std::size_t>(settings.capacity, 1), settings.connections, settings.ef_construction,
              static_cast<std::size_t>(settings.seed)) {}

  BlockSpace space;  // must outlive the graph, which keeps a pointer into it
  hnswlib::HierarchicalNSW<float> graph;
};

HnswGraph::HnswGraph(Distance distance, std::size_t dim, const GraphSettings& settings)
    : dim_(dim), impl_(std::make_unique<Impl>(distance, dim, settings)) {}

HnswGraph::~HnswGraph() = default;

void HnswGraph::insert(std::span<const float> vector, std::uint32_t id) {
  const std::vector<char> block = impl_->space.block(vector);
  impl_->graph.addPoint(block.data(), id);
}

// hnswlib's own searchKnn reads the graph-wide ef_, which setEf changes for every
// caller at once. This is the same descent with the ef passed in: greedy through the
// upper layers, then the library's read-only bottom-layer search.
std::vector<Neighbour> HnswGraph::search(std::span<const float> query, std::size_t k, std::size_t ef) const {
  const auto& graph = impl_->graph;
  if (k == 0 || graph.cur_element_count == 0) return {};
  const std::vector<char> block = impl_->space.block(query);
  const void* q = block.data();

  hnswlib::tableint current = graph.enterpoint_node_;
  float current_distance = graph.fstdistfunc_(q, graph.getDataByInternalId(current), graph.dist_func_param_);
  for (int level = graph.maxlevel_; level > 0; --level) {
    for (bool moved = true; moved;) {
      moved = false;
      hnswlib::linklistsizeint* list = graph.get_linklist(current, level);
      const auto count = graph.getListCount(list);
      const auto* ids = reinterpret_cast<const hnswlib::tableint*>(list + 1);
      for (unsigned i = 0; i < count; ++i) {
        const float d = graph.fstdistfunc_(q, graph.getDataByInternalId(ids[i]), graph.dist_func_param_);
        if (d < current_distance) {
          current_distance = d;
          current = ids[i];
          moved = true;
        }
      }
    }
  }

  auto top = graph.searchBaseLayerST<false>(current, q, std::max(ef, k));
  while (top.size() > k) top.pop();
  std::vector<Neighbour> nearest(top.size());
  for (std::size_t i = nearest.size(); i-- > 0; top.pop()) {
    nearest[i] = {static_cast<std::uint32_t>(graph.getExternalLabel(top.top().second)), top.top().first};
  }
  return nearest;
}

}  // namespace vantorel_search::detail
