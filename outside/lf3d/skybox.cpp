/*
 * Builds, loads, saves and draws the two sky items of a world: a textured cube around the eye, and
 * a sun with a row of lens flares. Loading goes from an item node through the shared texture check
 * into newly made textures, and saving writes the same node names back. The cube is drawn through
 * a world matrix, while the sun's direction is first projected to a screen point from which pixel
 * squares are laid out. Both drawing paths capture the render states, set their own and restore
 * the captured ones, so the caller's states survive.
 */
#include "outside/lf3d/skybox.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/appinfo/appinfo.h"
#include "core/pak/pakfile.h"
#include "outside/lf3d/nodeio.h"
#include "outside/lf3d/world.h"
#include "platform/clock/clock.h"
#include "platform/gfx/device.h"
#include "platform/gfx/fvf.h"
#include "render/camera/matconv.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/rsman/rsman.h"
#include "render/simpdraw/simpdraw.h"
#include "render/vport/vport.h"

using namespace lf3dio;

// ---------------------------------------------------------------- textures

CMyComPtr<ITexture> lf3dtex::new_tex(CBaseWorld* world) {
  // A null world is accepted: the texture is then created with a null core.
  return ITexture::create_empty(world ? world->core : nullptr, 1);
}

bool lf3dtex::load_tex(ITexture* tex, CPakNode* node, const CTexPathInfo* info) {
  // The checks down to the key types come before the reader is called, so a node they refuse
  // leaves tex untouched.
  if (!tex || !node || node->get_node_type() != NODE_DIR) return false;
  CPakNode* t = node->find("LF_TYPE");
  if (!t || t->get_node_type() != NODE_STR32) return false;
  // The texture reader asks nothing of missing keys; make sure the present
  // ones have their types.
  static const struct {
    const char* key;
    int type;
  } keys[] = {{"FILENAME", NODE_FILENAME},          {"ENABLE", NODE_INT},
              {"MAP_CHANNEL", NODE_INT},            {"MAP_CHANNEL_IN_RENDER", NODE_INT},
              {"TEX_STAGE_IN_RENDER", NODE_INT},    {"FILTER_TYPE", NODE_INT}};
  // An absent key is accepted, while a present one of the wrong type refuses the whole texture:
  // ENABLE stored as a string is enough.
  for (const auto& k : keys) {
    CPakNode* n = node->find(k.key);
    if (n && n->get_node_type() != k.type) return false;
  }
  return tex->reload_texture_from_node(node, info, nullptr, 0) != 0;
}

// ---------------------------------------------------------------- ISkybox

const char* ISkybox::get_face_name(int face) {
  // The order is that of the face index, shared with m_tex and the corner table in render. The
  // names are also the node names in saved data: after renaming one, load_from_node would no
  // longer find that face in existing files and would leave it empty without failing.
  static const char* const names[FACE_COUNT] = {"BK", "FR", "LF", "RT", "UP", "DN"};
  return face >= 0 && face < FACE_COUNT ? names[face] : "";
}

CMyComPtr<ISkybox> ISkybox::create_empty(CBaseWorld* world) { return make_com_ptr(new ISkybox(world)); }

std::string ISkybox::get_preview_img_file(const std::string& preset) {
  // The preview lies in the preset's texture folder, where the library
  // finds its preset again.
  return appinfo::get_lfd_texture_path(preset) + "preview.jpg";
}

ISkybox::ISkybox(CBaseWorld* world) : m_world(world) {
  class_type = LF_CLASS_SKYBOX;
  set_name("SkyBox");
  // Every face gets a texture object from the start, because saving and drawing use m_tex[f]
  // without testing it for null.
  for (auto& t : m_tex) t = lf3dtex::new_tex(world);
}

ISkybox::~ISkybox() = default;

ITexture* ISkybox::get_tex(int face) const { return face >= 0 && face < FACE_COUNT ? m_tex[face].get() : nullptr; }

