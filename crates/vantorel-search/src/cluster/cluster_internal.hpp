#pragma once

#include "packed_rows.hpp"
#include "vantorel_search/cluster.hpp"

// The cluster steps over vectors already packed (the map layout packs once).
namespace vantorel_search::cluster::detail {

using vantorel_search::detail::PackedRows;

std::vector<Edge> similarity_edges(const PackedRows& rows);
std::vector<std::size_t> farthest_first_seeds(const PackedRows& rows, std::size_t k);
std::vector<std::size_t> kmeans_labels(const PackedRows& rows, std::size_t k);

}  // namespace vantorel_search::cluster::detail
