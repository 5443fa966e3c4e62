// Drawing the icon with coverage-based anti-aliasing (4 × 4 samples per pixel).
#include "vantorel_lib/app_icon.hpp"

#include <algorithm>
#include <cmath>

namespace vantorel_lib::app_icon {
namespace {

// Distance from point p to the segment a–b.
double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  // t is the foot of the perpendicular as a fraction of the segment; clamping keeps it between the
  // ends. The two ends must differ, or this divides by zero.
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Clamps the point into the inner square from 0.26 to 0.74 and measures the distance to it, which
// rounds the corners. (0.5, 0.07) is 0.19 away and inside; (0.08, 0.08) is about 0.25 away and
// outside.
bool inside_rounded_square(double x, double y) {
  constexpr double kMargin = 0.06, kRadius = 0.2;
  const double lo = kMargin + kRadius, hi = 1.0 - kMargin - kRadius;
  const double cx = std::clamp(x, lo, hi), cy = std::clamp(y, lo, hi);
  return std::hypot(x - cx, y - cy) <= kRadius;
}

// Two strokes meet at (0.5, 0.74); y grows downwards, so they form a V. kStroke is half the line's
// width.
bool on_letter(double x, double y) {
  constexpr double kStroke = 0.075;
  return segment_distance(x, y, 0.3, 0.28, 0.5, 0.74) <= kStroke ||
         segment_distance(x, y, 0.7, 0.28, 0.5, 0.74) <= kStroke;
}

}  // namespace

std::vector<std::uint8_t> draw_rgba(int size) {
  std::vector<std::uint8_t> pixels(static_cast<size_t>(size) * size * 4);
  constexpr int kSamples = 4;
  for (int row = 0; row < size; ++row) {
    for (int column = 0; column < size; ++column) {
      int square = 0, letter = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = (column + (sx + 0.5) / kSamples) / size;
          const double y = (row + (sy + 0.5) / kSamples) / size;
          if (!inside_rounded_square(x, y)) continue;
          ++square;
          if (on_letter(x, y)) ++letter;
        }
      }
      const double total = kSamples * kSamples;
      // Divided by the covered samples, not all 16, so edge pixels keep their full colour and only
      // alpha fades. With 8 covered and 4 on the letter, red is 167 and alpha 128.
      const double white = square > 0 ? static_cast<double>(letter) / square : 0.0;
      auto* pixel = &pixels[(static_cast<size_t>(row) * size + column) * 4];
      pixel[0] = static_cast<std::uint8_t>(std::lround(79 + (255 - 79) * white));
      pixel[1] = static_cast<std::uint8_t>(std::lround(70 + (255 - 70) * white));
      pixel[2] = static_cast<std::uint8_t>(std::lround(229 + (255 - 229) * white));
      pixel[3] = static_cast<std::uint8_t>(std::lround(255 * square / total));
    }
  }
  return pixels;
}

}  // namespace vantorel_lib::app_icon
