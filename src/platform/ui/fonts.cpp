/*
 * Bakes the default font and the content fonts into one ImGui atlas, then measures text with the
 * same fonts that drawing fetches through FindFont. The first call of FontLibrary::Global() builds
 * everything: the constructor picks the content directory, Build adds the default font and then
 * the folder's files, and the atlas is rasterised last. From then on Impl::Find maps a name,
 * weight and size to one baked font for both measuring and drawing.
 */
#include "platform/ui/fonts.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/ui/backend/font_atlas.h"
#include "platform/ui/utf8.h"

namespace kelto {

namespace fs = std::filesystem;

namespace {
// Baked pixel sizes: a text is drawn from the smallest one at least 90% of its size.
constexpr float kBakedSizes[] = {16, 28, 48};
constexpr const char* kSystemRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kSystemBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Pairs of first and last code point, closed by 0. ImGui keeps the pointer instead of a copy, so
// the array must outlive the build.
const ImWchar kGlyphRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x20AC, 0x20AC, 0};
}  // namespace

struct FontLibrary::Impl {
  ImFontAtlas atlas;
  // name → [regular, bold] → one font per baked size
  std::map<std::string, std::array<std::vector<ImFont*>, 2>, std::less<>> fonts;

  // weight is the slot, 0 regular or 1 bold. The map is written only after each size has loaded,
  // so a failure leaves no half-filled entry.
  bool AddFile(const std::string& name, int weight, const std::string& path) {
    std::vector<ImFont*> sizes;
    for (float size : kBakedSizes) {
      ImFontConfig config;
      config.OversampleH = 2;
      config.OversampleV = 1;
      ImFont* font = atlas.AddFontFromFileTTF(path.c_str(), size, &config, kGlyphRanges);
      if (!font) return false;
      sizes.push_back(font);
    }
    fonts[name][std::size_t(weight)] = std::move(sizes);
    return true;
  }

  void Build(const fs::path& contentDirectory) {
    std::error_code ec;
    bool system = fs::exists(kSystemRegular, ec);
    if (system && AddFile("Default", 0, kSystemRegular)) {
      // Without a usable bold file the regular fonts fill the bold slot too, so Find meets no
      // empty list.
      if (!fs::exists(kSystemBold, ec) || !AddFile("Default", 1, kSystemBold))
        fonts["Default"][1] = fonts["Default"][0];
    } else {
      Log::Warning(Cat("[UI] ", kSystemRegular,
                       " is missing (Debian package fonts-dejavu-core); texts use the built-in "
                       "pixel font."));
      std::vector<ImFont*> sizes;
      for (float size : kBakedSizes) {
        ImFontConfig config;
        config.SizePixels = size;
        sizes.push_back(atlas.AddFontDefault(&config));
      }
      fonts["Default"] = {sizes, sizes};
    }
    fs::path folder = contentDirectory / "assets" / "font";
    if (!contentDirectory.empty() && fs::is_directory(folder, ec)) {
      std::vector<fs::path> files;
      for (auto& entry : fs::directory_iterator(folder, ec)) {
        auto ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".ttf" || ext == ".otf"))
          files.push_back(entry.path());
      }
      // Directory order is unspecified. Sorted, Title.otf comes before Title.ttf and takes the
      // name; the second is then skipped, unless the first could not be read.
      std::sort(files.begin(), files.end());
      for (auto& file : files) {
        std::string name = file.stem().string();
        if (name == "Default" || fonts.count(name)) continue;
        // Bad font files are refused by the rasteriser, which reports nothing; check the magic.
        if (!LooksLikeFont(file) || !AddFile(name, 0, file.string())) {
          Log::Warning(Cat("[UI] Font \"", file.filename().string(), "\" cannot be read."));
          fonts.erase(name);
          continue;
        }
        fonts[name][1] = fonts[name][0];
      }
    }
    atlas.Build();
  }

  static bool LooksLikeFont(const fs::path& file) {
    std::FILE* f = std::fopen(file.string().c_str(), "rb");
    if (!f) return false;
    unsigned char magic[4] = {};
    bool ok = std::fread(magic, 1, 4, f) == 4;
    std::fclose(f);
    // TrueType 0x00010000, "true", "OTTO" (CFF)
    return ok && ((magic[0] == 0 && magic[1] == 1 && magic[2] == 0 && magic[3] == 0) ||
                  std::equal(magic, magic + 4, "true") || std::equal(magic, magic + 4, "OTTO"));
  }

  // Takes the first baked size that reaches 90% of the request: 30 needs 27 and gets 28, 32 needs
  // 28.8 and gets 48, while 60 needs 54 and falls back to an enlarged 48. The baked sizes must
  // stay in ascending order for this. Default must exist, as unknown names end there unchecked.
  ImFont* Find(std::string_view name, bool bold, float size) {
    auto it = fonts.find(name.empty() ? std::string_view("Default") : name);
    if (it == fonts.end()) it = fonts.find("Default");
    const auto& sizes = it->second[bold ? 1 : 0];
    for (std::size_t i = 0; i < sizes.size(); ++i)
      if (kBakedSizes[i] >= size * 0.9f) return sizes[i];
    return sizes.back();
  }
};

FontLibrary::FontLibrary() : impl(std::make_unique<Impl>()) {
  World* world = World::CurrentOrNull();
  fs::path directory = world && world->SharedContent() && !world->Content().Directory().empty()
                           ? world->Content().Directory()
                           : ContentLibrary::DefaultDirectory();
  impl->Build(directory);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
FontLibrary::~FontLibrary() = default;

FontLibrary& FontLibrary::Global() {
  static FontLibrary library;
  return library;
}

FontLibrary::Impl& FontLibrary::Get() {
  return *impl;
}

float FontLibrary::MeasureWidth(std::string_view font, bool bold, float size,
                                std::string_view text) {
  if (text.empty() || size <= 0) return 0;
  ImFont* f = impl->Find(font, bold, size);
  return f->CalcTextSizeA(size, 1e9f, 0, text.data(), text.data() + text.size()).x;
}

// Measures ever longer prefixes and stops at the first character whose middle lies right of x.
// With prefix widths 10 and 18, x = 12 is past the first middle at 5 but before the second at 14,
// so the result is the start of the second character. Past the last middle it is the text's size.
std::size_t FontLibrary::IndexAtX(std::string_view font, bool bold, float size,
                                  std::string_view text, float x) {
  float previous = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t next = utf8::Next(text, i);
    float width = MeasureWidth(font, bold, size, text.substr(0, next));
    if (x < (previous + width) * 0.5f) return i;
    previous = width;
    i = next;
  }
  return text.size();
}

std::vector<std::string> FontLibrary::FontNames() {
  std::vector<std::string> names;
  for (auto& [name, weights] : impl->fonts) names.push_back(name);
  return names;
}

namespace ui_backend {

ImFontAtlas* SharedFontAtlas() {
  return &FontLibrary::Global().Get().atlas;
}

ImFont* FindFont(std::string_view name, bool bold, float size) {
  return FontLibrary::Global().Get().Find(name, bold, size);
}

}  // namespace ui_backend

}  // namespace kelto
