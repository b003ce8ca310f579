// The scene's own 2D user interface: pages (CUiStage) of panels (IPanel).
// A panel's rectangle is an FRect in fractions of the view's work area; its
// picture is a texture or a colour. Two system panels stand in every page
// beside its list of panels: the work panel (type 1, the whole work area)
// and the 3D area panel (type 3, where the scene is drawn).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/math/irect.h"
#include "core/math/rect.h"
#include "outside/lf3d/event.h"
#include "render/items/lfitem.h"
#include "render/items/mycom.h"
#include "render/texture/texture.h"

class CBaseVport;
class CBaseWorld;
class CPakNode;
class CSaveOpt;
class CTexPathInfo;

// How a panel's picture is turned on it: the buttons of the texture page.
enum UV_TRANSF_MODE : int {
  UV_FLIP_H = 0,    // mirrored left to right
  UV_FLIP_V = 1,    // mirrored top to bottom
  UV_ROTATE_CW = 2,  // turned 90 degrees clockwise
  UV_ROTATE_CCW = 3,  // turned 90 degrees counter-clockwise
};

enum PANEL_TYPE : int {
  PANEL_PICTURE = 0,  // picture or colour block
  PANEL_WORK = 1,     // system: the work area
  PANEL_3DAREA = 3,   // system: the 3D area
  PANEL_BUTTON = 10,
  PANEL_SWITCH = 20,
  PANEL_NAVIMAP = 30,
};

class IPanel : public IVisItem {
 public:
  static CMyComPtr<IPanel> create_panel(CBaseWorld* world, const FRect& frt, std::uint32_t color, ITexture* tex);
  // "图片", "工作区", "三维区域", "按钮", "开关", "导航图"; "" for other types.
  static const char* get_panel_type_name(int type);

  explicit IPanel(CBaseWorld* world = nullptr);
  IPanel(const IPanel& o);

  const FRect& get_frt() const { return m_frt; }
  // Every change of a panel's rectangle comes through here: the world's
  // pages learn that the panel is drawn elsewhere.
  void set_frt(const FRect& r);
  // The work area of the view in client pixels (the view's work area over
  // its anti-aliasing scale); panel rectangles are fractions of it. It can
  // be empty (an extreme ratio in a small view): then nothing converts.
  static IRect get_ui_aera(CBaseVport* view);
  // The rectangle in client pixels (rounded as convert_to_crect does);
  // empty when the work area is.
  IRect get_screen_rect(CBaseVport* view) const;
  // A client point in work-area fractions: (0, 0) the work area's top left,
  // (1, 1) its bottom right. 0, out untouched, when the work area is empty.
  static int screen_to_local(CBaseVport* view, const IPoint& pt, VEC2& out);
  // A pixel difference in work-area fractions; 0 when the work area is empty.
  static int screen_delta_to_local(CBaseVport* view, const IPoint& d, VEC2& out);
  int is_sys_panel() const { return panel_type == PANEL_WORK || panel_type == PANEL_3DAREA; }
  std::uint32_t get_color() const { return panel_color; }

  ITexture* get_tex() const { return m_tex; }
  // A null handle gives the panel an empty one.
  void set_tex(ITexture* t);
  ITexture* get_navi_tex() const { return m_navi_tex; }
  void set_navi_tex(ITexture* t);
  void set_navi_model(std::nullptr_t) { navi_model.set_zero(); }
  // Gives the panel a navigation model when it has none (a fresh
  // identifier: nothing else is built here).
  void create_navi_model();

  // Turns the picture on the panel (UV_TRANSF_MODE); the turns add up and
  // are kept with the panel ("uv_transf"). Other modes do nothing.
  void transf_tex_uv(int mode);
  // The orientation the turns add up to: bit 4 swaps the picture's axes,
  // then bit 1 mirrors u and bit 2 mirrors v. 0 shows the picture as it is.
  int get_uv_transf() const { return m_uv_transf; }
  // Texture coordinates (before tiling) of the panel point (s, t), both in
  // 0..1 from its top left, for the orientation.
  static VEC2 uv_of(int transf, float s, float t);

  // frt with the proportions of the texture's picture as the view shows it
  // (turned by the panel's orientation): left, top and the width in pixels
  // are kept, the bottom moves. frt as it is when the texture has no file,
  // its picture cannot be read or has no size, or the view no work area.
  FRect get_frect_that_aspect_same_with_origin_file(const FRect& frt, ITexture* tex, CBaseVport* view) const;
  // The texture keeps its alpha channel (TEX_TYPE_COLOR_ALPHA) while the
  // panel is blended by it (transparency on, type 2), a plain colour format
  // otherwise; a change rebuilds the texture's file.
  void adjust_tex_format_on_transp_type_changed();

  CPakNode* save_panel_to_node(CPakNode* parent, const char* name, CSaveOpt* opt);
  int load_panel_from_node(CPakNode* node, const CTexPathInfo* info);

