/*
 * Builds a strip of icon buttons from a table and runs one layout command per button on the
 * selected panels. Each command fetches the selection afresh, checks its count, computes new
 * rectangles, stores them with set_frt and ends in finish, which refreshes the world and flags the
 * scene only when some rectangle changed. Aligning and equalising sizes work directly on the
 * panels' own rectangles, while centring and distributing measure in pixels of the active view and
 * convert the result back.
 */
#include "editor/panels/uidesign/mtui.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <functional>

#include "outside/lf3d/world.h"
#include "outside/lfui/buttonst.h"
#include "platform/ui/plaintext.h"

namespace {

QString ctl(int id) { return QStringLiteral("ctl_%1").arg(id); }

// The id selects the command in the constructor's switch and names the widget; needs is the
// smallest selection for which the button is enabled.
struct ButtonDef {
  int id;
  const char* caption;
  int icon;
  int needs;
};

}  // namespace

CDlgMtUi::CDlgMtUi(CBaseWorld* world, QWidget* parent) : CMtProcDlg(parent), m_world(world) {
  setObjectName(QStringLiteral("dlg_%1").arg(IDD));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 0, 2, 0);
  row->setSpacing(2);
  struct Group {
    const char* title;
    std::vector<ButtonDef> buttons;
  };
  // The order here is the order on the strip. The last number of each entry has to agree with the
  // size check at the head of its command, or an enabled button would do nothing when clicked.
  const Group groups[] = {
      {"对齐", {{3473, "左对齐", 312, 2}, {3474, "右对齐", 313, 2}, {3475, "顶部对齐", 314, 2}, {3476, "底部对齐", 321, 2}}},
      {"居中", {{3479, "水平居中", 315, 1}, {3477, "垂直居中", 316, 1}}},
      {"均布", {{3480, "水平均布", 317, 3}, {3481, "垂直均布", 318, 3}}},
      {"等长", {{3482, "长度相等", 311, 2}, {3483, "高度相等", 319, 2}, {3484, "长宽都相等", 320, 2}}},
  };
  bool first = true;
  for (const Group& g : groups) {
    // The separator goes in front of each group but the first, so four groups get three lines.
    if (!first) {
      auto* line = new QFrame(this);
      line->setFrameShape(QFrame::VLine);
      line->setFrameShadow(QFrame::Sunken);
      row->addWidget(line);
    }
    first = false;
    row->addWidget(platform::ui::plain_label(QString::fromUtf8(g.title), this));
    for (const ButtonDef& b : g.buttons) {
      auto* btn = new CButtonST(this);
      btn->setObjectName(ctl(b.id));
      btn->init_with_icon_and_tooltip(b.icon, b.caption, 1);
      btn->setAccessibleName(QString::fromUtf8(b.caption));
      row->addWidget(btn);
      // The dialog owns the button as its Qt parent; m_buttons only keeps a plain pointer for
      // update_ui.
      m_buttons.emplace_back(btn, b.needs);
      std::function<void()> run;
      // Only 3484 is meant for the default branch. A new id added to the table without a case of
      // its own would also run SAME_BOTH.
      switch (b.id) {
        case 3473: run = [this] { AlignPanels(ALIGN_LEFT); }; break;
        case 3474: run = [this] { AlignPanels(ALIGN_RIGHT); }; break;
        case 3475: run = [this] { AlignPanels(ALIGN_TOP); }; break;
        case 3476: run = [this] { AlignPanels(ALIGN_BOTTOM); }; break;
        case 3479: run = [this] { CentrePanels(1); }; break;
        case 3477: run = [this] { CentrePanels(0); }; break;
        case 3480: run = [this] { DistributePanels(1); }; break;
        case 3481: run = [this] { DistributePanels(0); }; break;
        case 3482: run = [this] { SameSizePanels(SAME_WIDTH); }; break;
        case 3483: run = [this] { SameSizePanels(SAME_HEIGHT); }; break;
        default: run = [this] { SameSizePanels(SAME_BOTH); }; break;
      }
      connect(btn, &QAbstractButton::clicked, this, run);
    }
  }
  row->addStretch(1);
  adjustSize();
  // Sets the first enabled states, so it has to come after m_buttons is filled. The argument is
  // ignored.
  update_ui(-1);
}

