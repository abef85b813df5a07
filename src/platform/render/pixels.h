#pragma once
// An RGBA picture in memory (row 0 is the top), and PNG files of it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace kelto {

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  bool Empty() const { return width <= 0 || height <= 0; }
  // The colour at (x, y) with y from the TOP; out-of-range reads transparent black.
  Color At(int x, int y) const;
  // The same with y from the bottom, like screen points.
  Color AtScreen(int x, int y) const { return At(x, height - 1 - y); }
};

bool WritePng(const std::filesystem::path& path, const Pixels& pixels, std::string& error);
bool ReadPng(const std::filesystem::path& path, Pixels& pixels, std::string& error);

}  // namespace kelto
