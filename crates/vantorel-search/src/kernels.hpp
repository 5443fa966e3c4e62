#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// Inner loops shared by the vector index, the map layout and the clustering.
// Each kernel fixes its own summation order (its lanes and how they are folded), so
// one pair of inputs always gives the same bits whichever caller asks and whichever
// instruction set runs it (ties in the edge step depend on that).
namespace vantorel_search::kernels {

// Σ a[j]·b[j] with every product rounded to single precision and the sum kept in
// double precision: sixteen running lanes (lane k takes j ≡ k mod 16 of the whole
// blocks of 16), lane k and lane k + 8 added, those eight folded pairwise, then the
// leftover components in order.
double dot_f32_sum_f64(const float* a, const float* b, std::size_t n);

// Σ (a[j] − b[j])² in single precision: eight running lanes folded pairwise, then the
// leftover components.
float squared_distance_f32(const float* a, const float* b, std::size_t n);

// out[c] = Σ row[j]·columns[c·stride + j] in single precision for c in [0, count):
// eight running lanes folded in a fixed order, then the leftover components. Every
// column goes through the same code, so equal inputs give equal bits whatever `c` is.
void dot_f32_many(const float* row, const float* columns, std::size_t stride, std::size_t count,
                  std::size_t n, float* out);

// out[r·count + c] = Σ rows[r·row_stride + j]·columns[c·stride + j] in double precision
// for r in [0, row_count) and c in [0, count): four running lanes folded as
// (l0 + l1) + (l2 + l3), then the leftover components. Each entry gets the same bits
// whatever else is computed with it (several rows share the loads of a column).
void dot_f64_many(const double* rows, std::size_t row_stride, std::size_t row_count, const double* columns,
                  std::size_t stride, std::size_t count, std::size_t n, double* out);

// The forms the kernels come in. The fastest one the processor supports is chosen on
// first use; VANTOREL_KERNELS=scalar in the environment forces the portable one.
enum class InstructionSet { Scalar, Sse2, Avx2, Avx512 };

std::string_view name(InstructionSet set);

// The form the kernels above run.
InstructionSet active_instruction_set();

// Every form this processor can run, the portable one first.
std::span<const InstructionSet> runnable_instruction_sets();

// The kernels of one form, called directly (for comparing the forms with each other).
struct KernelTable {
  double (*dot_f32_sum_f64)(const float*, const float*, std::size_t);
  float (*squared_distance_f32)(const float*, const float*, std::size_t);
  void (*dot_f32_many)(const float*, const float*, std::size_t, std::size_t, std::size_t, float*);
  void (*dot_f64_many)(const double*, std::size_t, std::size_t, const double*, std::size_t, std::size_t, std::size_t,
                       double*);
};

// The table of a form from runnable_instruction_sets(); calling it on a processor
// without those instructions stops the program.
const KernelTable& kernel_table(InstructionSet set);

}  // namespace vantorel_search::kernels
