#pragma once
// Font metrics of the widget layer and the GUI pass. Fonts are baked once per process at a few
// pixel sizes; a text of any size uses the nearest baked size, scaled, so measurement here and
// drawing agree exactly. Fonts by name:
//   "" or "Default"   DejaVu Sans (the Debian font package), else the built-in pixel font
//   "<name>"          content/assets/font/<name>.ttf (or .otf), when it exists
// A name that is not known falls back to the default font. The line height of a text is its
// pixel size.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelto {

class FontLibrary {
 public:
  // The process's fonts, built on first use from the current world's content directory.
  static FontLibrary& Global();
  ~FontLibrary();

  float MeasureWidth(std::string_view font, bool bold, float size, std::string_view text);
  // The byte index in `text` of the character boundary nearest to `x` pixels from its start.
  std::size_t IndexAtX(std::string_view font, bool bold, float size, std::string_view text,
                       float x);
  std::vector<std::string> FontNames();

  struct Impl;
  Impl& Get();  // for the drawing backend (backend/font_atlas.h)

 private:
  FontLibrary();
  std::unique_ptr<Impl> impl;
};

}  // namespace kelto