CDlgMtUi::~CDlgMtUi() = default;

// Keeps the order in which the selection lists its panels, because align and same size take the
// last entry as their reference. The class filter is what makes the static_cast valid. Without a
// world the list is empty, so every command returns at its count check before it touches m_world.
std::vector<IPanel*> CDlgMtUi::selected_panels() const {
  std::vector<IPanel*> out;
  if (!m_world) return out;
  std::vector<IVisItem*> sel;
  m_world->selection.get_type_objs(LF_CLASS_PANEL, sel);
  for (IVisItem* i : sel) out.push_back(static_cast<IPanel*>(i));
  return out;
}

CBaseVport* CDlgMtUi::view() const { return m_world ? m_world->get_active_view() : nullptr; }

void CDlgMtUi::update_ui(int) {
  const int n = static_cast<int>(selected_panels().size());
  // Changing enabled states can make Qt move the keyboard focus, so the widget that had it is
  // asked to take it back. The QPointer turns null if that widget is destroyed meanwhile.
  const QPointer<QWidget> focus = QApplication::focusWidget();
  for (auto& [btn, needs] : m_buttons) btn->setEnabled(n >= needs);
  if (focus && QApplication::focusWidget() != focus) focus->setFocus();
}

// Reached only after a command's count check has passed, which implies a world. The refresh runs
// even when nothing changed; the modify flag does not.
void CDlgMtUi::finish(bool changed) {
  if (changed) m_world->ui_scene.add_modify_flag(2);
  m_world->update_ui(1);
  m_world->update_active_view();
}

// Moves panels along one axis and leaves their size alone. With the reference's left at 0.25 and a
// panel's left at 0.5, d.x is -0.25 and the whole rectangle shifts by that.
void CDlgMtUi::AlignPanels(int side) {
  const std::vector<IPanel*> panels = selected_panels();
  if (panels.size() < 2) return;
  const FRect ref = panels.back()->get_frt();
  bool changed = false;
  // The bound i + 1 leaves out the last panel, which is the reference itself.
  for (std::size_t i = 0; i + 1 < panels.size(); ++i) {
    const FRect r = panels[i]->get_frt();
    VEC2 d(0.0f, 0.0f);
    switch (side) {
      case ALIGN_LEFT: d.x = ref.left - r.left; break;
      case ALIGN_RIGHT: d.x = ref.right - r.right; break;
      case ALIGN_TOP: d.y = ref.top - r.top; break;
      default: d.y = ref.bottom - r.bottom; break;
    }
    const FRect n = r.get_offset(d);
    changed = changed || !n.is_equal(r);
    panels[i]->set_frt(n);
  }
  finish(changed);
}

// The last selected panel gives the size and is not changed. SAME_BOTH passes both tests below, so
// width and height are set in turn.
void CDlgMtUi::SameSizePanels(int mode) {
  const std::vector<IPanel*> panels = selected_panels();
  if (panels.size() < 2) return;
  const FRect ref = panels.back()->get_frt();
  bool changed = false;
  for (std::size_t i = 0; i + 1 < panels.size(); ++i) {
    FRect r = panels[i]->get_frt();
    // Kept for the comparison, since set_width and set_height change r in place.
    const FRect old = r;
    if (mode == SAME_WIDTH || mode == SAME_BOTH) r.set_width(ref.right - ref.left);
    if (mode == SAME_HEIGHT || mode == SAME_BOTH) r.set_height(ref.bottom - ref.top);
    changed = changed || !r.is_equal(old);
    panels[i]->set_frt(r);
  }
  finish(changed);
}