CPakNode* ISkybox::save_to_node(CPakNode* parent, const char* name, CSaveOpt* opt) {
  CPakNode* dir = save_visitem_to_node(parent, name);
  if (!dir) return nullptr;
  put_float(dir, "angle", m_angle);
  for (int f = 0; f < FACE_COUNT; ++f) m_tex[f]->save_texture_to_node(dir, get_face_name(f), opt);
  return dir;
}

int ISkybox::load_from_node(CDevice*, CPakNode* node, const CTexPathInfo* info) {
  // The old content is given up step by step, so a 0 can leave the item partly loaded. If the
  // third face is bad, the first two are already new and the last three are still the old ones.
  m_angle = 0.0f;
  if (!is_item_node(node, get_class_name()) || !load_visitem_from_node(node)) return 0;
  // An infinite or NaN angle is refused here because it would spoil the whole rotation matrix in
  // render.
  if (!get_float(node, "angle", m_angle) || !std::isfinite(m_angle)) return 0;
  for (int f = 0; f < FACE_COUNT; ++f) {
    // The texture is replaced before the node is looked up, so a face missing from the node ends
    // up empty instead of keeping its former picture.
    m_tex[f] = lf3dtex::new_tex(m_world);
    if (CPakNode* t = node->find(get_face_name(f)))
      if (!lf3dtex::load_tex(m_tex[f], t, info)) return 0;
  }
  return 1;
}

void ISkybox::render(CVport* vp) {
  if (!vp || !m_world || !m_world->device || !m_world->device->get_dev()) return;
  gfx::Device* dev = m_world->device->get_dev();
  CRsMan* rs = m_world->device->get_rs_man();
  const CCamera& cam = vp->get_camera();
  // A cube inside the far plane about the eye, turned by the angle.
  const float s = cam.get_far_plane() * 0.5f;
  // The cube turns about its own centre first and is then carried to the eye; the other order
  // would swing it around the world origin. With a far plane of 1000, s is 500 and a corner lies
  // about 866 from the eye, still inside the far plane.
  const MAT world = MAT::get_rotation_axis(VEC(0, 1, 0), m_angle * 0.017453292f) * MAT::get_pan_matrix(cam.get_eye_pos());
  dev->set_transform(gfx::TS_WORLD, to_gfx(world));
  struct V {
    float x, y, z, u, v;
  };
  // Each face seen from inside: top-left, top-right, bottom-right, bottom-left.
  const VEC corners[FACE_COUNT][4] = {
      {{s, s, -s}, {-s, s, -s}, {-s, -s, -s}, {s, -s, -s}},  // BK (-z)
      {{-s, s, s}, {s, s, s}, {s, -s, s}, {-s, -s, s}},      // FR (+z)
      {{-s, s, -s}, {-s, s, s}, {-s, -s, s}, {-s, -s, -s}},  // LF (-x)
      {{s, s, s}, {s, s, -s}, {s, -s, -s}, {s, -s, s}},      // RT (+x)
      {{s, s, s}, {-s, s, s}, {-s, s, -s}, {s, s, -s}},      // UP (+y)
      {{s, -s, -s}, {-s, -s, -s}, {-s, -s, s}, {s, -s, s}},  // DN (-y)
  };
  // One texture corner for each cube corner, in the same order as the rows above, so both tables
  // have to change together.
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // The levels returned here are what the restore calls at the end need. Without a state manager
  // the cube is still drawn, with whatever states are current.
  const int rs_level = rs ? rs->capture_rs() : 0;
  const int tss_level = rs ? rs->capture_tss() : 0;
  if (rs) {
    // With no depth test the cube covers what was drawn before it, and with no depth writes it
    // hides nothing drawn later. The sky therefore has to come before the models.
    rs->set_rs(gfx::RS_ZENABLE, 0);
    rs->set_rs(gfx::RS_ZWRITEENABLE, 0);
    rs->set_rs(gfx::RS_LIGHTING, 0);
    rs->set_rs(gfx::RS_FOGENABLE, 0);
    rs->set_rs(gfx::RS_CULLMODE, gfx::CULL_NONE);
    rs->set_rs(gfx::RS_FILLMODE, gfx::FILL_SOLID);
    rs->set_rs(gfx::RS_ALPHABLENDENABLE, 0);
    rs->tss_color(0, gfx::TOP_SELECTARG1, gfx::TA_TEXTURE, gfx::TA_DIFFUSE);
    rs->tss_alpha(0, gfx::TOP_SELECTARG1, gfx::TA_TEXTURE, gfx::TA_DIFFUSE);
    // Clamping keeps the linear filter from mixing in the opposite edge of the picture, which
    // would show as seams along the cube's edges.
    rs->set_tss(0, gfx::TSS_ADDRESSU, gfx::TADDRESS_CLAMP);
    rs->set_tss(0, gfx::TSS_ADDRESSV, gfx::TADDRESS_CLAMP);
    rs->set_tss(0, gfx::TSS_TEXCOORDINDEX, 0);
    rs->mipmap(0, TEX_FILTER_LINEAR);
    rs->tss_color(1, gfx::TOP_DISABLE, gfx::TA_TEXTURE, gfx::TA_CURRENT);
  }
  dev->set_fvf(gfx::FVF_XYZ | gfx::FVF_TEX1);
  static const std::uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  for (int f = 0; f < FACE_COUNT; ++f) {
    // A face whose texture cannot be rendered is skipped, and what was already on the target stays
    // visible there.
    gfx::BaseTexture* t = m_tex[f]->can_render(0) ? m_tex[f]->get_current_d3tex(nullptr) : nullptr;
    if (!t) continue;
    V v[4];
    for (int k = 0; k < 4; ++k) v[k] = {corners[f][k].x, corners[f][k].y, corners[f][k].z, uv[k][0], uv[k][1]};
    dev->set_texture(0, t);
    dev->draw_indexed_primitive_up(gfx::PT_TRIANGLELIST, 0, 4, 2, idx, gfx::FMT_INDEX16, v, sizeof(V));
  }
  dev->set_texture(0, nullptr);
  if (rs) {
    rs->restore_tss(tss_level);
    rs->restore_rs(rs_level);
  }
}

