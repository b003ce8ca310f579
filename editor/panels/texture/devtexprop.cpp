/*
 * Builds a Qt page that shows the state of one texture file and edits the options it is created
 * from. Refresh carries data from m_file into the widgets; OnApply goes the other way, checks the
 * input, hands a new option record to the file and then calls Refresh to show the outcome. Edits
 * stay in the widgets until the apply button is clicked. m_file may be null, and both methods test
 * for it before using it. In the options, size 0 x 0 and mip count 0 stand for automatic.
 */
#include "editor/panels/texture/devtexprop.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>

#include "editor/panels/combos/valuecombos.h"
#include "editor/panels/texture/texmemory.h"
#include "editor/shell/app/app.h"
#include "editor/shell/world/world.h"
#include "outside/lfcom/childdlg.h"
#include "outside/lfui/texlencombo.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"
#include "render/texture/texfile.h"
#include "render/texture/texstrategy.h"

namespace {

// Returns the widget with its own type, so it can be created, named and stored in one expression.
// The name, such as ctl_3187, is what findChild can look it up by.
template <class T>
T* named(T* w, int id) {
  w->setObjectName(QStringLiteral("ctl_%1").arg(id));
  return w;
}

// The order matches m_types and the captions in the constructor. TEX_TYPE_USER must stay last,
// because OnApply tests the first three buttons and falls back to it.
constexpr TEX_TYPE kTypes[4] = {TEX_TYPE_COLOR, TEX_TYPE_COLOR_ALPHA, TEX_TYPE_BUMP, TEX_TYPE_USER};

void refuse(QWidget* owner, const char* text) {
  platform::ui::message_box(text, {}, platform::ui::Buttons::Ok, platform::ui::Icon::Warning, owner);
}

}  // namespace

CDlgDevTexProp::CDlgDevTexProp(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("dlg_210"));
  auto* top = new QVBoxLayout(this);

  // The read-outs.
  auto* now = new QGridLayout();
  m_size = named(platform::ui::plain_label(this), 1038);
  m_format = named(platform::ui::plain_label(this), 3189);
  m_mips = named(platform::ui::plain_label(this), 3190);
  m_bytes = named(platform::ui::plain_label(this), 3194);
  int row = 0;
  for (auto [text, label] : {std::pair{"尺寸:", m_size}, std::pair{"格式:", m_format},
                             std::pair{"MipLevel:", m_mips}, std::pair{"显存耗用:", m_bytes}}) {
    now->addWidget(platform::ui::plain_label(QString::fromUtf8(text), this), row, 0);
    now->addWidget(label, row++, 1);
  }
  top->addLayout(now);

  // The radio buttons of each group have their box as parent. Qt makes radio buttons with the same
  // parent exclude each other, so with the page as common parent a choice of format would clear
  // the choice of size.
  auto* size_box = new QGroupBox(QStringLiteral("尺寸"), this);
  auto* size_lay = new QGridLayout(size_box);
  m_size_auto = named(new QRadioButton(QStringLiteral("自动"), size_box), 3177);
  m_size_given = named(new QRadioButton(QStringLiteral("指定"), size_box), 3178);
  m_width = named(new CTexLenCombo(size_box), 3192);
  m_height = named(new CTexLenCombo(size_box), 3193);
  size_lay->addWidget(m_size_auto, 0, 0);
  size_lay->addWidget(m_size_given, 1, 0);
  auto* wh = new QHBoxLayout();
  wh->addWidget(m_width);
  wh->addWidget(platform::ui::plain_label(QStringLiteral("x"), size_box));
  wh->addWidget(m_height);
  size_lay->addLayout(wh, 1, 1);
  top->addWidget(size_box);

  auto* fmt_box = new QGroupBox(QStringLiteral("格式"), this);
  auto* fmt_lay = new QVBoxLayout(fmt_box);
  const char* type_texts[4] = {"普通贴图", "带透明通道贴图", "凹凸贴图", "自定义"};
  for (int i = 0; i < 4; ++i) {
    m_types[i] = named(new QRadioButton(QString::fromUtf8(type_texts[i]), fmt_box), 3183 + i);
    fmt_lay->addWidget(m_types[i]);
  }
  m_user_fmt = named(new CFmtCombo(fmt_box), 3195);
  fmt_lay->addWidget(m_user_fmt);
  top->addWidget(fmt_box);

  auto* mip_box = new QGroupBox(QStringLiteral("Mipmap"), this);
  auto* mip_lay = new QHBoxLayout(mip_box);
  m_mip_auto = named(new QRadioButton(QStringLiteral("自动"), mip_box), 3181);
  m_mip_given = named(new QRadioButton(QStringLiteral("指定"), mip_box), 3182);
  m_mip_count = named(new CMipmapCombo(mip_box), 3196);
  mip_lay->addWidget(m_mip_auto);
  mip_lay->addWidget(m_mip_given);
  mip_lay->addWidget(m_mip_count);
  top->addWidget(mip_box);

  m_apply = named(new QPushButton(QStringLiteral("应用"), this), 3187);
  m_apply->setAutoDefault(false);
  top->addWidget(m_apply);
  top->addStretch(1);

  m_width->init_combo();
  m_height->init_combo();
  m_user_fmt->FillFmtCombo(TEX_TYPE_USER);
  m_mip_count->FillMipmapCombo(0);
  connect(m_apply, &QPushButton::clicked, this, &CDlgDevTexProp::OnApply);
}

