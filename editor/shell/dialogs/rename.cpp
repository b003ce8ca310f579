#include "editor/shell/dialogs/rename.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <cmath>

#include "outside/lfui/superedit.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/fittexts.h"
#include "platform/ui/ui.h"

namespace {

using platform::ui::dlu_x;
using platform::ui::dlu_y;

template <class W>
W* at(W* w, int x, int y, int cx, int cy) {
  w->setGeometry(dlu_x(x), dlu_y(y), dlu_x(cx), dlu_y(cy));
  return w;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

constexpr int kMaxDigits = 5;

}  // namespace

std::vector<std::string> CDlgRename::MakeNames(const std::string& tmpl, long long start,
                                               const std::vector<std::string>& old_names) {
  // Cut the template into pieces: literal text, the name slot, the number slot.
  std::size_t star = std::string::npos, hash = std::string::npos, hash_len = 0;
  for (std::size_t i = 0; i < tmpl.size();) {
    if (tmpl[i] == '*') {
      if (star != std::string::npos) return {};
      star = i++;
    } else if (tmpl[i] == '#') {
      if (hash != std::string::npos) return {};
      std::size_t j = i;
      while (j < tmpl.size() && tmpl[j] == '#') ++j;
      if (j - i > static_cast<std::size_t>(kMaxDigits)) return {};
      hash = i;
      hash_len = j - i;
      i = j;
    } else {
      ++i;
    }
  }

  std::vector<std::string> names;
  names.reserve(old_names.size());
  long long number = start;
  for (const std::string& old : old_names) {
    std::string digits = std::to_string(number < 0 ? -number : number);
    if (digits.size() < hash_len) digits.insert(0, hash_len - digits.size(), '0');
    if (number < 0) digits.insert(0, 1, '-');
    std::string name;
    for (std::size_t i = 0; i < tmpl.size();) {
      if (i == star) {
        name += old;
        ++i;
      } else if (i == hash) {
        name += digits;
        i += hash_len;
      } else {
        name += tmpl[i++];
      }
    }
    names.push_back(std::move(name));
    ++number;
  }
  return names;
}

CDlgRename::CDlgRename(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlg_382"));
  setWindowTitle(QStringLiteral("批量更名"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(platform::ui::dlu(298, 246));

  at(new QGroupBox(QStringLiteral("规则"), this), 7, 7, 284, 62);
  at(platform::ui::plain_label(QStringLiteral("模版:"), this), 15, 21, 30, 8);
  m_template = at(new QLineEdit(this), 48, 19, 100, 13);
  m_template->setObjectName(QStringLiteral("ctl_%1").arg(IDC_TEMPLATE));
  at(platform::ui::plain_label(QStringLiteral("* 表示原始名称"), this), 160, 21, 120, 8);
  at(platform::ui::plain_label(QStringLiteral("# 表示数字(自动编号)"), this), 160, 33, 120, 8);
  at(platform::ui::plain_label(QStringLiteral("起始编号:"), this), 15, 40, 36, 8);
  m_start = at(new CSuperEdit(this), 48, 38, 60, 13);
  m_start->setObjectName(QStringLiteral("ctl_%1").arg(IDC_START));
  m_start->set_format_string("%.0f");
  m_start->set_range(0.0f, 999999.0f, 1.0f);
  m_start->set_pos(0.0f);
  at(platform::ui::plain_label(QStringLiteral("示例: abc*###"), this), 160, 45, 120, 8);

  at(new QGroupBox(QStringLiteral("结果预览"), this), 7, 74, 284, 142);
  m_list = at(new QTreeWidget(this), 15, 86, 268, 124);
  m_list->setObjectName(QStringLiteral("ctl_%1").arg(IDC_LIST));
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setHeaderLabels({QStringLiteral("原始名称"), QStringLiteral("新名称")});
  // Names are shown whole: a column is as wide as its longest name (120
  // pixels at least), and the list scrolls sideways when they need more.
  m_list->header()->setStretchLastSection(false);
  m_list->header()->setMinimumSectionSize(120);
  m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

  auto* ok = at(new QPushButton(QStringLiteral("确 定"), this), 170, 224, 56, 14);
  ok->setObjectName(QStringLiteral("ctl_1"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CDlgRename::accept);
  auto* cancel = at(new QPushButton(QStringLiteral("取 消"), this), 234, 224, 56, 14);
  cancel->setObjectName(QStringLiteral("ctl_2"));
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  m_template->setText(QStringLiteral("*_###"));
  connect(m_template, &QLineEdit::textChanged, this, [this]() { UpdatePreview(); });
  // Every change of the start number's text, typed or stepped: the preview
  // shows the number OK will use, before it is entered.
  connect(m_start, &QLineEdit::textChanged, this, [this]() { UpdatePreview(); });
  UpdatePreview();
  platform::ui::fit_texts(this);
}

void CDlgRename::SetOldNames(const std::vector<std::string>& names) {
  m_old_names = names;
  m_list->clear();
  for (const std::string& n : m_old_names) m_list->addTopLevelItem(new QTreeWidgetItem({qs(n), QString()}));
  UpdatePreview();
}

void CDlgRename::UpdatePreview() {
  const long long start = static_cast<long long>(std::trunc(m_start->get_text_pos()));
  m_new_names = MakeNames(m_template->text().toStdString(), start, m_old_names);
  for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    m_list->topLevelItem(i)->setText(1, k < m_new_names.size() ? qs(m_new_names[k]) : QString());
  }
}

void CDlgRename::accept() {
  UpdatePreview();
  if (m_new_names.size() != m_old_names.size()) {
    platform::ui::message_box("请输入一个正确的更名模版！", "LFD-Studio", platform::ui::Buttons::Ok,
                              platform::ui::Icon::Warning, this);
    return;
  }
  QDialog::accept();
}
