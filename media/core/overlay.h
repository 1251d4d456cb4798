// Burnt-in subtitles: a rasterised text's coverage made into a white text
// with a dark outline and a soft edge, and drawn onto planar 4:2:0 frames.
// Portable; the rasterising itself is the platform's.
#pragma once

#include <cstdint>
#include <vector>

namespace media {

// 8-bit coverage, row after row, no padding.
struct Coverage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> value;
};

// The text's body and its outline as two coverages of one size.
struct SubtitleImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> body;
  std::vector<uint8_t> border;
};

// The outline grows the glyphs by `outline` pixels (a disc); `blur` softens
// the outline's edge by that radius. The image is larger than the glyphs by
// outline + blur on every side.
SubtitleImage MakeSubtitleImage(const Coverage& glyphs, int outline, int blur);

// A frame's planes (Y full size, U and V halved in both directions, rounding up).
struct FramePlanes {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  int yStride;
  int cStride;
  int width;
  int height;
};

// Draws the image with its top left corner at (x, y), clipped to the frame:
// outline black, body white (video levels 16 and 235), chroma towards grey
// under both.
void DrawSubtitle(const SubtitleImage& image, int x, int y, const FramePlanes& frame);

// Where a subtitle of this size stands: centred, its bottom a little above
// the frame's bottom edge.
void SubtitlePosition(int imageWidth, int imageHeight, int frameWidth, int frameHeight, int* x,
                      int* y);

// The text's size in pixels (the font's em height) for a picture: `scale`
// percent of its diagonal.
int SubtitleFontPixels(double scale, int frameWidth, int frameHeight);

}  // namespace media
