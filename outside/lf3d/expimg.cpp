/*
 * Renders a view's picture at a multiple of its size and writes it to an image file. exp_img
 * allocates the whole output, render_in_blocks draws it piece by piece through the view's camera
 * and hands each averaged block to a callback that copies it into place, and write_image encodes
 * the result by the path's extension. ViewState records the view, camera and device settings
 * before they are changed and puts them back when render_in_blocks returns.
 */
#include "outside/lf3d/expimg.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "core/file/filefun.h"
#include "outside/lf3d/vport.h"
#include "outside/lf3d/world.h"
#include "platform/gfx/device.h"
#include "platform/gfx/texture.h"
#include "platform/imageio/imageio.h"

namespace expimg {

namespace {

constexpr int kJpegQuality = 98;
constexpr const char kUnknownKind[] = "only .jpg, .bmp and .png pictures can be written";

// 0, with the reason where the caller wants one.
int fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return 0;
}

// QImage wraps the caller's pixels without copying them. An empty vector means the encoding
// failed, which write_image tests after its switch.
std::vector<std::uint8_t> encode_png(const std::uint32_t* pixels, int width, int height) {
  // The pixels are 0xAARRGGBB words, QImage's ARGB32 layout.
  const QImage img(reinterpret_cast<const uchar*>(pixels), width, height, width * 4, QImage::Format_ARGB32);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!img.save(&buffer, "PNG")) return {};
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Undoes what exp_img changed on the view, its camera and the device, in
// every way out of it.
struct ViewState {
  CVport* view;
  gfx::Device* dev;
  // Has to stay declared before client_w and client_h: members are initialised in declaration
  // order and both are computed from it. A view 1600 wide at scale 2 has a client width of 800.
  int aa_scale;
  int client_w, client_h;
  SSBlockInfo ss;
  gfx::Viewport viewport{};
  gfx::Texture* target = nullptr;
  gfx::DepthSurface* depth = nullptr;
  // Null until render_in_blocks creates them; owned here, so the destructor releases whichever of
  // the two exist.
  gfx::Texture* own_target = nullptr;
  gfx::DepthSurface* own_depth = nullptr;

  ViewState(CVport* v, gfx::Device* d) : view(v), dev(d), aa_scale(v->get_aa_scale()),
        client_w(v->get_width() / std::max(1, aa_scale)),
        client_h(v->get_height() / std::max(1, aa_scale)),
        ss(v->get_camera().get_ss_info()) {
    dev->get_viewport(viewport);
    target = dev->get_render_target();
    depth = dev->get_depth_stencil_surface();
  }
  // The device gets its former surfaces back before the off-screen ones are released, so it is not
  // left drawing into them. The scale is restored before the client size, the same order
  // render_in_blocks uses to change them.
  ~ViewState() {
    dev->set_render_target(target, depth);
    dev->set_viewport(viewport);
    if (own_target) own_target->Release();
    if (own_depth) own_depth->Release();
    view->get_camera().get_ss_info() = ss;
    view->set_aa_scale(aa_scale);
    view->update_aera_for_client_size(client_w, client_h);
  }
  // A copy would release the same surfaces a second time.
  ViewState(const ViewState&) = delete;
  ViewState& operator=(const ViewState&) = delete;
};

}  // namespace

int image_kind_of(const std::string& path) {
  std::string ext = filefun::get_file_ext(path, 1);
  // The cast to unsigned char matters: tolower is undefined for negative values, which bytes of a
  // non-ASCII name can be.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (ext == ".jpg" || ext == ".jpeg") return IMG_JPEG;
  if (ext == ".bmp") return IMG_BMP;
  if (ext == ".png") return IMG_PNG;
  return -1;
}

