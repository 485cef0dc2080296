#pragma once
// FreeType's library and face handles, each freed with its owner. For the
// font readers of this folder (render/fonts.cc, render/run_measure.cc);
// nothing else includes FreeType.

#include <ft2build.h>
#include FT_FREETYPE_H

namespace quorvane {

struct FtLibrary {
  FT_Library lib = nullptr;
  FtLibrary() {
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  ~FtLibrary() {
    if (lib) FT_Done_FreeType(lib);
  }
  FtLibrary(const FtLibrary&) = delete;
  FtLibrary& operator=(const FtLibrary&) = delete;
};

struct FtFace {
  FT_Face face = nullptr;
  FtFace() = default;
  ~FtFace() {
    if (face) FT_Done_Face(face);
  }
  FtFace(const FtFace&) = delete;
  FtFace& operator=(const FtFace&) = delete;
};

}  // namespace quorvane
