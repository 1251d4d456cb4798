/*
 * Makes a text's coverage into two masks, body and border, and blends them onto a planar 4:2:0
 * frame. MakeSubtitleImage does the costly growing and blurring; DrawSubtitle only reads its
 * result, so one image can be drawn onto many frames. SubtitlePosition works from the size of the
 * image to be placed, padding included, so it comes between the two.
 */
#include "media/core/overlay.h"

#include <algorithm>
#include <cmath>

namespace media {
namespace {

// One pass of a box blur of radius r along rows (horizontal) or columns.
void BoxBlur(std::vector<uint8_t>& v, int w, int h, int r, bool horizontal) {
  if (r <= 0) return;
  std::vector<uint8_t> out(v.size());
  int n = horizontal ? w : h, lines = horizontal ? h : w;
  // One loop serves both directions: `step` leads to the next sample in a line, `lineStep` to the
  // next line.
  int step = horizontal ? 1 : w, lineStep = horizontal ? w : 1;
  for (int l = 0; l < lines; ++l) {
    const uint8_t* in = v.data() + size_t(l) * lineStep;
    uint8_t* o = out.data() + size_t(l) * lineStep;
    int sum = 0;
    // The window around sample 0; what lies outside the image counts as 0.
    for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < n) ? in[size_t(i) * step] : 0;
    for (int i = 0; i < n; ++i) {
      // Divides by the full window even at the edges, so they fade out; adding r rounds to
      // nearest.
      o[size_t(i) * step] = uint8_t((sum + r) / (2 * r + 1));
      // Slides the window by one sample, so the cost does not grow with r. It still needs the old
      // values, hence the separate output buffer.
      int add = i + r + 1, drop = i - r;
      if (add < n) sum += in[size_t(add) * step];
      if (drop >= 0) sum -= in[size_t(drop) * step];
    }
  }
  v.swap(out);
}

// Two box passes each way: close enough to a Gaussian of radius r.
void Blur(std::vector<uint8_t>& v, int w, int h, int r) {
  // A blur of 2 gives boxes of radius 1, whose two passes reach 2 pixels; 0 gives 0, and BoxBlur
  // returns at once.
  int half = (r + 1) / 2;
  for (int pass = 0; pass < 2; ++pass) {
    BoxBlur(v, w, h, half, true);
    BoxBlur(v, w, h, half, false);
  }
}

// Alpha 0 keeps `under`, 255 gives `target`; the 127 rounds to nearest: 100 towards 16 at 128
// gives 58.
uint8_t Mix(uint8_t under, int target, int alpha255) {
  return uint8_t((under * (255 - alpha255) + target * alpha255 + 127) / 255);
}

}  // namespace

SubtitleImage MakeSubtitleImage(const Coverage& glyphs, int outline, int blur) {
  outline = std::max(0, outline);
  blur = std::max(0, blur);
  // Room for the outline and its blur on every side: with 2 and 2, glyphs of 100x20 make an image
  // of 108x28.
  int pad = outline + blur;
  SubtitleImage im;
  im.width = glyphs.width + 2 * pad;
  im.height = glyphs.height + 2 * pad;
  size_t size = size_t(im.width) * im.height;
  im.body.assign(size, 0);
  for (int y = 0; y < glyphs.height; ++y) {
    std::copy_n(glyphs.value.data() + size_t(y) * glyphs.width, glyphs.width,
                im.body.data() + size_t(y + pad) * im.width + pad);
  }
  // The outline: the largest coverage within a disc of radius `outline`.
  im.border = im.body;
  if (outline > 0) {
    std::vector<int> span(2 * outline + 1);
    for (int dy = -outline; dy <= outline; ++dy) {
      // Half the disc's width in each row: a radius of 2 gives 0, 2, 2, 2, 0.
      span[dy + outline] = int(std::floor(std::sqrt(double(outline * outline - dy * dy)) + 0.5));
    }
    for (int y = 0; y < im.height; ++y) {
      for (int x = 0; x < im.width; ++x) {
        uint8_t best = 0;
        // Stops early at 255, as no coverage is larger. The search reads the body, not the border
        // being written, or the outline would feed on itself.
        for (int dy = -outline; dy <= outline && best < 255; ++dy) {
          int yy = y + dy;
          if (yy < 0 || yy >= im.height) continue;
          int s = span[dy + outline];
          const uint8_t* row = im.body.data() + size_t(yy) * im.width;
          for (int xx = std::max(0, x - s); xx <= std::min(im.width - 1, x + s); ++xx)
            best = std::max(best, row[xx]);
        }
        im.border[size_t(y) * im.width + x] = best;
      }
    }
  }
  Blur(im.border, im.width, im.height, blur);
  // The body keeps its own (antialiased) edges: blurred, thin strokes would turn grey.
  return im;
}

