#include "extract/skeleton_geometry.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/extract_skeleton/drawing.h"

namespace dactyra {
namespace {

using testing_support::Draw;

TEST(CrossingNumber, CountsSeparateRunsOfRidgeNeighbours) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    int expected;
  };
  const Case cases[] = {
      {"isolated", {"...", ".#.", "..."}, 0},
      {"end", {"...", ".##", "..."}, 1},
      {"end with a bent neighbour run", {"..#", ".##", "..."}, 1},
      {"ridge", {"...", "###", "..."}, 2},
      {"diagonal ridge", {"#..", ".#.", "..#"}, 2},
      {"bifurcation", {"#.#", ".#.", ".#."}, 3},
      {"T junction", {"...", "###", ".#."}, 3},
      {"crossing", {".#.", "###", ".#."}, 4},
      {"full neighbourhood", {"###", "###", "###"}, 0},
  };
  for (const Case& c : cases) {
    const Image image = Draw(c.rows);
    EXPECT_EQ(CrossingNumber(image, 1, 1), c.expected) << c.name;
  }
}

TEST(CrossingNumber, TreatsPixelsOutsideTheImageAsWhite) {
  const Image image = Draw({"#..", "#..", "..."});
  EXPECT_EQ(CrossingNumber(image, 0, 0), 1);
  EXPECT_EQ(CrossingNumber(image, 0, 1), 1);
}

TEST(NextRidgePixel, PrefersSideNeighboursBeforeDiagonals) {
  // NE and S are both ridge pixels: S comes first in trace order.
  Image image = Draw({"..#", ".#.", ".#."});
  PixelPoint next;
  ASSERT_TRUE(NextRidgePixel(image, 1, 1, &next));
  EXPECT_EQ(next, (PixelPoint{1, 2}));
  image = Draw({"...", ".#.", "..."});
  EXPECT_FALSE(NextRidgePixel(image, 1, 1, &next));
}

TEST(TraceRidgeEnd, StopsBeforeABifurcationAndWhitensThePath) {
  Image image = Draw({
      "............",
      ".......#....",
      ".######.....",
      ".......#....",
      "............",
  });
  const Image original = image;
  std::vector<PixelPoint> path;
  const int steps = TraceRidgeEnd(image, 1, 2, 20, path);
  // Five steps reach the bifurcation at (6, 2), whose crossing number is then 2.
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(path.back(), (PixelPoint{6, 2}));
  for (const PixelPoint& p : path) EXPECT_EQ(image.at(p.x, p.y), kWhite);
  RestoreRidge(image, path);
  EXPECT_EQ(std::vector<uint8_t>(image.data(), image.data() + 60),
            std::vector<uint8_t>(original.data(), original.data() + 60));
}

TEST(DigitalLine, RunsEightConnectedFromEndToEnd) {
  const PixelPoint ends[][2] = {
      {{0, 0}, {7, 3}}, {{5, 5}, {-2, 1}}, {{3, 3}, {3, -4}}, {{0, 0}, {0, 0}}, {{2, 9}, {8, 3}}};
  std::vector<PixelPoint> points;
  for (const auto& e : ends) {
    DigitalLine(e[0], e[1], points);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.front(), e[0]);
    EXPECT_EQ(points.back(), e[1]);
    const int span = std::max(std::abs(e[1].x - e[0].x), std::abs(e[1].y - e[0].y));
    EXPECT_EQ(static_cast<int>(points.size()), span + 1);
    for (size_t k = 1; k < points.size(); ++k) {
      EXPECT_LE(std::abs(points[k].x - points[k - 1].x), 1);
      EXPECT_LE(std::abs(points[k].y - points[k - 1].y), 1);
    }
  }
}

}  // namespace
}  // namespace dactyra
