/*
 * Shows a modeless window with a row of icon buttons above a group tree. The window keeps no group
 * data: each button calls one CGroupTree operation, and set_world() gives the tree its world and
 * fills it. Layout() fits the tree to the window, while the buttons stay where the constructor
 * puts them.
 */
#include "editor/panels/group/groupeditor.h"

#include <QKeyEvent>

#include <algorithm>

#include "editor/panels/group/grouptree.h"
#include "outside/lf3d/groupitem.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/iconfun.h"

namespace {

// The button row sits at the top; the tree below it.
constexpr int kButtonTop = 4, kButtonWidth = 27, kButtonHeight = 26, kTreeTop = 36, kMargin = 6;

}  // namespace

CDlgGroupEditor::CDlgGroupEditor(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlg_403"));
  setWindowTitle(QStringLiteral("物体编组"));
  setWindowIcon(iconfun::load_icon(128));
  setModal(false);
  resize(321, 340);

  m_tree = new CGroupTree(this);
  m_tree->setObjectName(QStringLiteral("ctl_3503"));

  struct Button {
    int id;
    const char* text;
    int x;  // from the left edge
    int icon;
  };
  const Button buttons[] = {
      {3504, "新建组", 6, 378},        {3505, "删除组", 38, 375},
      {3506, "加入选择物体到选定组", 69, 358}, {3507, "从组中删除选择物体", 101, 377},
      {3508, "选择组中的物体", 132, 350},      {3509, "向上一级", 185, 424},
      {3510, "向下一级", 216, 425},            {3511, "移至顶部", 246, 426},
      {3512, "移至底部", 276, 427},
  };
  for (const Button& b : buttons) {
    auto* btn = new CButtonST(QString::fromUtf8(b.text), this);
    btn->setObjectName(QStringLiteral("ctl_%1").arg(b.id));
    btn->init_with_icon(b.icon, 1);
    // Enter must never click a button of this window.
    btn->setAutoDefault(false);
    btn->setDefault(false);
    btn->setGeometry(b.x, kButtonTop, kButtonWidth, kButtonHeight);
    // The id is copied for the lambda, since b and the table are gone once the constructor
    // returns.
    const int id = b.id;
    connect(btn, &QAbstractButton::clicked, this, [this, id]() {
      switch (id) {
        case 3504: m_tree->new_group(); break;
        case 3505: m_tree->delete_group(); break;
        case 3506: m_tree->add_selection_to_group(); break;
        case 3507: m_tree->remove_selection_from_group(); break;
        case 3508: m_tree->select_group_objects(); break;
        case 3509: m_tree->move_member(IGroupItem::MOVE_UP); break;
        case 3510: m_tree->move_member(IGroupItem::MOVE_DOWN); break;
        case 3511: m_tree->move_member(IGroupItem::MOVE_TOP); break;
        case 3512: m_tree->move_member(IGroupItem::MOVE_BOTTOM); break;
        default: break;
      }
    });
  }
  m_resize.Create(this, 1, 300);
  m_resize.SetMinimumTrackingSize(QSize(300, 200));
  Layout();
}

CDlgGroupEditor::~CDlgGroupEditor() = default;

void CDlgGroupEditor::set_world(CBaseWorld* world) {
  m_tree->set_world(world);
  m_tree->fill_tree();
}

void CDlgGroupEditor::RefreshGroupTree(int flags) {
  // Only the bit of value 4 refills the tree: flags 6 does, flags 3 does not.
  if (flags & 4) m_tree->fill_tree();
}

void CDlgGroupEditor::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    // QDialog would close the window on Escape. Here the key only takes the focus back from the
    // child that has it.
    case Qt::Key_Escape:
      setFocus();
      e->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // No button is a default button, so this clicks nothing.
      setFocus();
      e->accept();
      return;
    default:
      QDialog::keyPressEvent(e);
  }
}

void CDlgGroupEditor::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  Layout();
}

void CDlgGroupEditor::Layout() {
  // A resize that arrives before the constructor has made the tree has nothing to lay out.
  if (!m_tree) return;
  // At 321 x 340 the tree gets 321 - 12 = 309 by 340 - 36 - 6 = 298; a window smaller than the
  // margins gives 0, not a negative size.
  m_tree->setGeometry(kMargin, kTreeTop, std::max(0, width() - 2 * kMargin), std::max(0, height() - kTreeTop - kMargin));
}