// ---------------------------------------------------------------- ISunObj

CMyComPtr<ISunObj> ISunObj::create_empty(CBaseWorld* world) { return make_com_ptr(new ISunObj(world)); }

std::string ISunObj::get_preview_img_file(const std::string& preset) { return ISkybox::get_preview_img_file(preset); }

ISunObj::ISunObj(CBaseWorld* world) : m_world(world) {
  class_type = LF_CLASS_SUNOBJ;
  set_name("Sun");
  m_sun.tex = lf3dtex::new_tex(world);
}

ISunObj::~ISunObj() = default;

void ISunObj::clone_sun_from(const ISunObj* other) {
  // Copying from itself has to stop here: clearing m_flares below would also empty the source.
  if (!other || other == this) return;
  auto copy = [this](const CFlare& f) {
    CFlare c = f;
    // The copy gets a texture object of its own, so a later change to one sun's texture does not
    // reach the other. It is created for this sun's world, not the source's.
    c.tex = lf3dtex::new_tex(m_world);
    if (f.tex) c.tex->clone_itexture_from(f.tex);
    return c;
  };
  m_sun = copy(other->m_sun);
  m_flares.clear();
  for (const CFlare& f : other->m_flares) m_flares.push_back(copy(f));
  m_flicker = other->m_flicker;
}

