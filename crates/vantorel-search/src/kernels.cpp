// Choosing the vector kernels' instruction-set form once and dispatching every call to it
#include "kernels.hpp"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "kernel_forms.hpp"

// Picks the kernel form once, from what the processor supports, and sends every call
// through that form's table.
namespace vantorel_search::kernels {
namespace {

// Builds the list in ascending order of preference, which `choose` relies on when it takes the
// last entry. Scalar goes in unconditionally, so the list is never empty.
std::vector<InstructionSet> detect_runnable() {
  std::vector<InstructionSet> sets = {InstructionSet::Scalar};
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // Fills in the processor data that the support checks below read, in case this runs before the
  // runtime's own constructors have done so.
  __builtin_cpu_init();
  sets.push_back(InstructionSet::Sse2);
  if (__builtin_cpu_supports("avx2")) sets.push_back(InstructionSet::Avx2);
  // Both features are required because the AVX-512 table borrows three of its four kernels from
  // the AVX2 form.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f")) sets.push_back(InstructionSet::Avx512);
#endif
  return sets;
}

// Only the exact lower-case value counts: an unset variable or "Scalar" leaves the automatic
// choice in place.
bool scalar_forced() {
  const char* value = std::getenv("VANTOREL_KERNELS");
  return value != nullptr && std::string_view(value) == "scalar";
}

InstructionSet choose() { return scalar_forced() ? InstructionSet::Scalar : runnable_instruction_sets().back(); }

const KernelTable& active() {
  // Resolved on the first kernel call and kept for the life of the process, so later changes to
  // the environment have no effect. Initialisation of a local static is thread-safe, so the first
  // calls may come from several threads at once.
  static const KernelTable& table = kernel_table(active_instruction_set());
  return table;
}

}  // namespace

std::string_view name(InstructionSet set) {
  switch (set) {
    case InstructionSet::Scalar:
      return "scalar";
    case InstructionSet::Sse2:
      return "SSE2";
    case InstructionSet::Avx2:
      return "AVX2";
    case InstructionSet::Avx512:
      return "AVX-512";
  }
  return "scalar";
}

std::span<const InstructionSet> runnable_instruction_sets() {
  // The returned span views this static vector, which is not modified after it is built, so
  // callers may keep the span.
  static const std::vector<InstructionSet> sets = detect_runnable();
  return sets;
}

InstructionSet active_instruction_set() {
  static const InstructionSet set = choose();
  return set;
}

const KernelTable& kernel_table(InstructionSet set) {
  switch (set) {
#if defined(__x86_64__)
    case InstructionSet::Sse2:
      return detail::kSse2Table;
    case InstructionSet::Avx2:
      return detail::kAvx2Table;
    case InstructionSet::Avx512:
      return detail::kAvx512Table;
#endif
    // Takes Scalar and, on other architectures, every value, since the SIMD tables are not
    // declared there.
    default:
      return detail::kScalarTable;
  }
}

double dot_f32_sum_f64(const float* a, const float* b, std::size_t n) { return active().dot_f32_sum_f64(a, b, n); }

float squared_distance_f32(const float* a, const float* b, std::size_t n) {
  return active().squared_distance_f32(a, b, n);
}

void dot_f32_many(const float* row, const float* columns, std::size_t stride, std::size_t count, std::size_t n,
                  float* out) {
  active().dot_f32_many(row, columns, stride, count, n, out);
}

void dot_f64_many(const double* rows, std::size_t row_stride, std::size_t row_count, const double* columns,
                  std::size_t stride, std::size_t count, std::size_t n, double* out) {
  active().dot_f64_many(rows, row_stride, row_count, columns, stride, count, n, out);
}

}  // namespace vantorel_search::kernels
