/*
 * Lays out the mirror panel and passes its input to the active transform tool. A button click
 * mirrors at once and redraws; choosing a coordinate system sets it on the tool. In the other
 * direction update_ui copies the gizmo's state and the global coordinate system back into the
 * controls, without setting off the handlers.
 */
#include "editor/shell/tools/coordmirror.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>

#include "editor/shell/tools/coordlist.h"
#include "editor/shell/tools/transftool.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/buttonst.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/fittexts.h"
#include "platform/ui/ui.h"

CDlgCoordMirror::CDlgCoordMirror(QWidget* parent) : CMtProcDlg(parent) {
  using platform::ui::dlu_rect;
  setFixedSize(platform::ui::dlu(479, 20));
  auto* l = platform::ui::plain_label(QStringLiteral("坐标系"), this);
  l->setGeometry(dlu_rect(4, 6, 25, 8));
  m_coord = MakeCoordList(this);
  const char* texts[3] = {"X 轴", "Y 轴", "Z 轴"};
  const int ids[3] = {IDC_MIRROR_X, IDC_MIRROR_Y, IDC_MIRROR_Z};
  const int x[3] = {110, 147, 184};
  for (int i = 0; i < 3; ++i) {
    m_button[i] = new CButtonST(QString::fromUtf8(texts[i]), this);
    m_button[i]->setObjectName(QStringLiteral("ctl_%1").arg(ids[i]));
    m_button[i]->setFlat(true);
    m_button[i]->setGeometry(dlu_rect(x[i], 5, 32, 11));
    connect(m_button[i], &QAbstractButton::clicked, this, [this, i]() {
      // The tool is looked up at click time rather than captured, so a changed or absent one is
      // respected.
      if (CMtTransfMesh* t = tool()) {
        t->MirrorSelection(i);
        t->get_world()->update_all_views();
      }
    });
  }
  connect(m_coord, &QComboBox::currentIndexChanged, this, [this](int index) {
    CMtTransfMesh* t = tool();
    // An index of -1 means no choice, which update_ui shows for a coordinate system outside 0 to
    // 2.
    if (!t || index < 0) return;
    t->SetCoordSystem(index);
    t->get_world()->update_all_views();
  });
  platform::ui::fit_texts(this);
}

CMtTransfMesh* CDlgCoordMirror::tool() const { return dynamic_cast<CMtTransfMesh*>(get_tool()); }

void CDlgCoordMirror::on_set_tool() {
  if (tool()) update_ui(0);
}

void CDlgCoordMirror::update_ui(int) {
  CMtTransfMesh* t = tool();
  const bool has = t && !t->get_gizmo().items.empty();
  for (CButtonST* b : m_button) b->setEnabled(has);
  // Without the blocker, showing the current system would call SetCoordSystem and redraw the
  // views.
  const QSignalBlocker block(m_coord);
  m_coord->setCurrentIndex(g_coord_system >= 0 && g_coord_system < 3 ? g_coord_system : -1);
}

bool CDlgCoordMirror::event(QEvent* e) {
  // Claiming the key here makes Qt deliver it as a key press, which keyPressEvent then swallows.
  if (TakePanelKey(e)) return true;
  return CMtProcDlg::event(e);
}

void CDlgCoordMirror::keyPressEvent(QKeyEvent* e) {
  // Neither Esc nor Enter does anything here.
  const int key = e->key();
  if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
    e->accept();
    return;
  }
  CMtProcDlg::keyPressEvent(e);
}
