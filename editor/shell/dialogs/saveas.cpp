/*
 * Lets the user pick a target path and the resource options for saving a scene under a new name.
 * The state lives in m_path and m_opt: a radio's click writes its value straight into an m_opt
 * field, and Refresh then sets the controls from both members. accept adds the texture folder once
 * the path is final, and ChooseSaveAs runs the dialog and hands the results out only after OK.
 */
#include "editor/shell/dialogs/saveas.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "editor/shell/filecmd/filecmd.h"
#include "editor/shell/filecmd/safesave.h"
#include "outside/lfui/iconfun.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/fittexts.h"
#include "platform/ui/ui.h"

namespace {

using platform::ui::dlu_x;
using platform::ui::dlu_y;

// Places w at the rectangle given in dialog units.
template <class W>
W* at(W* w, int x, int y, int cx, int cy) {
  w->setGeometry(dlu_x(x), dlu_y(y), dlu_x(cx), dlu_y(cy));
  return w;
}

QString ctl(int id) { return QStringLiteral("ctl_%1").arg(id); }

QLabel* text(QWidget* parent, const char* s, int x, int y, int cx, int cy) {
  auto* l = at(platform::ui::plain_label(QString::fromUtf8(s), parent), x, y, cx, cy);
  // Only a label taller than 10 units wraps: one of height 26 may run over several lines, one of
  // height 8 stays on a single line.
  l->setWordWrap(cy > 10);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return l;
}

}  // namespace

CDlgSaveAs::CDlgSaveAs(const std::string& path, QWidget* parent) : QDialog(parent), m_path(path) {
  setObjectName(QStringLiteral("dlg_220"));
  setWindowTitle(QStringLiteral("另存场景..."));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(platform::ui::dlu(344, 292));

  auto* icon = at(platform::ui::plain_label(this), 7, 7, 21, 20);
  icon->setPixmap(iconfun::load_icon(297).pixmap(32, 32));
  text(this, "另存为：", 34, 12, 40, 8);
  m_edit = at(new QLineEdit(this), 76, 10, 234, 13);
  m_edit->setObjectName(ctl(IDC_PATH));
  m_edit->setReadOnly(true);
  auto* browse = at(new QPushButton(this), 314, 8, 22, 16);
  browse->setObjectName(ctl(IDC_BROWSE));
  browse->setIcon(iconfun::load_icon(253));
  // Without auto-default, Enter while this button has the focus still goes to the default save
  // button.
  browse->setAutoDefault(false);
  connect(browse, &QPushButton::clicked, this, &CDlgSaveAs::OnBrowse);

  // Each option's pair of radios decides it alone.
  auto* copy = new QButtonGroup(this);
  auto* dds = new QButtonGroup(this);
  auto* files = new QButtonGroup(this);

  // The box has no title of its own. The radio, created after it and placed across its top edge (y
  // 30 against the box's 34), serves as its heading.
  at(new QGroupBox(this), 7, 34, 330, 58);
  // The slots in m_radios are fixed: 0 and 1 for copying, 2 and 3 for the files, 4 and 5 for the
  // texture format. Refresh addresses them by these numbers.
  m_radios[0] = at(radio(IDC_COPY_OFF, "不复制外部资源文件（贴图、声音等）", copy, &m_opt.copy_textures, 0), 14, 30, 200, 10);
  text(this, "优点：减少磁盘占用", 22, 48, 300, 8);
  text(this, "缺点：资源文件将散落于磁盘的任意位置，不便管理；将lfd文件复制到其它电脑，会发生资源文件找不到的现象",
       22, 60, 308, 26);

  at(new QGroupBox(this), 7, 102, 330, 156);
  m_radios[1] = at(radio(IDC_COPY_ON, "收集、复制所有外部资源文件到该 lfd 文件的默认资源目录", copy, &m_opt.copy_textures, 1), 14,
                   98, 260, 10);
  text(this, "默认资源目录示例：如果场景文件为 abc.lfd，那么默认资源目录为 abc_textures", 22, 116, 308, 10);
  text(this, "优点：所有资源文件集中在一起，便于管理；将lfd文件及其资源目录复制到其它电脑，也可以照常打开",
       22, 130, 308, 22);
  text(this, "缺点：所有资源文件将被复制，占用磁盘空间", 22, 156, 308, 8);

  at(new QGroupBox(QStringLiteral("文件"), this), 22, 172, 150, 76);
  m_radios[2] = at(radio(IDC_LOADED_ONLY, "仅包含已启用的外部文件（推荐）", files, &m_opt.only_loaded, 1), 30, 190, 138, 10);
  m_radios[3] = at(radio(IDC_ALL_FILES, "包含所有启用和未启用的外部文件", files, &m_opt.only_loaded, 0), 30, 212, 138, 10);
  at(new QGroupBox(QStringLiteral("贴图格式"), this), 180, 172, 150, 76);
  m_radios[4] = at(radio(IDC_DDS_OFF, "不变（推荐）", dds, &m_opt.convert_to_dds, 0), 188, 190, 138, 10);
  m_radios[5] = at(radio(IDC_DDS_ON, "将贴图文件以当前加载格式进行保存", dds, &m_opt.convert_to_dds, 1), 188, 212, 138, 10);

  auto* ok = at(new QPushButton(QStringLiteral("保 存"), this), 176, 268, 50, 16);
  ok->setObjectName(ctl(1));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CDlgSaveAs::accept);
  auto* cancel = at(new QPushButton(QStringLiteral("取 消"), this), 232, 268, 50, 16);
  cancel->setObjectName(ctl(2));
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &CDlgSaveAs::reject);
  auto* help = at(new QPushButton(QStringLiteral("帮助"), this), 288, 268, 50, 16);
  help->setObjectName(ctl(IDC_HELP));
  help->setEnabled(false);

  // Refresh uses the path field and all six radios, so it can run only once they exist.
  Refresh();
  platform::ui::fit_texts(this);
}

