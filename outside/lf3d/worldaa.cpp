// Software anti-aliasing of a view: the export-image block renderer draws
// the large picture, which is filtered down here and shown in the view.
#include <cstdint>
#include <vector>

#include "outside/lf3d/expimg.h"
#include "outside/lf3d/world.h"
#include "platform/gfx/d3dtexture.h"

SurfacePtr CBaseWorld::do_aa(CVport* vp, int n) {
  if (!vp || n < 1) return nullptr;
  const int w = vp->get_width(), h = vp->get_height();
  if (w <= 0 || h <= 0) return nullptr;

  // The large picture is n * w x n * h; every pixel of it falls into the
  // n x n box of one pixel of the view's size. Blocks need not line up with
  // those boxes (w need not be a multiple of n), so pixels are summed by
  // their place in the whole picture rather than within a block.
  const std::size_t count = std::size_t(w) * std::size_t(h);
  std::vector<std::uint64_t> sum_r(count), sum_g(count), sum_b(count);
  const int drawn = expimg::render_in_blocks(
      this, vp, n, 1, [&](int col, int row, const std::uint32_t* px, int bw, int bh) {
        for (int y = 0; y < bh; ++y) {
          const std::int64_t oy = (std::int64_t(row) * bh + y) / n;
          const std::uint32_t* src = px + std::size_t(y) * std::size_t(bw);
          for (int x = 0; x < bw; ++x) {
            const std::size_t o = std::size_t(oy) * std::size_t(w) + std::size_t((std::int64_t(col) * bw + x) / n);
            sum_r[o] += (src[x] >> 16) & 0xFF;
            sum_g[o] += (src[x] >> 8) & 0xFF;
            sum_b[o] += src[x] & 0xFF;
          }
        }
      });
  if (!drawn) return nullptr;

  const std::uint64_t samples = std::uint64_t(n) * std::uint64_t(n), half = samples / 2;
  std::vector<std::uint32_t> picture(count);
  for (std::size_t i = 0; i < count; ++i)
    picture[i] = 0xFF000000u | std::uint32_t((sum_r[i] + half) / samples) << 16 |
                 std::uint32_t((sum_g[i] + half) / samples) << 8 | std::uint32_t((sum_b[i] + half) / samples);

  gfx::D3DTexture* tex = nullptr;
  if (gfx::D3DTexture::create(vp->get_dev(), std::uint32_t(w), std::uint32_t(h), 1, 0, gfx::FMT_X8R8G8B8,
                              gfx::POOL_SYSTEMMEM, &tex) < 0 ||
      !tex)
    return nullptr;
  gfx::D3DSurface* sur = nullptr;
  const bool written = tex->write_level_argb(0, picture.data());
  const long got = tex->get_surface_level(0, &sur);
  tex->Release();  // the surface holds its texture
  SurfacePtr out;
  out.attach(got < 0 ? nullptr : sur);
  if (!written || !out) return nullptr;

  vp->show_picture(picture.data(), w, h);
  return out;
}
