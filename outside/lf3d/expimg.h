// Screenshots larger than a view: the view's picture rendered at a multiple
// of its size with extra anti-aliasing, written to an image file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CBaseWorld;
class CVport;

namespace expimg {

// The kind of file a path asks for by its extension (case does not matter):
// ".jpg"/".jpeg" JPEG, ".bmp" BMP, ".png" PNG; -1 for anything else.
enum { IMG_JPEG = 0, IMG_BMP = 1, IMG_PNG = 2 };
int image_kind_of(const std::string& path);

// Writes width x height pixels 0xAARRGGBB (rows top first) to the path in
// the kind its extension names; an old file is replaced only once the new
// one is complete. 1 on success, 0 otherwise (and for an unknown kind), with
// the reason in `error` when one is given.
int write_image(const std::string& path, const std::uint32_t* pixels, int width, int height,
                std::string* error = nullptr);

// Receives one block of a picture drawn in blocks: its column and its row
// (both from 0; rows counted from the top block), and width x height
// pixels 0xFFRRGGBB, rows top first, valid during the call.
using BlockSink = std::function<void(int column, int row, const std::uint32_t* pixels, int width, int height)>;

// Draws the view's picture at size times its viewport size as size x size
// blocks, each block the viewport's size: the camera's block mode gives each
// block its off-centre part of the whole projection, drawn into an
// off-screen target (aa times the view's size, each pixel the average of
// aa x aa samples) and handed to `take`, top row of blocks first. The view,
// its camera and the device are left as they were. 1 when every block was
// handed over; 0 for a bad argument, a view without a size or a device, or
// a size the device cannot render.
int render_in_blocks(CBaseWorld* world, CVport* view, int size, int aa, const BlockSink& take);

// Renders the view at (width x size) x (height x size) pixels of its
// viewport, each pixel the average of aa x aa samples, and writes it to the
// path (write_image). The view, its camera and the device are left as they
// were. 1 when the image was written; 0 for a bad argument, an unknown
// extension, a size the device cannot render or a write that failed, with
// the reason (the system's words for a failed write) in `error` when one is
// given.
int exp_img(CBaseWorld* world, const char* path, CVport* view, int size, int aa, std::string* error = nullptr);

}  // namespace expimg