namespace {

void save_flare(const CFlare& f, CPakNode* parent, const char* name, CSaveOpt* opt) {
  CPakNode* dir = parent->create_dir_node(name, 1);
  if (!dir) return;
  // The unsigned colour is stored by its bits: 0xFFFFFFFF is written as -1 and load_flare casts it
  // back to the same colour.
  put_int(dir, "color", static_cast<int>(f.color));
  put_float(dir, "size", f.size);
  put_float(dir, "position", f.position);
  put_float(dir, "extra", f.extra);
  if (f.tex) f.tex->save_texture_to_node(dir, "tex", opt);
}

bool load_flare(CFlare& f, CBaseWorld* world, CPakNode* node, const CTexPathInfo* info) {
  if (!node || node->get_node_type() != NODE_DIR) return false;
  int color = static_cast<int>(f.color);
  if (!get_int(node, "color", color) || !get_float(node, "size", f.size) || !get_float(node, "position", f.position) ||
      !get_float(node, "extra", f.extra))
    return false;
  const float v[3] = {f.size, f.position, f.extra};
  // These values end in lround in flare_rect, which has no defined result for NaN or infinity.
  if (!is_finite(v, 3)) return false;
  f.color = static_cast<std::uint32_t>(color);
  f.tex = lf3dtex::new_tex(world);
  if (CPakNode* t = node->find("tex"))
    if (!lf3dtex::load_tex(f.tex, t, info)) return false;
  return true;
}

}  // namespace

CPakNode* ISunObj::save_sun_to_node(CPakNode* parent, const char* name, CSaveOpt* opt) {
  CPakNode* dir = save_visitem_to_node(parent, name);
  if (!dir) return nullptr;
  put_int(dir, "flicker", m_flicker);
  save_flare(m_sun, dir, "bg_sun", opt);
  // All flares share one node name, so their order in the list is kept only by the order of the
  // child nodes.
  for (const CFlare& f : m_flares) save_flare(f, dir, "flare", opt);
  return dir;
}

int ISunObj::load_sun_from_node(CBaseWorld* world, CPakNode* node, const CTexPathInfo* info) {
  // The world is set first because the textures made below are created for m_world. The old flares
  // and sun are then dropped before the node is checked, so a failed load does not bring them
  // back.
  if (world) m_world = world;
  m_flares.clear();
  m_flicker = 0;
  m_sun = CFlare();
  m_sun.tex = lf3dtex::new_tex(m_world);
  if (!is_item_node(node, get_class_name()) || !load_visitem_from_node(node)) return 0;
  if (!get_int(node, "flicker", m_flicker)) return 0;
  if (CPakNode* s = node->find("bg_sun"))
    if (!load_flare(m_sun, m_world, s, info)) return 0;
  for (CPakNode* c : node->get_children()) {
    if (c->get_name() != "flare") continue;
    CFlare f;
    if (!load_flare(f, m_world, c, info)) return 0;
    m_flares.push_back(f);
  }
  return 1;
}

// ---------------------------------------------------------------- sun drawing

bool ISunObj::get_sun_screen_pos(CBaseVport* vp, float height, float dir, VEC& out) {
  if (!vp) return false;
  CCamera& cam = vp->get_camera();
  const float h = height * 0.017453292f, d = dir * 0.017453292f;
  // The unit vector towards the sun: height 0 and direction 0 give +z, direction 90 gives +x, and
  // height 90 gives straight up whatever the direction.
  const VEC way(std::cos(h) * std::sin(d), std::sin(h), std::cos(h) * std::cos(d));
  // The point is tied to the eye, so moving the camera does not shift the sun, only turning it
  // does. Half the far plane keeps the point within the drawn depth.
  const VEC pos = cam.get_eye_pos() + way * (cam.get_far_plane() * 0.5f);
  return vp->proj_3dpos_to_screen(pos, out, MAT::get_identity()) != 0;
}

