#pragma once

#include "packed_rows.hpp"
#include "vantorel_search/umap.hpp"

namespace vantorel_search::umap::detail {

// knn_graph over vectors already packed (the map layout packs once for all steps).
LayoutResult<KnnGraph> knn_graph(const vantorel_search::detail::PackedRows& rows, std::size_t neighbours);

}  // namespace vantorel_search::umap::detail