// All the radios are children of the dialog and would exclude one another without their groups.
// The option pointer leads into m_opt, which lives as long as the dialog that receives the click;
// IDC_LOADED_ONLY, for instance, stores 1 in only_loaded and IDC_ALL_FILES stores 0.
QRadioButton* CDlgSaveAs::radio(int id, const char* label, QButtonGroup* group, int* option, int value) {
  auto* r = new QRadioButton(QString::fromUtf8(label), this);
  r->setObjectName(ctl(id));
  group->addButton(r);
  connect(r, &QRadioButton::clicked, this, [this, option, value]() {
    *option = value;
    Refresh();
  });
  return r;
}

void CDlgSaveAs::Refresh() {
  m_edit->setText(QString::fromStdString(m_path));
  m_radios[0]->setChecked(!m_opt.copy_textures);
  m_radios[1]->setChecked(m_opt.copy_textures != 0);
  m_radios[2]->setChecked(m_opt.only_loaded != 0);
  m_radios[3]->setChecked(!m_opt.only_loaded);
  m_radios[4]->setChecked(!m_opt.convert_to_dds);
  m_radios[5]->setChecked(m_opt.convert_to_dds != 0);
  // Slots 2 to 5 are greyed out while nothing is copied, but their values stay in m_opt, so they
  // return unchanged when copying is chosen again.
  for (int i = 2; i < 6; ++i) m_radios[i]->setEnabled(m_opt.copy_textures != 0);
}

void CDlgSaveAs::OnBrowse() {
  const std::string chosen = PopSceneSaveDialog(this);
  // An empty answer means no file was chosen, and the earlier path stays.
  if (!chosen.empty()) m_path = chosen;
  Refresh();
}

void CDlgSaveAs::accept() {
  if (m_path.empty()) {
    platform::ui::message_box("请输入一个另存的文件名！", "LFD-Studio", platform::ui::Buttons::Ok,
                              platform::ui::Icon::Warning, this);
    return;
  }
  // The folder is derived here and not in OnBrowse, so it matches the path finally accepted,
  // including one given to the constructor.
  m_opt.tex_path = SceneTextureFolder(m_path);
  QDialog::accept();
}

int ChooseSaveAs(QWidget* parent, std::string& path, CSaveOpt& opt) {
  // Starts without a path. The field is read-only, so the user has to browse before OK is taken.
  // On cancel the caller's path and opt are left as they were.
  CDlgSaveAs dlg("", parent);
  if (dlg.exec() != QDialog::Accepted) return 0;
  path = dlg.GetPath();
  opt = dlg.GetSaveOpt();
  return 1;
}
