// The subtitle's outline, soft edge and drawing onto a frame.
#include "media/core/overlay.h"

#include <gtest/gtest.h>

namespace media {
namespace {

Coverage Square(int size) {
  Coverage c;
  c.width = c.height = size;
  c.value.assign(size_t(size) * size, 255);
  return c;
}

TEST(Overlay, OutlineSurroundsTheGlyphsAndBlurSoftensIt) {
  SubtitleImage im = MakeSubtitleImage(Square(4), 2, 0);
  ASSERT_EQ(im.width, 8);
  auto at = [&](const std::vector<uint8_t>& v, int x, int y) {
    return v[size_t(y) * im.width + x];
  };
  EXPECT_EQ(at(im.body, 3, 3), 255);
  EXPECT_EQ(at(im.body, 1, 3), 0);
  EXPECT_EQ(at(im.border, 0, 3), 255);  // two pixels out
  EXPECT_EQ(at(im.border, 0, 0), 0);    // the corner lies outside the disc
  EXPECT_EQ(at(im.border, 1, 1), 255);

  SubtitleImage soft = MakeSubtitleImage(Square(6), 2, 2);
  ASSERT_EQ(soft.width, 14);
  int edge = soft.border[size_t(7) * soft.width + 1];
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, 255);
  EXPECT_EQ(soft.border[size_t(7) * soft.width + 7], 255);
}

TEST(Overlay, DrawnWhiteOnBlackAndClippedAtTheFrameEdges) {
  const int w = 9, h = 7;  // odd: the chroma planes round up
  std::vector<uint8_t> y(w * h, 100), u(5 * 4, 90), v(5 * 4, 200);
  FramePlanes f{y.data(), u.data(), v.data(), w, 5, w, h};
  SubtitleImage im = MakeSubtitleImage(Square(3), 1, 0);  // 5 x 5
  DrawSubtitle(im, 6, 4, f);                              // hangs over right and bottom
  EXPECT_EQ(y[5 * w + 8], 235);                           // body
  EXPECT_EQ(y[4 * w + 8], 16);                            // outline
  EXPECT_EQ(y[4 * w + 5], 100);                           // left of the image
  EXPECT_EQ(u[2 * 5 + 4], 128);
  EXPECT_EQ(v[2 * 5 + 4], 128);
  EXPECT_EQ(u[0], 90);
  DrawSubtitle(im, -100, -100, f);  // wholly outside: nothing
  DrawSubtitle(im, 100, 100, f);

  int x = 0, top = 0;
  SubtitlePosition(200, 30, 720, 404, &x, &top);
  EXPECT_EQ(x, 260);
  EXPECT_LT(top + 30, 404);
  EXPECT_GT(top + 30, 404 - 20);
  EXPECT_EQ(SubtitleFontPixels(4, 720, 405), 33);
}

}  // namespace
}  // namespace media