int write_image(const std::string& path, const std::uint32_t* pixels, int width, int height, std::string* error) {
  if (!pixels || width <= 0 || height <= 0) return fail(error, filefun::error_text(EINVAL));
  std::vector<std::uint8_t> bytes;
  std::string why;
  switch (image_kind_of(path)) {
    case IMG_BMP: bytes = platform::imageio::encode_bmp24(pixels, width, height, std::size_t(width), true); break;
    case IMG_JPEG: {
      // JPEG takes three bytes per pixel in the order red, green, blue, and alpha is dropped:
      // 0xFF102030 becomes 0x10, 0x20, 0x30.
      std::vector<std::uint8_t> rgb(std::size_t(width) * std::size_t(height) * 3);
      for (std::size_t i = 0, n = std::size_t(width) * std::size_t(height); i < n; ++i) {
        rgb[i * 3] = std::uint8_t(pixels[i] >> 16);
        rgb[i * 3 + 1] = std::uint8_t(pixels[i] >> 8);
        rgb[i * 3 + 2] = std::uint8_t(pixels[i]);
      }
      if (!platform::imageio::encode_jpeg(rgb.data(), width, height, 3, kJpegQuality, bytes, &why))
        return fail(error, "cannot encode the picture: " + why);
      break;
    }
    case IMG_PNG: bytes = encode_png(pixels, width, height); break;
    default: return fail(error, kUnknownKind);
  }
  // The BMP and PNG encoders give no reason of their own; an empty result is their only sign of
  // failure here.
  if (bytes.empty()) return fail(error, "cannot encode the picture");
  if (!platform::imageio::write_file_replacing(path, bytes.data(), bytes.size(), &why)) return fail(error, why);
  return 1;
}

int render_in_blocks(CBaseWorld* world, CVport* view, int size, int aa, const BlockSink& take) {
  if (!world || !view || size < 1 || aa < 1 || !take) return 0;
  gfx::Device* dev = view->get_dev();
  if (!dev || dev->is_lost()) return 0;
  const int w = view->get_width(), h = view->get_height();
  if (w <= 0 || h <= 0) return 0;
  // Each block of the large picture is the view's size times the sampling.
  const std::int64_t bw = std::int64_t(w) * aa, bh = std::int64_t(h) * aa;
  const gfx::Caps& caps = dev->caps();
  // The products are 64-bit so that a large aa cannot wrap around and pass this test. Nothing has
  // been changed yet, so the returns up to here need no undoing.
  if (bw > std::int64_t(caps.max_texture_width) || bh > std::int64_t(caps.max_texture_height)) return 0;

  // Built before the surfaces are created, so a target whose depth surface then fails is still
  // released on return.
  ViewState state(view, dev);
  if (gfx::failed(gfx::Texture::create(dev, std::uint32_t(bw), std::uint32_t(bh), 1, gfx::USAGE_RENDERTARGET,
                                       gfx::FMT_X8R8G8B8, gfx::POOL_DEFAULT, &state.own_target)) ||
      gfx::failed(gfx::DepthSurface::create(dev, std::uint32_t(bw), std::uint32_t(bh), gfx::FMT_D24S8, 0,
                                            &state.own_depth)))
    return 0;
  // The view's present width and height serve as the client size, so at the new scale its area
  // matches the bw x bh target.
  view->set_aa_scale(aa);
  view->update_aera_for_client_size(w, h);
  // A reference into the camera itself: each assignment in the loop below changes the projection
  // of the next drawing. With size 1 the block flag stays 0, as the single block is the whole
  // picture.
  SSBlockInfo& ss = view->get_camera().get_ss_info();

  std::vector<std::uint32_t> block;
  std::vector<std::uint32_t> filtered(std::size_t(w) * std::size_t(h));
  const int samples = aa * aa;
  for (int row = 0; row < size; ++row) {
    for (int col = 0; col < size; ++col) {
      // Rows of blocks count from the bottom.
      ss = SSBlockInfo{size > 1 ? 1 : 0, std::uint32_t(size), std::uint32_t(col), std::uint32_t(row)};
      if (gfx::failed(dev->set_render_target(state.own_target, state.own_depth))) return 0;
      dev->set_viewport(view->get_rect());
      dev->begin_scene();
      view->erase_bg_outof_work_aera();
      view->erase_bg_of_work_aera();
      dev->set_transform(gfx::TS_WORLD, gfx::Matrix::identity());
      world->prepare_render_in_view(view);
      world->render_in_view(view, 0);
      dev->end_scene();
      // A failure here can come after some blocks were already handed over, so a sink's result is
      // complete only when 1 is returned.
      if (gfx::failed(state.own_target->read_back(gfx::Rect{0, 0, long(bw), long(bh)}, block))) return 0;
      for (int y = 0; y < h; ++y) {
        std::uint32_t* dst = &filtered[std::size_t(y) * std::size_t(w)];
        for (int x = 0; x < w; ++x) {
          unsigned r = 0, g = 0, b = 0;
          for (int sy = 0; sy < aa; ++sy) {
            // With w 800 and aa 2, bw is 1600, and pixel x 3, y 1 averages columns 6 and 7 of
            // sample rows 2 and 3.
            const std::uint32_t* src = &block[(std::size_t(y) * aa + sy) * std::size_t(bw) + std::size_t(x) * aa];
            for (int sx = 0; sx < aa; ++sx) {
              r += (src[sx] >> 16) & 0xFF;
              g += (src[sx] >> 8) & 0xFF;
              b += src[sx] & 0xFF;
            }
          }
          // Adding half the sample count rounds to nearest: a sum of 10 over 4 samples gives (10 +
          // 2) / 4 = 3. Alpha is forced to 0xFF because the target's format stores none, and a PNG
          // would keep whatever stood there.
          const unsigned half = unsigned(samples) / 2;
          dst[x] = 0xFF000000u | (((r + half) / samples) << 16) | (((g + half) / samples) << 8) | ((b + half) / samples);
        }
      }
      // Turns the bottom-up row into one counted from the top: with size 3, drawn row 0 is handed
      // over as row 2.
      take(col, size - 1 - row, filtered.data(), w, h);
    }
  }
  return 1;
}