IRect ISunObj::flare_rect(CBaseVport* vp, const VEC& sun_pos, float position, float size) {
  const float aa = static_cast<float>(vp->get_aa_scale());
  const IRect& area = vp->get_3d_aera();
  const float cx = (area.left + area.right) * 0.5f, cy = (area.top + area.bottom) * 0.5f;
  // The projected point is scaled by the anti-aliasing factor to get into the pixels of the view
  // area.
  const float sx = sun_pos.x * aa, sy = sun_pos.y * aa;
  // Position 0 lies on the sun, 1 at the centre of the view and 2 mirrored beyond it. In an 800 by
  // 600 area at scale 1, a sun at (200, 150) puts position 2 at (600, 450).
  const float x = sx + (cx - sx) * position, y = sy + (cy - sy) * position;
  // Size is a percentage of the view's height: 10 in a height of 600 gives a half side of 30, a
  // square of 60 pixels.
  const float half = size / 100.0f * static_cast<float>(area.bottom - area.top) * 0.5f;
  return IRect(static_cast<int>(std::lround(x - half)), static_cast<int>(std::lround(y - half)),
               static_cast<int>(std::lround(x + half)), static_cast<int>(std::lround(y + half)));
}

float ISunObj::get_flicker_level(std::uint64_t ms) const {
  if (!m_flicker) return 1.0f;
  // Three waves of unrelated periods: a shimmer that never quite repeats.
  constexpr double kTwoPi = 6.283185307179586;
  // Wrapping at one hour keeps t small. The three waves make 8280, 21240 and 47160 whole turns in
  // that hour, so the wrap causes no jump.
  const double t = static_cast<double>(ms % 3600000u) / 1000.0;
  const double n = 0.5 * std::sin(kTwoPi * 2.3 * t) + 0.3 * std::sin(kTwoPi * 5.9 * t + 1.7) +
                   0.2 * std::sin(kTwoPi * 13.1 * t + 4.2);
  // The weights add up to 1, so n stays within -1 and 1 and the level within 0.55 and 1: flicker
  // dims but never brightens.
  return static_cast<float>(0.775 + 0.225 * n);
}

