// Tests that every kernel form gives the reference bits and that calls reach the chosen form
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kernels.hpp"

namespace kernels = vantorel_search::kernels;

namespace {

// Lengths around every lane width (4, 8, 16) and the embedding dimension.
const std::size_t kLengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 100, 767, 768, 769, 1536};

// Plain loops in the documented summation order of each kernel.
double reference_dot_f32_sum_f64(const float* a, const float* b, std::size_t n) {
  // The largest multiple of 16 not above n: length 33 sends 32 products through the lanes and
  // leaves one for the tail, and length 7 is all tail.
  const std::size_t whole = n - n % 16;
  double lanes[16] = {};
  // The product is rounded to single precision before it is widened. Casting a factor instead
  // would keep bits that the kernels drop, and the exact comparisons would fail.
  for (std::size_t j = 0; j < whole; ++j) lanes[j % 16] += static_cast<double>(a[j] * b[j]);
  double pairs[8];
  // Floating-point addition is not associative, so the folding order is part of the expected
  // result: lane k joins lane k + 8 first, then neighbouring sums are paired until one is left.
  for (int k = 0; k < 8; ++k) pairs[k] = lanes[k] + lanes[k + 8];
  double sum = ((pairs[0] + pairs[1]) + (pairs[2] + pairs[3])) + ((pairs[4] + pairs[5]) + (pairs[6] + pairs[7]));
  // Tail products join the finished sum one at a time, in index order; giving them to the lanes
  // would round differently.
  for (std::size_t j = whole; j < n; ++j) sum += static_cast<double>(a[j] * b[j]);
  return sum;
}

// Shared reference for the kernels that sum in their own element type, either squared differences
// or products. Width must be 8 or 4: the array has eight lanes, and any width other than 8 is
// reduced over the first four lanes only.
template <class T>
T reference_lanes(const T* a, const T* b, std::size_t n, std::size_t width, bool difference) {
  const std::size_t whole = n - n % width;
  T lanes[8] = {};
  auto term = [&](std::size_t j) {
    const T d = a[j] - b[j];
    return difference ? d * d : a[j] * b[j];
  };
  for (std::size_t j = 0; j < whole; ++j) lanes[j % width] += term(j);
  T sum = width == 8 ? ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]))
                     : (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
  for (std::size_t j = whole; j < n; ++j) sum += term(j);
  return sum;
}

// Scales each normal draw by a power of two from 1/256 to 256. The order of the two draws inside
// the ldexp call is up to the compiler, so a seed need not give the same values everywhere; the
// tests rely only on reference and kernel reading the same data.
template <class T>
std::vector<T> random_values(std::size_t n, std::mt19937& random) {
  // Mixed magnitudes, so that a changed summation order changes the low bits.
  std::normal_distribution<T> normal;
  std::uniform_int_distribution<int> exponent(-8, 8);
  std::vector<T> v(n);
  for (T& x : v) x = std::ldexp(normal(random), exponent(random));
  return v;
}

// Labels a failure with the instruction set and length, which the bare values in a failed
// comparison would not show.
std::string trace(kernels::InstructionSet set, std::size_t n) {
  return std::string(kernels::name(set)) + " form, length " + std::to_string(n);
}

}  // namespace

// Results are compared with EXPECT_EQ, not a tolerance, because each form must round exactly as
// the reference does. Only the reference itself is held to the plain sum within a tolerance.
TEST(Kernels, EveryFormGivesTheReferenceBitsForSingleVectorPairs) {
  std::mt19937 random(11);
  for (const std::size_t n : kLengths) {
    const auto a = random_values<float>(n, random);
    const auto b = random_values<float>(n, random);
    const std::vector<float> zero(n, 0.0f);
    const double dot = reference_dot_f32_sum_f64(a.data(), b.data(), n);
    const float distance = reference_lanes(a.data(), b.data(), n, 8, true);
    // The fixed order still computes the plain sum, to rounding.
    double plain = 0;
    for (std::size_t j = 0; j < n; ++j) plain += static_cast<double>(a[j] * b[j]);
    // The bound grows with the size of the sum, and the added 1 keeps it usable when the sum is
    // near zero or, at length 0, exactly zero.
    EXPECT_NEAR(dot, plain, 1e-9 * (1 + std::abs(plain)));

    for (const kernels::InstructionSet set : kernels::runnable_instruction_sets()) {
      SCOPED_TRACE(trace(set, n));
      const kernels::KernelTable& table = kernels::kernel_table(set);
      EXPECT_EQ(table.dot_f32_sum_f64(a.data(), b.data(), n), dot);
      EXPECT_EQ(table.squared_distance_f32(a.data(), b.data(), n), distance);
      // Passing the same pointer twice covers a vector multiplied with itself.
      EXPECT_EQ(table.dot_f32_sum_f64(a.data(), a.data(), n), reference_dot_f32_sum_f64(a.data(), a.data(), n));
      EXPECT_EQ(table.dot_f32_sum_f64(zero.data(), b.data(), n), 0.0);
      EXPECT_EQ(table.squared_distance_f32(zero.data(), zero.data(), n), 0.0f);
      EXPECT_EQ(table.squared_distance_f32(a.data(), zero.data(), n), reference_lanes(a.data(), zero.data(), n, 8, true));
    }
  }
}

