// The scene diagnosis: what a world holds (objects, faces, the heaviest
// models, its texture files with their sizes and memory) and the
// optimisation suggestions drawn from it, as lines of text.
//
// The figures are gathered once (gather_* below); each part of the text is
// made by its own function over them, so every line can be checked alone.
// Texture files are read as little as possible: the header of each file
// once, and the whole of a file only when another texture file has exactly
// its size (both then hashed to find pictures stored twice); no file is read
// twice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/types.h"

class CBaseWorld;

namespace worldinfo {

// The heaviest models listed by the statistics.
constexpr int kHeaviestModels = 10;
// A model with more faces than this is named by the suggestions.
constexpr std::int64_t kManyFaces = 20000;
// A texture whose picture has a side longer than this is named.
constexpr int kLargeSide = 2048;
// The longest list under one suggestion; the rest is counted.
constexpr int kListedItems = 20;

struct ModelFigures {
  std::string name;
  std::int64_t faces = 0;
  std::int64_t vertices = 0;
};

// What the scene holds, without reading any file.
struct SceneFigures {
  int models = 0;
  int cameras = 0;
  int functions = 0;
  int groups = 0;
  int sounds = 0;
  std::int64_t faces = 0;  // over every model's mesh
  std::int64_t vertices = 0;
  // The models with the most faces (at most kHeaviestModels, none without
  // faces), most first; models of equal faces in scene order.
  std::vector<ModelFigures> heaviest;
  // Every model above kManyFaces, most first.
  std::vector<ModelFigures> many_faces;
};

// One texture file the scene's objects name (models' materials, the sky
// box, the sun and its flares, the user-interface panels).
struct TextureFacts {
  std::string path;   // the file's absolute name
  std::string shown;  // as the text names it: relative to the scene's folder when inside it
  bool used = false;  // an enabled handle of the scene names it
  bool animated = false;
  bool exists = false;    // a regular file is there
  int error = 0;          // when not: why (an errno value or the one reader's refusal)
  bool readable = false;  // the picture's size is known
  int width = 0;          // the picture in the file
  int height = 0;
  std::string kind;  // "PNG", "JPEG", "DDS DXT1" ...
  bool loaded = false;
  int frames = 0;  // textures built (frames of an animation)
  // The texture as built, or as it would be built: size and format (0 when
  // unknown).
  int tex_width = 0;
  int tex_height = 0;
  gfx::Format tex_format = gfx::FMT_UNKNOWN;
  // Bytes the built texture takes, or would take; -1 when unknown.
  std::int64_t memory = -1;
};

struct TextureFigures {
  // Most memory first (unknown last), then by shown name.
  std::vector<TextureFacts> textures;
  // Groups of textures holding the same bytes (indices into textures, in
  // order), in the order of their first member.
  std::vector<std::vector<std::size_t>> duplicates;
};

SceneFigures gather_scene(const CBaseWorld& w);
TextureFigures gather_textures(const CBaseWorld& w);

// "模型: 3" ... "声音: 0", "面数: ...", "顶点数: ...": the short list the
// start-up window shows as well.
std::vector<std::string> count_lines(const SceneFigures& s);
// The counts, then the heaviest models.
std::vector<std::string> statistics_lines(const SceneFigures& s);
// Totals of the texture files, then one line per file.
std::vector<std::string> texture_lines(const TextureFigures& t);
// Each suggestion a heading followed by its items; one line saying that
// there is nothing to suggest when there is none.
std::vector<std::string> suggestion_lines(const SceneFigures& s, const TextureFigures& t);
// The whole diagnosis: the three parts under their headings.
std::string compose(const SceneFigures& s, const TextureFigures& t);

// Bytes as a reader takes them in: "512 B", "341.3 KB", "4.00 MB" (1 KB =
// 1024 bytes).
std::string memory_text(std::int64_t bytes);

}  // namespace worldinfo
