/*
 * Edits the navigation data of a panel. An edge value goes from the edit through OnEdgeValue into
 * the last selected panel, and panel_page_changed then marks the scene, redraws the views and
 * calls update_ui, which writes the stored values back into the controls. The model box works on
 * that same panel alone, while the arrow's texture menu can change every selected panel.
 */
#include "editor/panels/panelprop/panelnavi.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/file/filefun.h"
#include "editor/panels/panelprop/panelpick.h"
#include "editor/panels/panelprop/paneltexmenu.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/wraplayout.h"
#include "render/texture/texture.h"

namespace {

// Returns the widget with its own type, so creating, naming and storing it fit in one expression.
template <class T>
T* named(T* w, int id) {
  w->setObjectName(QStringLiteral("ctl_%1").arg(id));
  return w;
}

CSuperEdit* make_edge_edit(QWidget* parent, int id) {
  auto* e = named(new CSuperEdit(parent), id);
  e->set_range(-1000000.0f, 1000000.0f, 1.0f);
  e->set_format_string("%.3f");
  return e;
}

}  // namespace

CDlgPanelNavi::CDlgPanelNavi(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(kTemplate));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(6, 4, 6, 4);
  auto* title = platform::ui::plain_label(QStringLiteral("导航图上下左右四条边所对应的世界坐标"), this);
  title->setWordWrap(true);
  box->addWidget(title);
  // The edits stand like the sides of a square, top above, left and right
  // beside each other, bottom below; where the page is too narrow for two
  // of them side by side, right goes below left.
  m_top = make_edge_edit(this, 3630);
  m_left = make_edge_edit(this, 3628);
  m_right = make_edge_edit(this, 3629);
  m_bottom = make_edge_edit(this, 3627);
  auto edge = [this](const char* caption, CSuperEdit* e) {
    return platform::ui::captioned_field(platform::ui::plain_label(QString::fromUtf8(caption), this), e);
  };
  box->addLayout(edge("上", m_top));
  auto* middle = new platform::ui::WrapLayout();
  box->addLayout(middle);
  middle->add_layout(edge("左", m_left));
  middle->add_layout(edge("右", m_right));
  box->addLayout(edge("下", m_bottom));

  auto* arrow = new QHBoxLayout();
  box->addLayout(arrow);
  arrow->addWidget(platform::ui::plain_label(QStringLiteral("箭头"), this));
  m_arrow = named(new CButtonST(QStringLiteral("None"), this), 3631);
  m_arrow->setCheckable(true);
  // Long file names use the button's whole width.
  m_arrow->narrow = 1;
  arrow->addWidget(m_arrow, 1);

  m_model = named(new QCheckBox(QStringLiteral("显示导航图调整器"), this), 3626);
  box->addWidget(m_model);
  // Hidden but kept, because update_ui still sets its state.
  m_model->hide();

  // Both signals share one slot, so values passed while dragging are stored and drawn too, not
  // just the final one.
  for (CSuperEdit* e : {m_left, m_top, m_bottom, m_right}) {
    connect(e, &CSuperEdit::value_entered, this, &CDlgPanelNavi::OnEdgeValue);
    connect(e, &CSuperEdit::value_changing, this, &CDlgPanelNavi::OnEdgeValue);
  }
  connect(m_model, &QCheckBox::clicked, this, [this] { OnNaviModelCheck(); });
  connect(m_arrow, &QAbstractButton::clicked, this, [this] { OnNaviTexButton(); });
}

CDlgPanelNavi::~CDlgPanelNavi() = default;

void CDlgPanelNavi::update_ui(int) {
  IPanel* panel = panelprop::the_panel(m_world);
  if (!panel) return;
  // setChecked does not emit clicked, so a refresh cannot create or remove a model through
  // OnNaviModelCheck.
  m_model->setChecked(!panel->navi_model.is_zero());
  m_left->set_pos(panel->navi_left);
  m_right->set_pos(panel->navi_right);
  m_bottom->set_pos(panel->navi_bottom);
  m_top->set_pos(panel->navi_top);
  ITexture* tex = panel->get_navi_tex();
  std::string file = tex ? tex->get_tex_filename() : std::string();
  // Set before both uses below, so a panel without an arrow texture, or with an unnamed one, shows
  // this word on the button and in the tooltip.
  if (file.empty()) file = "无";
  m_arrow->setText(platform::ui::plain_caption(QString::fromStdString(filefun::get_pure_filename(file, 1))));
  m_arrow->SetTooltipText(file);
}

void CDlgPanelNavi::OnEdgeValue(CSuperEdit* edit) {
  IPanel* panel = panelprop::the_panel(m_world);
  if (!panel) return;
  // Stored as typed: the edits show three decimals, the panel keeps more.
  const float v = edit->get_pos();
  // The sender decides the edge; the other three keep their values.
  if (edit == m_left)
    panel->navi_left = v;
  else if (edit == m_bottom)
    panel->navi_bottom = v;
  else if (edit == m_right)
    panel->navi_right = v;
  else if (edit == m_top)
    panel->navi_top = v;
  panelprop::panel_page_changed(this, m_world);
}

void CDlgPanelNavi::OnNaviModelCheck() {
  IPanel* panel = panelprop::the_panel(m_world);
  if (!panel) return;
  if (m_model->isChecked())
    panel->create_navi_model();
  else
    panel->set_navi_model(nullptr);
  // With a null page only the scene is marked and the views redrawn; update_ui is not called.
  panelprop::panel_page_changed(nullptr, m_world);
}

// arrow_slot makes the shared menu read and set the navigation texture instead of the panel's
// picture; the menu releases the checkable button on every way out.
void CDlgPanelNavi::OnNaviTexButton() {
  panelprop::PopPanelTextureMenu(this, m_world, m_arrow, panelprop::arrow_slot());
}