// Return, Enter and Escape are accepted here and so do not travel on to the parent, where a dialog
// would take them as confirm or close.
void CDlgDevTexProp::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      e->accept();
      return;
    default:
      QWidget::keyPressEvent(e);
  }
}

// Without a file the page is disabled and the old texts stay. A file that failed to load still
// shows its options, so they can be changed and applied again.
void CDlgDevTexProp::Refresh() {
  enable_all_controls(this, m_file ? 1 : 0);
  setEnabled(m_file != nullptr);
  if (!m_file) return;
  if (m_file->is_loaded()) {
    const gfx::SurfaceDesc& d = m_file->get_sur_desc();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d x %d", int(d.width), int(d.height));
    m_size->setText(QString::fromUtf8(buf));
    m_format->setText(QString::fromStdString(CTexStrategy::get_fmt_name(d.format)));
    m_mips->setText(QString::number(m_file->get_mipcount()));
    m_bytes->setText(QString::fromStdString(TexMemText(m_file->get_size_in_byte())));
  } else {
    m_size->setText(QStringLiteral("加载失败!"));
    m_format->clear();
    m_mips->clear();
    m_bytes->clear();
  }
  const CTexFileCreateOpt& opt = m_file->get_create_opt();
  const ISize size = opt.get_desired_size();
  const bool auto_size = size.cx == 0 && size.cy == 0;
  // Qt does not uncheck the checked button of an exclusive group by setChecked(false); the switch
  // happens when its sibling is set to true. A size with just one zero side counts as given.
  m_size_auto->setChecked(auto_size);
  m_size_given->setChecked(!auto_size);
  if (auto_size) {
    m_width->set_cur_value(-1);
    m_height->set_cur_value(-1);
  } else {
    // A typed length that is not offered still shows as it is.
    if (!m_width->set_cur_value(size.cx)) m_width->setEditText(QString::number(size.cx));
    if (!m_height->set_cur_value(size.cy)) m_height->setEditText(QString::number(size.cy));
  }
  const int mips = opt.get_desired_mipcount();
  m_mip_auto->setChecked(mips == 0);
  m_mip_given->setChecked(mips > 0);
  m_mip_count->set_cur_value(mips);
  for (int i = 0; i < 4; ++i) m_types[i]->setChecked(opt.get_desired_tex_type() == kTypes[i]);
  m_user_fmt->set_cur_value(int(opt.get_desired_user_format()));
}

// The input is checked before the file is touched, so a refusal leaves the texture and the user's
// entries as they were.
void CDlgDevTexProp::OnApply() {
  if (!m_file) return;
  int width = 0, height = 0;
  if (!m_size_auto->isChecked()) {
    width = m_width->get_text_value();
    height = m_height->get_text_value();
    // A negative or unreadable length would reach the texture builder as a size.
    if (width <= 0 || height <= 0) return refuse(this, "请选择一个正确的尺寸!");
  }
  // The fourth button needs no test: when none of the first three is checked, the type stays
  // TEX_TYPE_USER.
  TEX_TYPE type = TEX_TYPE_USER;
  for (int i = 0; i < 3; ++i)
    if (m_types[i]->isChecked()) {
      type = kTypes[i];
      break;
    }
  int user_fmt = 0;
  // The format list is read for the user type alone, so an empty choice there does not block the
  // other types.
  if (type == TEX_TYPE_USER) {
    user_fmt = m_user_fmt->get_cur_value();
    if (user_fmt == -1) return refuse(this, "Please Select A Proper Format!");
  }
  int mips = 0;
  if (!m_mip_auto->isChecked()) {
    mips = m_mip_count->get_cur_value();
    if (mips == -1) return refuse(this, "Please Specify A Proper Mipmap Level!");
  }
  // A fresh record: what the page does not show goes back to its defaults.
  CTexFileCreateOpt opt;
  opt.set_desired_tex_type(type);
  if (type == TEX_TYPE_USER) opt.set_desired_user_format(gfx::Format(user_fmt));
  opt.set_desired_size(ISize(width, height));
  opt.set_desired_mipcount(mips);
  // The parents are told to update their loaded status only if the file accepted the new options.
  if (m_file->apply_new_format(opt)) m_file->update_loaded_status_by_ref_parents(1);
  // The options are saved with the texture.
  if (g_world) {
    g_world->set_modified();
    g_world->update_all_views();
  }
  // Reads the options back from the file, so the page shows what it now holds, or the load failure
  // text.
  Refresh();
}
