/*
 * Turns a left drag into a new panel on the active page. The press stores a point, moves keep a
 * frame for drawing, and the release converts the frame to fractions of the work area, creates and
 * selects the panel, then has the world install the proper tool. A right release gives up and
 * changes tool as well. StartPanelCreation fills in the panel's properties before it installs the
 * tool.
 */
#include "editor/panels/uidesign/panelcreate.h"

#include "editor/panels/uidesign/uiframes.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/cursorman.h"
#include "platform/ui/ui.h"
#include "render/rwnd/rwnd.h"

const char* const CMtBtnCreate::s_name = "MtBtnCreate";

CMtBtnCreate::CMtBtnCreate(CBaseWorld* world, CBaseVport* view) : CMouseTool(s_name, view), m_world(world) {}

CMtBtnCreate::~CMtBtnCreate() = default;

void CMtBtnCreate::drop_drag() {
  m_press.reset();
  m_frame.reset();
}

long CMtBtnCreate::v_on_lbutton_down(unsigned, IPoint pt) {
  // The window keeps the mouse while the button is held (Qt's implicit grab).
  m_press = pt;
  m_frame.reset();
  return 0;
}

long CMtBtnCreate::v_on_mouse_move(unsigned, IPoint pt) {
  // Set before the press check, so the cursor shows while merely hovering too.
  uiframes::set_cursor(get_view(), CCursorMan::CUR_PANEL_CREATE);
  if (!m_press) return 0;
  m_frame = IRect(m_press->x, m_press->y, pt.x, pt.y);
  return REPAINT_THIS_VIEW;
}

long CMtBtnCreate::v_on_lbutton_up(unsigned, IPoint pt) {
  // A click without a move has no frame and ends quietly, without the size message.
  if (!m_press || !m_frame) {
    drop_drag();
    return 0;
  }
  const IRect frame(m_press->x, m_press->y, pt.x, pt.y);
  // Dropped before the message box opens, so a repaint behind it draws no frame.
  drop_drag();
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  // The frame is not normalised: a drag from x 200 back to x 100 gives w = -100 and is refused
  // here as well.
  if (w <= 3 || h <= 3) {
    platform::ui::message_box("面积太小，无法创建!", "LFD-Studio", platform::ui::Buttons::Ok,
                              platform::ui::Icon::Warning);
    return REPAINT_THIS_VIEW;  // the frame goes
  }
  CUiStage* page = m_world ? m_world->ui_scene.get_active_stage() : nullptr;
  const IRect a = IPanel::get_ui_aera(get_view());
  // Without a work area (an extreme ratio in a small view) no rectangle
  // can be computed: nothing is made.
  if (!page || a.is_empty()) return REPAINT_THIS_VIEW;
  const float aw = static_cast<float>(a.width()), ah = static_cast<float>(a.height());
  // With a work area starting at 100 and 800 wide, a frame from 300 to 500 becomes 0.25 to 0.5.
  // Nothing is clamped, so a frame reaching outside the area gives values below 0 or above 1.
  const FRect r(static_cast<float>(frame.left - a.left) / aw, static_cast<float>(frame.top - a.top) / ah,
                static_cast<float>(frame.right - a.left) / aw, static_cast<float>(frame.bottom - a.top) / ah);
  auto panel = IPanel::create_panel(m_world, r, color, texture);
  panel->panel_type = panel_type;
  const char* stem = IPanel::get_panel_type_name(panel_type);
  panel->set_name(lf3common::get_unused_obj_name(*stem ? stem : "panel", page->panels).c_str());
  page->panels.push_back(panel);
  m_world->ui_scene.add_modify_flag(4);
  m_world->selection.set_item(panel, 1);
  // Installing the proper tool deletes this one: nothing of it is touched
  // after that call.
  CBaseWorld* world = m_world;
  world->create_proper_mt_from_active_view();
  world->update_ui(-1);
  return REPAINT_ALL_VIEWS;
}

long CMtBtnCreate::v_on_rbutton_up(unsigned, IPoint) {
  drop_drag();
  // Copied first because the tool does not outlive the installation of the next one.
  CBaseWorld* world = m_world;
  if (!world) return REPAINT_THIS_VIEW;
  world->create_proper_mt_from_active_view();
  world->update_ui(1);
  return REPAINT_THIS_VIEW;
}

void CMtBtnCreate::v_on_render_in_3d(gfx::Device*) {
  if (m_frame && m_world) uiframes::draw_frames(m_world, get_view(), {*m_frame});
}

void CMtBtnCreate::v_on_render_in_dc(QPainter*, const IRect*) {}

void StartPanelCreation(CBaseVport* view, std::uint32_t color, CMyComPtr<ITexture> tex, int panel_type) {
  // A null view or one that is not a CVport gives null here, and no tool is made.
  auto* vp = dynamic_cast<CVport*>(view);
  CBaseWorld* world = vp ? vp->get_world() : nullptr;
  if (!world) return;
  auto* tool = new CMtBtnCreate(world, view);
  tool->panel_type = panel_type;
  tool->texture = std::move(tex);
  tool->color = color;
  world->set_mt(tool);
}