  int panel_type = PANEL_PICTURE;
  std::uint32_t panel_color = 0xFFFFFFFFu;  // ARGB
  float tile_u = 1.0f, tile_v = 1.0f;
  int uv_address = 1;  // wrap
  float navi_left = 0.0f, navi_right = 1.0f, navi_top = 0.0f, navi_bottom = 1.0f;
  CGuid navi_model;
  int transp_enabled = 0;
  int transp_type = 1;
  int transp_alpha = 255;
  int alpha_ref = 16;
  int src_blend = 5;  // source alpha
  int dst_blend = 6;  // inverse source alpha
  CMyComPtr<IBaseEvent> event1, event2, enter_event, leave_event;

 protected:
  ~IPanel() override;

 private:
  CBaseWorld* m_world;
  FRect m_frt{0.0f, 0.0f, 0.2f, 0.1f};
  int m_uv_transf = 0;
  CMyComPtr<ITexture> m_tex;
  CMyComPtr<ITexture> m_navi_tex;
};

class CUiStage {
 public:
  explicit CUiStage(CBaseWorld* world, const std::string& name = "page");
  ~CUiStage();
  CUiStage(const CUiStage&) = delete;
  CUiStage& operator=(const CUiStage&) = delete;

  const std::string& get_name() const { return name; }
  void set_name(const std::string& n) { name = n; }
  // The two system panels; never elements of `panels`.
  IPanel* get_work_panel() const { return m_work; }
  IPanel* get_3d_aera_panel() const { return m_3d; }
  // The visible user panels whose screen rectangles lie inside rect
  // (corners in any order), in drawing order.
  std::vector<IVisItem*> pick_panels_by_rt_in_screen(CBaseVport* view, const IRect& rect) const;
  // The topmost user panel that shows (CBaseWorld::is_shown: while the
  // scene runs, as the run's events made it) whose screen rectangle holds
  // the point; null when none.
  IPanel* pick_panel_at(CBaseVport* view, const IPoint& pt) const;
  // Keeps a system panel inside (0, 0, 1, 1) and at least a pixel wide.
  void on_panel_size_changed(IPanel* panel);
  // No user panels; fresh system panels covering the whole work area. The
  // scene counts as changed.
  void reset_default_panels();
  // Takes the panels (system panels and list) of another page, which gets
  // this page's; the scene counts as changed.
  void swap_panels(CUiStage& other);
  // A user panel or a system panel of the page by identifier.
  IPanel* find_panel(const CGuid& id) const;
  // The work panel, the 3D area panel, then the user panels in drawing order.
  std::vector<IPanel*> get_all_panels() const;
  // Position of a user panel in `panels`, -1 when it is not there.
  int index_of(const IPanel* panel) const;

  // A "LfUiStage" directory: "name", "page_kind" and one "panel" node per
  // panel: the work panel, the 3D area panel, then the user panels in
  // drawing order.
  CPakNode* save_stage_to_node(CPakNode* parent, CSaveOpt* opt, const char* node_name = "stage");
  // flag 0 (a style taken into the page): the panels get fresh identifiers
  // (event targets among them follow) and the page keeps its name and kind;
  // another flag (the scene reader) keeps what is stored. 0, with the page
  // unchanged, for a damaged node.
  int load_stage_from_node(CPakNode* node, const CTexPathInfo* info, int flag);

  std::string name;
  int page_kind = 0;  // 0, 1 or 2
  // The user panels in drawing order: the last is drawn on top.
  std::vector<CMyComPtr<IPanel>> panels;

 private:
  void make_default_panels();

  CBaseWorld* m_world;
  CMyComPtr<IPanel> m_work;
  CMyComPtr<IPanel> m_3d;
};

class CUiScene {
 public:
  explicit CUiScene(CBaseWorld* world);
  ~CUiScene();
  CUiScene(const CUiScene&) = delete;
  CUiScene& operator=(const CUiScene&) = delete;

  std::vector<CUiStage*> get_all_stages() const;
  CUiStage* get_active_stage() const { return m_active; }
  // A page of the scene becomes the active one; a change marks the scene
  // and posts a refresh of the lists (4) to the editor.
  void set_active_stage(CUiStage* stage);
  // A new page (with its system panels) at the end; the first becomes active.
  CUiStage* add_stage(const std::string& name);
  IPanel* find_panel(const CGuid& id) const;
  // The page whose user panels hold the panel; null when none does.
  CUiStage* find_stage_of(const IPanel* panel) const;
  // One page with its system panels.
  void clear_scene();
  void swap_content(CUiScene& o);
  void add_modify_flag(int n) { modify_flag |= n; }
  int get_modify_flag() const { return modify_flag; }
  void clear_modify_flag() { modify_flag = 0; }

  CPakNode* save_to_node(CPakNode* parent, const char* name, CSaveOpt* opt);
  int load_from_node(CPakNode* node, const CTexPathInfo* info);

  int modify_flag = 0;

 private:
  CBaseWorld* m_world;
  std::vector<std::unique_ptr<CUiStage>> m_stages;
  CUiStage* m_active = nullptr;
};
