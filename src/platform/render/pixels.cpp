/*
 * Reads single colours out of a tightly packed 8-bit RGBA buffer and moves such buffers to and
 * from PNG files through stb. Both file functions return false with a reason in error when they
 * fail, and a failed read leaves the caller's picture as it was.
 */
#include "platform/render/pixels.h"

#include <stb_image.h>
#include <stb_image_write.h>

namespace kelto {

Color Pixels::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
  // Widened before multiplying, so a large picture's index cannot overflow int. In a picture 10
  // wide, (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
  const uint8_t* p = &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
  return {float(p[0]) / 255, float(p[1]) / 255, float(p[2]) / 255, float(p[3]) / 255};
}

bool WritePng(const std::filesystem::path& path, const Pixels& pixels, std::string& error) {
  if (pixels.Empty() || pixels.rgba.size() < std::size_t(pixels.width) * pixels.height * 4) {
    error = "there is no picture to write";
    return false;
  }
  if (!stbi_write_png(path.string().c_str(), pixels.width, pixels.height, 4, pixels.rgba.data(),
                      pixels.width * 4)) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

bool ReadPng(const std::filesystem::path& path, Pixels& pixels, std::string& error) {
  int w = 0, h = 0, channels = 0;
  unsigned char* data = stbi_load(path.string().c_str(), &w, &h, &channels, 4);
  if (!data) {
    error = std::string("cannot read ") + path.string() + ": " + stbi_failure_reason();
    return false;
  }
  pixels.width = w;
  pixels.height = h;
  pixels.rgba.assign(data, data + std::size_t(w) * std::size_t(h) * 4);
  stbi_image_free(data);
  return true;
}

}  // namespace kelto
