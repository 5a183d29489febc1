/*
 * Rasterises the default icon at any square size from a fixed 32-unit layout. Each pixel is split
 * into 4×4 sample points. The samples inside the rounded square give its opacity, and the share of
 * those also on the shield outline or the check stroke blends the row's blue towards white.
 * default_window_icon keeps one 32-pixel copy, drawn on first use; draw_window_icon draws a fresh
 * buffer on each call.
 */
#include "context/window_icon.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace talvo {
namespace {

struct Point {
  double x;
  double y;
};

struct Colour {
  double r;
  double g;
  double b;
};

constexpr double kSize = WindowIcon::kWidth;
constexpr double kCornerRadius = 7.0;
constexpr int kSubsamples = 4;  // per axis, for smooth edges
constexpr double kShieldStroke = 2.0;
constexpr double kCheckStroke = 2.4;
constexpr Colour kTopBlue{0x3B, 0x82, 0xF6};
constexpr Colour kBottomBlue{0x1D, 0x4E, 0xD8};
constexpr Colour kWhite{0xFF, 0xFF, 0xFF};

// Projects p onto the line through a and b, clamps the projection to the segment's ends, then
// measures to that nearest point.
double distance_to_segment(Point p, Point a, Point b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double along =
      std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p.x - (a.x + along * dx), p.y - (a.y + along * dy));
}

// Smallest distance to any segment between neighbouring points; `closed` also counts the segment
// from the last point back to the first.
double distance_to_polyline(Point p, std::span<const Point> points, bool closed) {
  double nearest = INFINITY;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    nearest = std::min(nearest, distance_to_segment(p, points[i], points[i + 1]));
  }
  if (closed) nearest = std::min(nearest, distance_to_segment(p, points.back(), points.front()));
  return nearest;
}

// Clamping into the inner square [7, 25] finds the nearest point of the straight-edged core. For
// example, (0, 0) clamps to (7, 7), about 9.9 away, so the corner is cut off; any point inside the
// core is 0 away.
bool inside_rounded_square(Point p) {
  const double cx = std::clamp(p.x, kCornerRadius, kSize - kCornerRadius);
  const double cy = std::clamp(p.y, kCornerRadius, kSize - kCornerRadius);
  return std::hypot(p.x - cx, p.y - cy) <= kCornerRadius;
}

Point quadratic(Point from, Point control, Point to, double t) {
  const double u = 1.0 - t;
  return {u * u * from.x + 2 * u * t * control.x + t * t * to.x,
          u * u * from.y + 2 * u * t * control.y + t * t * to.y};
}

// Flat shoulders, straight sides, then curved flanks meeting in a point.
std::vector<Point> shield_outline() {
  constexpr int kCurveSteps = 8;
  const Point right_hip{24.0, 15.0};
  const Point tip{16.0, 27.0};
  const Point left_hip{8.0, 15.0};
  // 20 points in all: the top, the right shoulder and hip, eight steps down to the tip, eight
  // steps up to the left hip, then the left shoulder. The steps start at 1, so the hip and the tip
  // are not repeated.
  std::vector<Point> points{{16.0, 5.0}, {24.0, 8.0}, right_hip};
  for (int step = 1; step <= kCurveSteps; ++step) {
    points.push_back(quadratic(right_hip, {23.5, 22.5}, tip, double(step) / kCurveSteps));
  }
  for (int step = 1; step <= kCurveSteps; ++step) {
    points.push_back(quadratic(tip, {8.5, 22.5}, left_hip, double(step) / kCurveSteps));
  }
  points.push_back({8.0, 8.0});
  return points;
}

constexpr Point kCheck[] = {{12.0, 15.5}, {15.0, 18.8}, {20.5, 12.0}};

// White within half a stroke of a line: 1 unit of the closed shield outline, or 1.2 units of the
// open check mark.
bool on_white_mark(Point p, std::span<const Point> shield) {
  return distance_to_polyline(p, shield, true) <= kShieldStroke / 2 ||
         distance_to_polyline(p, kCheck, false) <= kCheckStroke / 2;
}

Colour mix(Colour from, Colour to, double share) {
  return {from.r + (to.r - from.r) * share, from.g + (to.g - from.g) * share,
          from.b + (to.b - from.b) * share};
}

// Clamps to 0–255, then rounds to the nearest integer.
unsigned char channel(double value) {
  return static_cast<unsigned char>(std::lround(std::clamp(value, 0.0, 255.0)));
}

// The shapes are laid out on a 32-unit square; a pixel covers size/32 units.
void draw_icon(std::span<unsigned char> rgba, std::uint32_t size) {
  const std::vector<Point> shield = shield_outline();
  // Layout units per pixel: 1 at 32 pixels, 0.5 at 64.
  const double unit = kSize / size;
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      int covered = 0;
      int white = 0;
      for (int sy = 0; sy < kSubsamples; ++sy) {
        for (int sx = 0; sx < kSubsamples; ++sx) {
          // Sample centres sit at 0.125, 0.375, 0.625 and 0.875 of the pixel on each axis.
          const Point p{(x + (sx + 0.5) / kSubsamples) * unit,
                        (y + (sy + 0.5) / kSubsamples) * unit};
          if (!inside_rounded_square(p)) continue;
          ++covered;
          if (on_white_mark(p, shield)) ++white;
        }
      }
      // The gradient is taken at the row's centre, so the top row is nearly kTopBlue and the
      // bottom row nearly kBottomBlue.
      const Colour blue = mix(kTopBlue, kBottomBlue, (y + 0.5) / size);
      // With 12 covered samples, 3 of them white, the colour lies a quarter of the way to white.
      const Colour colour = covered == 0 ? blue : mix(blue, kWhite, double(white) / covered);
      unsigned char* pixel = &rgba[(std::size_t{y} * size + x) * 4];
      pixel[0] = channel(colour.r);
      pixel[1] = channel(colour.g);
      pixel[2] = channel(colour.b);
      // Opacity is coverage: 8 of 16 samples give round(127.5) = 128. A pixel with no covered
      // sample keeps the blue but is fully transparent.
      pixel[3] = channel(255.0 * covered / (kSubsamples * kSubsamples));
    }
  }
}

WindowIcon default_icon() {
  WindowIcon icon{};
  draw_icon(icon.rgba, WindowIcon::kWidth);
  return icon;
}

}  // namespace

const WindowIcon& default_window_icon() {
  static const WindowIcon icon = default_icon();
  return icon;
}

std::vector<unsigned char> draw_window_icon(std::uint32_t size) {
  // A size of 0 gives an empty buffer, because the drawing loops never run.
  std::vector<unsigned char> rgba(std::size_t{size} * size * 4);
  draw_icon(rgba, size);
  return rgba;
}

}  // namespace talvo