void CDlgMtUi::CentrePanels(int horizontal) {
  const std::vector<IPanel*> panels = selected_panels();
  if (panels.empty()) return;
  CBaseVport* vp = view();
  // The union of the pixel rectangles, from an empty start so that the
  // first rectangle with an area becomes the union.
  IRect u(999999, 999999, -999999, -999999);
  for (IPanel* p : panels) {
    const IRect s = p->get_screen_rect(vp);
    if (s.is_empty()) continue;
    // Left beyond right marks the start value, so the first rectangle replaces it and later ones
    // extend it.
    if (u.left > u.right) {
      u = s;
      continue;
    }
    u = IRect(std::min(u.left, s.left), std::min(u.top, s.top), std::max(u.right, s.right),
              std::max(u.bottom, s.bottom));
  }
  const IRect a = IPanel::get_ui_aera(vp);
  bool changed = false;
  VEC2 v(0.0f, 0.0f);
  // If no panel had an area, u still holds its start value and nothing moves.
  if (u.left <= u.right && !a.is_empty()) {
    // Integer division truncates toward zero, as the centres are meant.
    IPoint d((a.left + a.right) / 2 - (u.left + u.right) / 2, (a.top + a.bottom) / 2 - (u.top + u.bottom) / 2);
    // Only one axis is centred. With a work area from 0 to 1000 and a union from 100 to 300, d.x
    // is 500 - 200 = 300.
    if (horizontal)
      d.y = 0;
    else
      d.x = 0;
    if (IPanel::screen_delta_to_local(vp, d, v)) {
      // All panels get the same offset, so their places within the group are kept.
      for (IPanel* p : panels) {
        const FRect r = p->get_frt();
        const FRect n = r.get_offset(v);
        changed = changed || !n.is_equal(r);
        p->set_frt(n);
      }
    }
  }
  finish(changed);
}

// The two outermost panels stay where they are and the ones between are placed with equal pixel
// gaps. For three panels with the first ending at 100, the last starting at 400 and a middle one
// 60 wide, the gap is (300 - 60) / 2 = 120, and the middle one covers 220 to 280.
void CDlgMtUi::DistributePanels(int horizontal) {
  const std::vector<IPanel*> panels = selected_panels();
  if (panels.size() < 3) return;
  CBaseVport* vp = view();
  struct Rec {
    IPanel* panel;
    IRect px;
    float key;
  };
  std::vector<Rec> recs;
  for (IPanel* p : panels) recs.push_back({p, p->get_screen_rect(vp), horizontal ? p->get_frt().left : p->get_frt().top});
  // Stable, so panels with the same left or top keep their selection order.
  std::stable_sort(recs.begin(), recs.end(), [](const Rec& a, const Rec& b) { return a.key < b.key; });
  const int n = static_cast<int>(recs.size());
  int w = 0, h = 0;
  for (int i = 1; i + 1 < n; ++i) {
    w += recs[static_cast<std::size_t>(i)].px.width();
    h += recs[static_cast<std::size_t>(i)].px.height();
  }
  const Rec& first = recs.front();
  const Rec& last = recs.back();
  // n panels have n - 1 gaps. The gap is negative when the panels need more room than there is,
  // and they then overlap evenly. Both axes are computed, but only the one sorted by is used.
  const int gap_x = ((last.px.left - first.px.right) - w) / (n - 1);
  const int gap_y = ((last.px.top - first.px.bottom) - h) / (n - 1);
  bool changed = false;
  for (int i = 1; i + 1 < n; ++i) {
    // Asked again instead of taken from px, because the previous panel may have just been moved by
    // this loop.
    const IRect prev = recs[static_cast<std::size_t>(i - 1)].panel->get_screen_rect(vp);
    IPanel* p = recs[static_cast<std::size_t>(i)].panel;
    VEC2 v(0.0f, 0.0f);
    if (!IPanel::screen_to_local(vp, IPoint(prev.right + gap_x, prev.bottom + gap_y), v)) continue;
    const FRect r = p->get_frt();
    VEC2 d(v.x - r.left, v.y - r.top);
    // The converted point sets both coordinates; the other axis is cleared so that panels do not
    // jump sideways to it.
    if (horizontal)
      d.y = 0.0f;
    else
      d.x = 0.0f;
    const FRect nr = r.get_offset(d);
    changed = changed || !nr.is_equal(r);
    p->set_frt(nr);
  }
  finish(changed);
}