TEST(Kernels, EveryFormGivesTheReferenceBitsForOneRowAgainstManyColumns) {
  std::mt19937 random(12);
  for (const std::size_t n : kLengths) {
    // Counts below, at and above four and eight, so that leftover columns occur as well as full
    // groups.
    for (const std::size_t count : {1, 3, 4, 5, 9}) {
      const std::size_t stride = n + 3;  // columns not packed edge to edge
      const auto row32 = random_values<float>(n, random);
      // The three values between one column's end and the next column's start are random too, so a
      // kernel that summed past n would give a different result.
      auto columns32 = random_values<float>(stride * count, random);
      const auto rows64 = random_values<double>(11 * stride, random);  // eleven rows, one stride apart
      auto columns64 = random_values<double>(stride * count, random);
      // One zero column among the others.
      std::fill_n(columns32.begin(), n, 0.0f);
      std::fill_n(columns64.begin(), n, 0.0);

      for (const kernels::InstructionSet set : kernels::runnable_instruction_sets()) {
        SCOPED_TRACE(trace(set, n) + ", " + std::to_string(count) + " columns");
        const kernels::KernelTable& table = kernels::kernel_table(set);
        // Outputs start at −1, so an entry the kernel never writes shows up, for instance in the
        // zero column or at length 0, where 0 is expected.
        std::vector<float> out32(count, -1.0f);
        std::vector<double> out64(11 * count, -1.0);
        table.dot_f32_many(row32.data(), columns32.data(), stride, count, n, out32.data());
        // Eleven rows: a block of eight sharing the column loads and three on their own.
        table.dot_f64_many(rows64.data(), stride, 11, columns64.data(), stride, count, n, out64.data());
        for (std::size_t c = 0; c < count; ++c) {
          // The single-precision form is summed over eight lanes, the double-precision one below
          // over four.
          EXPECT_EQ(out32[c], reference_lanes(row32.data(), columns32.data() + c * stride, n, 8, false)) << c;
          for (std::size_t r = 0; r < 11; ++r) {
            // Results are stored row by row: with 5 columns, row 2 and column 3 land at 2 · 5 + 3
            // = 13.
            EXPECT_EQ(out64[r * count + c],
                      reference_lanes(rows64.data() + r * stride, columns64.data() + c * stride, n, 4, false))
                << "row " << r << ", column " << c;
          }
        }
        EXPECT_EQ(out32[0], 0.0f);
        for (std::size_t r = 0; r < 11; ++r) EXPECT_EQ(out64[r * count], 0.0);
      }
    }
  }
}

TEST(Kernels, CallsGoToTheChosenForm) {
  // The order of this list matters here: the scalar form comes first, and the last entry is the
  // one expected to be active unless the environment forces scalar.
  const auto runnable = kernels::runnable_instruction_sets();
  ASSERT_FALSE(runnable.empty());
  EXPECT_EQ(runnable.front(), kernels::InstructionSet::Scalar);
  const char* forced = std::getenv("VANTOREL_KERNELS");
  // Only the exact value "scalar" changes the expectation; with any other value, or none, the last
  // runnable form is expected.
  if (forced != nullptr && std::string(forced) == "scalar") {
    EXPECT_EQ(kernels::active_instruction_set(), kernels::InstructionSet::Scalar);
  } else {
    EXPECT_EQ(kernels::active_instruction_set(), runnable.back());
  }

  // 771 = 48 · 16 + 3, so the calls pass through both the lanes and a tail of three, with 8 lanes
  // as with 16.
  std::mt19937 random(13);
  const auto a = random_values<float>(771, random);
  const auto b = random_values<float>(771, random);
  const kernels::KernelTable& active = kernels::kernel_table(kernels::active_instruction_set());
  EXPECT_EQ(kernels::dot_f32_sum_f64(a.data(), b.data(), a.size()), active.dot_f32_sum_f64(a.data(), b.data(), a.size()));
  EXPECT_EQ(kernels::squared_distance_f32(a.data(), b.data(), a.size()),
            active.squared_distance_f32(a.data(), b.data(), a.size()));
}
