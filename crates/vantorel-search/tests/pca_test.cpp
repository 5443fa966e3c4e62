// Tests of the principal-component projection of the semantic map
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "synthetic_vectors.hpp"
#include "vantorel_search/umap.hpp"

using vantorel_search::umap::pca_2d;
using vantorel_search::umap::principal_axis;

namespace {

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

std::vector<std::vector<double>> random_rows(std::size_t n, std::size_t dim, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> normal;
  std::vector<std::vector<double>> rows(n, std::vector<double>(dim));
  for (auto& row : rows) {
    for (double& x : row) x = normal(random);
  }
  return rows;
}

}  // namespace

TEST(PrincipalAxis, ZeroRowsGiveTheUnitStartVector) {
  const std::vector<std::vector<double>> rows(5, std::vector<double>(10, 0.0));
  const std::vector<double> axis = principal_axis(rows, 10);
  // 1, 2, …, 7, 1, 2, 3 has squared length 140 + 14 = 154.
  const std::vector<double> start = {1, 2, 3, 4, 5, 6, 7, 1, 2, 3};
  ASSERT_EQ(axis.size(), 10u);
  for (std::size_t j = 0; j < 10; ++j) EXPECT_DOUBLE_EQ(axis[j], start[j] / std::sqrt(154.0));
}

TEST(PrincipalAxis, FindsTheStretchedDirectionAndAnOrthogonalSecond) {
  // Rows spread 10× more along e = (0, 0.6, 0, 0.8, 0, …) than along anything else.
  auto rows = random_rows(200, 12, 3);
  std::mt19937 random(4);
  std::normal_distribution<double> wide(0.0, 10.0);
  for (auto& row : rows) {
    const double t = wide(random);
    row[1] += 0.6 * t;
    row[3] += 0.8 * t;
  }
  const auto first = principal_axis(rows, 12);
  const auto second = principal_axis(rows, 12, std::span<const double>(first));
  EXPECT_NEAR(dot(first, first), 1.0, 1e-12);
  EXPECT_NEAR(dot(second, second), 1.0, 1e-12);
  EXPECT_NEAR(std::abs(first[1] * 0.6 + first[3] * 0.8), 1.0, 1e-3);
  EXPECT_NEAR(dot(first, second), 0.0, 1e-12);
}

TEST(Pca2d, ProjectsOntoTheLineThePointsLieOn) {
  // Points on a line through (1, 1, 1) along (1, −1, 0)/√2: the first coordinate is
  // the signed position on the line (up to sign), the second is 0.
  const std::vector<float> positions = {-3, -1, 0, 2, 4};
  std::vector<std::vector<float>> vectors;
  for (float t : positions) vectors.push_back({1 + t / std::sqrt(2.0f), 1 - t / std::sqrt(2.0f), 1});
  const auto points = pca_2d(vectors);
  ASSERT_EQ(points.size(), 5u);
  const float mean = 0.4f;
  const float sign = points[0].x < 0 ? 1.0f : -1.0f;
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(points[i].x, sign * (positions[i] - mean), 1e-5);
    EXPECT_NEAR(points[i].y, 0.0f, 1e-5);
  }
}

TEST(Pca2d, IsDeterministicAndToleratesDifferingLengths) {
  const auto data = vantorel_search_testing::clustered_unit_vectors(30, 3, 20, 0.1f, 8);
  EXPECT_EQ(pca_2d(data.vectors), pca_2d(data.vectors));

  auto ragged = data.vectors;
  ragged[3].resize(5);
  ragged[7].resize(0);
  ragged[9].resize(40, 1.0f);
  const auto points = pca_2d(ragged);
  ASSERT_EQ(points.size(), ragged.size());
  for (const auto& p : points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  // A vector longer than the first is read over the first vector's length only.
  auto longer = data.vectors;
  longer[9].resize(40, 1.0f);
  EXPECT_EQ(pca_2d(longer), pca_2d(data.vectors));
}

namespace {

// The projection as defined on the rows: mean, centred rows, both axes by power
// iteration over the rows, then one dot product per coordinate.
std::vector<vantorel_search::umap::Point2> projection_on_rows(const std::vector<std::vector<float>>& vectors) {
  const std::size_t dim = vectors.front().size();
  std::vector<double> mean(dim, 0.0);
  for (const auto& v : vectors) {
    for (std::size_t j = 0; j < std::min(v.size(), dim); ++j) mean[j] += v[j];
  }
  for (double& m : mean) m /= static_cast<double>(vectors.size());
  std::vector<std::vector<double>> centred;
  for (const auto& v : vectors) {
    std::vector<double> row(std::min(v.size(), dim));
    for (std::size_t j = 0; j < row.size(); ++j) row[j] = static_cast<double>(v[j]) - mean[j];
    centred.push_back(std::move(row));
  }
  const auto first = principal_axis(centred, dim);
  const auto second = principal_axis(centred, dim, std::span<const double>(first));
  std::vector<vantorel_search::umap::Point2> points;
  for (const auto& row : centred) {
    double x = 0, y = 0;
    for (std::size_t j = 0; j < row.size(); ++j) {
      x += row[j] * first[j];
      y += row[j] * second[j];
    }
    points.push_back({static_cast<float>(x), static_cast<float>(y)});
  }
  return points;
}

}  // namespace

TEST(Pca2d, GivesTheAxesAndSignsOfThePowerIterationOverTheRows) {
  struct Case {
    const char* name;
    std::vector<std::vector<float>> vectors;
  };
  std::vector<Case> cases;
  cases.push_back({"three points", vantorel_search_testing::clustered_unit_vectors(3, 1, 5, 0.2f, 1).vectors});
  // More vectors than components (the scatter-matrix path), over several blocks of
  // vectors and pieces of columns, with clusters to give it shape.
  cases.push_back({"clustered", vantorel_search_testing::clustered_unit_vectors(600, 6, 300, 0.1f, 2).vectors});
  // Fewer vectors than components.
  cases.push_back({"wide", vantorel_search_testing::clustered_unit_vectors(20, 3, 1100, 0.1f, 3).vectors});
  auto ragged = vantorel_search_testing::clustered_unit_vectors(90, 4, 24, 0.1f, 4).vectors;
  ragged[5].resize(10);
  ragged[50].resize(30, 0.5f);
  cases.push_back({"ragged", ragged});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto expected = projection_on_rows(c.vectors);
    const auto points = pca_2d(c.vectors);
    ASSERT_EQ(points.size(), expected.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      EXPECT_NEAR(points[i].x, expected[i].x, 1e-5) << i;
      EXPECT_NEAR(points[i].y, expected[i].y, 1e-5) << i;
    }
  }
}