int exp_img(CBaseWorld* world, const char* path, CVport* view, int size, int aa, std::string* error) {
  if (!world || !path || !*path || !view || size < 1 || aa < 1) return fail(error, filefun::error_text(EINVAL));
  // Tested before drawing, so an unknown extension does not cost a full render.
  if (image_kind_of(path) < 0) return fail(error, kUnknownKind);
  const int w = view->get_width(), h = view->get_height();
  if (w <= 0 || h <= 0) return fail(error, "the view has no size");
  const std::int64_t out_w = std::int64_t(w) * size, out_h = std::int64_t(h) * size;
  // Limits the buffer allocated next, which holds the whole picture at once.
  if (out_w * out_h > std::int64_t(platform::imageio::kDefaultMaxPixels)) return fail(error, "the picture is too large");

  std::vector<std::uint32_t> out(std::size_t(out_w) * std::size_t(out_h));
  // Here bw and bh are the averaged block's size, equal to w and h. For an 800 x 600 view at size
  // 2, the block at column 1, row 1 starts at index 600 * 1600 + 800 = 960800.
  const int drawn = render_in_blocks(world, view, size, aa, [&](int col, int row, const std::uint32_t* px, int bw, int bh) {
    const std::size_t x0 = std::size_t(col) * std::size_t(bw);
    const std::size_t y0 = std::size_t(row) * std::size_t(bh);
    for (int y = 0; y < bh; ++y)
      std::copy(px + std::size_t(y) * std::size_t(bw), px + std::size_t(y + 1) * std::size_t(bw),
                &out[(y0 + std::size_t(y)) * std::size_t(out_w) + x0]);
  });
  if (!drawn) return fail(error, "the view cannot be drawn at this size");
  return write_image(path, out.data(), int(out_w), int(out_h), error);
}

}  // namespace expimg
