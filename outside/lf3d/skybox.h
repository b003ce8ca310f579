// The sky box: six textures on a cube around the eye (back, front, left,
// right, up, down) turned about the vertical axis by an angle, and the sun
// with its lens flares.
#pragma once

#include <list>
#include <string>

#include "core/math/irect.h"
#include "core/math/vec.h"
#include "render/items/lfitem.h"
#include "render/items/mycom.h"
#include "render/texture/texture.h"

class CBaseVport;
class CBaseWorld;
class CDevice;
class CPakNode;
class CSaveOpt;
class CTexPathInfo;
class CVport;

class ISkybox : public IVisItem {
 public:
  enum FACE { FACE_BK = 0, FACE_FR = 1, FACE_LF = 2, FACE_RT = 3, FACE_UP = 4, FACE_DN = 5, FACE_COUNT = 6 };
  // "BK", "FR", "LF", "RT", "UP", "DN".
  static const char* get_face_name(int face);
  // A sky box with six empty, enabled texture handles.
  static CMyComPtr<ISkybox> create_empty(CBaseWorld* world);
  // The preview picture of a sky box preset: "preview.jpg" in the preset's
  // texture folder ("<preset stem>_textures/").
  static std::string get_preview_img_file(const std::string& preset);

  // Null for another face.
  ITexture* get_tex(int face) const;
  float get_angle() const { return m_angle; }  // degrees about the vertical
  void set_angle(float a) { m_angle = a; }

  // An item node "ISkybox" with "angle" and one texture node per face.
  CPakNode* save_to_node(CPakNode* parent, const char* name, CSaveOpt* opt);
  // 1 when read; 0 for a node of another type or a damaged one.
  int load_from_node(CDevice* dev, CPakNode* node, const CTexPathInfo* info);
  // Draws the cube around the view's eye, behind everything else.
  void render(CVport* vp);

 protected:
  explicit ISkybox(CBaseWorld* world);
  ~ISkybox() override;

 private:
  CBaseWorld* m_world;
  CMyComPtr<ITexture> m_tex[FACE_COUNT];
  float m_angle = 0.0f;
};

// A lens flare (or the sun's own disc): a texture drawn in a colour at a
// size, at a position along the line from the sun through the view's centre
// (0 the sun, 1 the centre), and one value of its own that files carry and
// the drawing does not use.
struct CFlare {
  CMyComPtr<ITexture> tex;
  std::uint32_t color = 0xFFFFFFFFu;  // ARGB
  float size = 10.0f;                 // percent of the height of the view's 3D area
  float position = 0.0f;
  float extra = 0.0f;
};

class ISunObj : public IVisItem {
 public:
  static CMyComPtr<ISunObj> create_empty(CBaseWorld* world);
  static std::string get_preview_img_file(const std::string& preset);

  CFlare& get_bg_sun() { return m_sun; }
  std::list<CFlare>& get_flares() { return m_flares; }
  int get_flicker() const { return m_flicker; }
  void set_flicker(int f) { m_flicker = f; }
  // How brightly the disc and the flares shine at a moment (milliseconds of
  // platform::clock): 1 for a sun that does not flicker; a flickering one
  // shimmers between 0.55 and 1, a little differently every few frames.
  float get_flicker_level(std::uint64_t ms) const;
  // The sun, its flicker and flares of the other (texture handles cloned).
  void clone_sun_from(const ISunObj* other);

  // An item node "ISunObj" with "flicker", the sun ("bg_sun") and one
  // "flare" node per flare, each with "color", "size", "position", "extra"
  // and its texture node "tex".
  CPakNode* save_sun_to_node(CPakNode* parent, const char* name, CSaveOpt* opt);
  int load_sun_from_node(CBaseWorld* world, CPakNode* node, const CTexPathInfo* info);

  // Where the sun stands for a view: height degrees above the horizon and
  // dir degrees about the vertical axis (0 looks along +z, positive turns
  // towards +x), at half the far distance from the view's eye. out gets the
  // point in client pixels of the view's window; false when it lies behind
  // the eye.
  static bool get_sun_screen_pos(CBaseVport* vp, float height, float dir, VEC& out);
  // Draws the sun's disc there, in its colour (times the flicker level of
  // the moment), additively over what is drawn; nothing without a texture
  // or behind the eye.
  void render_sun(CBaseWorld* world, CBaseVport* vp, float height, float dir);
  // Draws the flares along the line from the sun's point through the centre
  // of the view's 3D area, each in its colour times the flicker level. flags bit 1: only while the sun's point lies in
  // the 3D area (the scene's views); 0 draws them wherever it lies (the
  // preview). The selected flare, when given, gets a white frame.
  void render_flares(CBaseWorld* world, CBaseVport* vp, float height, float dir, int flags, const CFlare* selected);
  // The rectangle, in back-buffer pixels, a flare at that position and size
  // covers for a sun point (client pixels) in the view.
  static IRect flare_rect(CBaseVport* vp, const VEC& sun_pos, float position, float size);

 protected:
  explicit ISunObj(CBaseWorld* world);
  ~ISunObj() override;

 private:
  CBaseWorld* m_world;
  CFlare m_sun;
  std::list<CFlare> m_flares;
  int m_flicker = 0;
};

// Texture helpers of the scene objects.
namespace lf3dtex {
// A new enabled texture handle of the world's core.
CMyComPtr<ITexture> new_tex(CBaseWorld* world);
// Reads a "LfTexture" node into the handle; false for a damaged node.
bool load_tex(ITexture* tex, CPakNode* node, const CTexPathInfo* info);
}  // namespace lf3dtex