void DrawSubtitle(const SubtitleImage& image, int x0, int y0, const FramePlanes& f) {
  int xa = std::max(0, x0), ya = std::max(0, y0);
  int xb = std::min(f.width, x0 + image.width), yb = std::min(f.height, y0 + image.height);
  // Wholly outside the frame.
  if (xa >= xb || ya >= yb) return;
  for (int y = ya; y < yb; ++y) {
    uint8_t* row = f.y + size_t(y) * f.yStride;
    const uint8_t* b = image.border.data() + size_t(y - y0) * image.width;
    const uint8_t* t = image.body.data() + size_t(y - y0) * image.width;
    for (int x = xa; x < xb; ++x) {
      // The border goes first and the body over it, or the outline would darken the text.
      row[x] = Mix(Mix(row[x], 16, b[x - x0]), 235, t[x - x0]);
    }
  }
  // Chroma: each sample covers 2 x 2 pixels; their combined cover turns it grey.
  for (int cy = ya / 2; cy <= (yb - 1) / 2; ++cy) {
    for (int cx = xa / 2; cx <= (xb - 1) / 2; ++cx) {
      int sum = 0, count = 0;
      for (int y = cy * 2; y < std::min(cy * 2 + 2, f.height); ++y) {
        for (int x = cx * 2; x < std::min(cx * 2 + 2, f.width); ++x) {
          ++count;  // a pixel of the frame; outside the image it adds no cover
          if (x < xa || x >= xb || y < ya || y >= yb) continue;
          size_t i = size_t(y - y0) * image.width + (x - x0);
          // What the two layers hide together: 128 and 128 give 192, not 256.
          sum += 255 - (255 - image.border[i]) * (255 - image.body[i]) / 255;
        }
      }
      // At an odd edge of the frame fewer than four pixels count; the clipping ensures at least
      // one.
      int a = sum / count;
      uint8_t* u = f.u + size_t(cy) * f.cStride + cx;
      uint8_t* v = f.v + size_t(cy) * f.cStride + cx;
      *u = Mix(*u, 128, a);
      *v = Mix(*v, 128, a);
    }
  }
}

void SubtitlePosition(int imageWidth, int imageHeight, int frameWidth, int frameHeight, int* x,
                      int* y) {
  *x = (frameWidth - imageWidth) / 2;
  // A fortieth of the height: 12 pixels at 480. An image taller than the room left gets a negative
  // y, which DrawSubtitle clips.
  int margin = std::max(2, frameHeight / 40);
  *y = frameHeight - margin - imageHeight;
}

int SubtitleFontPixels(double scale, int frameWidth, int frameHeight) {
  double diagonal = std::sqrt(double(frameWidth) * frameWidth + double(frameHeight) * frameHeight);
  // For 1280x720 the diagonal is about 1468.6, so 3.5 percent gives 51 pixels.
  return std::max(8, int(diagonal * scale / 100.0 + 0.5));
}

}  // namespace media