namespace {

// The colour with its alpha, which scales what an additive flare adds, times
// the level.
std::uint32_t dimmed(std::uint32_t argb, float level) {
  // Returning early also keeps the scaled alpha below 256, so the shift cannot overflow. Alpha 255
  // at level 0.55 gives 140.25, stored as 140.
  if (level >= 1.0f) return argb;
  const float a = static_cast<float>(argb >> 24) * std::max(level, 0.0f);
  return (argb & 0x00FFFFFFu) | (static_cast<std::uint32_t>(a + 0.5f) << 24);
}

// A textured square in back-buffer pixels, its texture modulated by the colour.
void draw_flare_quad(gfx::Device* dev, ITexture* tex, const IRect& r, std::uint32_t color) {
  gfx::BaseTexture* t = tex && tex->can_render(0) ? tex->get_current_d3tex(nullptr) : nullptr;
  if (!t) return;
  const float l = static_cast<float>(r.left), tp = static_cast<float>(r.top), rt = static_cast<float>(r.right),
              b = static_cast<float>(r.bottom);
  // These vertices are already in screen space, so the world matrix and camera play no part.
  const VER_RHW_DIF_TEX v[4] = {{l, tp, 0.0f, 1.0f, color, 0.0f, 0.0f},
                                {rt, tp, 0.0f, 1.0f, color, 1.0f, 0.0f},
                                {rt, b, 0.0f, 1.0f, color, 1.0f, 1.0f},
                                {l, b, 0.0f, 1.0f, color, 0.0f, 1.0f}};
  static const std::uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  dev->set_texture(0, t);
  dev->set_fvf(gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE | gfx::FVF_TEX1);
  dev->draw_indexed_primitive_up(gfx::PT_TRIANGLELIST, 0, 4, 2, idx, gfx::FMT_INDEX16, v, sizeof(VER_RHW_DIF_TEX));
  dev->set_texture(0, nullptr);
}

// Additive, unlit, without depth: flares shine over the scene.
void set_flare_states(CRsMan* rs) {
  rs->set_rs(gfx::RS_ZENABLE, 0);
  rs->set_rs(gfx::RS_ZWRITEENABLE, 0);
  rs->set_rs(gfx::RS_LIGHTING, 0);
  rs->set_rs(gfx::RS_FOGENABLE, 0);
  rs->set_rs(gfx::RS_CULLMODE, gfx::CULL_NONE);
  rs->set_rs(gfx::RS_FILLMODE, gfx::FILL_SOLID);
  rs->set_rs(gfx::RS_ALPHABLENDENABLE, 1);
  // The target gains colour times alpha and loses nothing, which is why dimming the alpha alone is
  // enough to fade a flare.
  rs->set_rs(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
  rs->set_rs(gfx::RS_DESTBLEND, gfx::BLEND_ONE);
  rs->tss_color(0, gfx::TOP_MODULATE, gfx::TA_TEXTURE, gfx::TA_DIFFUSE);
  rs->tss_alpha(0, gfx::TOP_MODULATE, gfx::TA_TEXTURE, gfx::TA_DIFFUSE);
  rs->set_tss(0, gfx::TSS_ADDRESSU, gfx::TADDRESS_CLAMP);
  rs->set_tss(0, gfx::TSS_ADDRESSV, gfx::TADDRESS_CLAMP);
  rs->mipmap(0, TEX_FILTER_LINEAR);
  rs->tss_color(1, gfx::TOP_DISABLE, gfx::TA_TEXTURE, gfx::TA_CURRENT);
}

}  // namespace

void ISunObj::render_sun(CBaseWorld* world, CBaseVport* vp, float height, float dir) {
  CBaseWorld* w = world ? world : m_world;
  if (!vp || !w || !w->device || !w->device->get_dev() || !m_sun.tex) return;
  VEC pos;
  // Leaving before the states are captured means there is nothing to restore on this path.
  if (!get_sun_screen_pos(vp, height, dir, pos)) return;
  CRsMan* rs = w->device->get_rs_man();
  const int rs_level = rs ? rs->capture_rs() : 0, tss_level = rs ? rs->capture_tss() : 0;
  if (rs) set_flare_states(rs);
  const float level = get_flicker_level(platform::clock::now_ms());
  draw_flare_quad(w->device->get_dev(), m_sun.tex, flare_rect(vp, pos, 0.0f, m_sun.size), dimmed(m_sun.color, level));
  if (rs) {
    rs->restore_tss(tss_level);
    rs->restore_rs(rs_level);
  }
}

void ISunObj::render_flares(CBaseWorld* world, CBaseVport* vp, float height, float dir, int flags,
                            const CFlare* selected) {
  CBaseWorld* w = world ? world : m_world;
  if (!vp || !w || !w->device || !w->device->get_dev()) return;
  VEC pos;
  if (!get_sun_screen_pos(vp, height, dir, pos)) return;
  // With bit 1 set, the flares vanish as soon as the sun's centre leaves the view area, whose
  // right and bottom edges count as outside. Without it they are drawn whenever the projection
  // succeeds.
  if (flags & 1) {
    const float aa = static_cast<float>(vp->get_aa_scale());
    const IRect& area = vp->get_3d_aera();
    if (pos.x * aa < area.left || pos.x * aa >= area.right || pos.y * aa < area.top || pos.y * aa >= area.bottom)
      return;
  }
  CRsMan* rs = w->device->get_rs_man();
  const int rs_level = rs ? rs->capture_rs() : 0, tss_level = rs ? rs->capture_tss() : 0;
  if (rs) set_flare_states(rs);
  // Read once before the loop, so all flares of this call share one brightness.
  const float level = get_flicker_level(platform::clock::now_ms());
  for (const CFlare& f : m_flares)
    draw_flare_quad(w->device->get_dev(), f.tex, flare_rect(vp, pos, f.position, f.size), dimmed(f.color, level));
  if (rs) {
    rs->restore_tss(tss_level);
    rs->restore_rs(rs_level);
  }
  // The frame comes after the restore, so it is not drawn with the additive states. The flare is
  // matched by address: selected must point into m_flares itself, and a copy with equal values
  // gets no frame.
  if (selected)
    for (const CFlare& f : m_flares)
      if (&f == selected) simp_draw::draw_rect(w->core, flare_rect(vp, pos, f.position, f.size), 0xFFFFFFFFu, false, false, gfx::CMP_ALWAYS);
}
