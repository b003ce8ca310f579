#include "editor/shell/dialogs/rename.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <algorithm>
#include <cmath>

#include "core/log/busywork.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/fittexts.h"
#include "platform/ui/longnames.h"
#include "platform/ui/plaintext.h"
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
constexpr int kLeastColumnWidth = 120;

}  // namespace

// ---------------------------------------------------------------------------
// The rule.

CDlgRename::Rule::Rule(const std::string& tmpl) {
  bool name_slot = false;
  for (std::size_t i = 0; i < tmpl.size();) {
    if (tmpl[i] == '*') {
      if (name_slot) m_usable = false;
      name_slot = true;
      m_pieces.push_back({Piece::Name, {}});
      ++i;
    } else if (tmpl[i] == '#') {
      std::size_t j = i;
      while (j < tmpl.size() && tmpl[j] == '#') ++j;
      if (m_hash_len > 0 || j - i > static_cast<std::size_t>(kMaxDigits)) m_usable = false;
      m_hash_len = j - i;
      m_pieces.push_back({Piece::Number, {}});
      i = j;
    } else {
      if (m_pieces.empty() || m_pieces.back().kind != Piece::Text) m_pieces.push_back({Piece::Text, {}});
      m_pieces.back().text += tmpl[i++];
    }
  }
}

std::string CDlgRename::Rule::digits(long long number) const {
  std::string d = std::to_string(number < 0 ? -number : number);
  if (d.size() < m_hash_len) d.insert(0, m_hash_len - d.size(), '0');
  if (number < 0) d.insert(0, 1, '-');
  return d;
}

std::string CDlgRename::Rule::name_with_digits(const std::string& old_name, const std::string& digits) const {
  if (!m_usable) return std::string();
  std::string name;
  for (const Piece& p : m_pieces) {
    switch (p.kind) {
      case Piece::Text: name += p.text; break;
      case Piece::Name: name += old_name; break;
      case Piece::Number: name += digits; break;
    }
  }
  return name;
}

std::string CDlgRename::Rule::name(const std::string& old_name, long long number) const {
  return name_with_digits(old_name, has_number() ? digits(number) : std::string());
}

std::vector<std::string> CDlgRename::Rule::names(long long start, const std::vector<std::string>& old_names) const {
  if (!m_usable) return {};
  std::vector<std::string> out;
  out.reserve(old_names.size());
  long long number = start;
  for (const std::string& old : old_names) out.push_back(name(old, number++));
  return out;
}

std::vector<std::string> CDlgRename::MakeNames(const std::string& tmpl, long long start,
                                               const std::vector<std::string>& old_names) {
  return Rule(tmpl).names(start, old_names);
}

// ---------------------------------------------------------------------------
// The preview: the old names as given, and each row's new name made by the
// rule when the view asks for it.

class CDlgRename::PreviewModel : public QAbstractTableModel {
 public:
  explicit PreviewModel(const CDlgRename* dlg, QObject* parent) : QAbstractTableModel(parent), m_dlg(dlg) {}

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(m_dlg->m_old_names.size());
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 2; }

  QVariant data(const QModelIndex& index, int role) const override {
    const std::size_t row = static_cast<std::size_t>(index.row());
    if (!index.isValid() || row >= m_dlg->m_old_names.size()) return QVariant();
    switch (role) {
      case Qt::DisplayRole:  // the name as its column has room for it
        return m_dlg->m_columns->shown(index.column(), name_of(index), false);
      case Qt::ToolTipRole: {  // the whole name, where the cell shows it shortened
        const QString name = name_of(index);
        return shortened(index.column(), name) ? QVariant(platform::ui::name_tip(name)) : QVariant();
      }
      default:
        return QVariant();
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    return section == 0 ? QStringLiteral("原始名称") : QStringLiteral("新名称");
  }

  // The row's old or new name, whole.
  QString name_of(const QModelIndex& index) const {
    const std::size_t row = static_cast<std::size_t>(index.row());
    return qs(index.column() == 0 ? m_dlg->m_old_names[row] : m_dlg->GetNewName(row));
  }
  bool shortened(int column, const QString& name) const {
    bool cut = false;
    m_dlg->m_columns->shown(column, name, false, &cut);
    return cut;
  }

  // The rows were given anew.
  void reset() {
    beginResetModel();
    endResetModel();
  }
  // Every new name may have changed.
  void new_names_changed() {
    const int rows = rowCount(QModelIndex());
    if (rows > 0) emit dataChanged(index(0, 1), index(rows - 1, 1), {Qt::DisplayRole});
  }

 private:
  const CDlgRename* m_dlg;
};

// The list of the preview. A view answers a change of a range of rows by
// working out, row by row, the part of itself to draw again (and a tree
// view refreshes the kept height of each). These rows are all one line high
// (uniform heights, taken from the first row) and a change of the new names
// leaves every height as it was: such a change draws the rows in sight
// again, whatever the number of rows.
namespace {

class PreviewView : public QTreeView {
 public:
  using QTreeView::QTreeView;

 protected:
  void dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right, const QList<int>& roles) override {
    if (!uniformRowHeights() || top_left.column() == 0 || state() == EditingState) {
      QTreeView::dataChanged(top_left, bottom_right, roles);
      return;
    }
    viewport()->update();
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
      QAccessibleTableModelChangeEvent changed(this, QAccessibleTableModelChangeEvent::DataChanged);
      changed.setFirstRow(top_left.row());
      changed.setFirstColumn(top_left.column());
      changed.setLastRow(bottom_right.row());
      changed.setLastColumn(bottom_right.column());
      QAccessible::updateAccessibility(&changed);
    }
#endif
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// The dialog.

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
  m_list = at(new PreviewView(this), 15, 86, 268, 124);
  m_list->setObjectName(QStringLiteral("ctl_%1").arg(IDC_LIST));
  m_list->setRootIsDecorated(false);
  m_list->setItemsExpandable(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Every row is one line high: the view lays out any number of them
  // without asking each its height.
  m_list->setUniformRowHeights(true);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_model = new PreviewModel(this, this);
  m_list->setModel(m_model);
  // The old and the new names side by side in the list's width: a column
  // is as wide as its widest name (120 pixels at least) where there is room,
  // else the two share the room and shorten their names with "…", the
  // whole name in the cell's tip. The widths come from the widest name
  // (FitColumns), never from the header measuring every row.
  m_columns = new platform::ui::NameColumns(m_list);
  m_columns->set_name_column(0);
  m_columns->set_name_column(1);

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
  MeasureOldNames();
  UpdatePreview();
  platform::ui::fit_texts(this);
}

CDlgRename::~CDlgRename() = default;

void CDlgRename::SetOldNames(std::vector<std::string> names) {
  m_old_names = std::move(names);
  m_model->reset();
  MeasureOldNames();
  UpdatePreview();
}

std::string CDlgRename::GetNewName(std::size_t i) const {
  if (i >= m_old_names.size()) return std::string();
  return m_rule.name(m_old_names[i], m_first_number + static_cast<long long>(i));
}

std::vector<std::string> CDlgRename::GetNewNames() const { return m_rule.names(m_first_number, m_old_names); }

void CDlgRename::MeasureOldNames() {
  const QFontMetrics metrics(m_list->font());
  m_widest_old = 0;
  int widest = -1;
  for (std::size_t i = 0; i < m_old_names.size(); ++i) {
    const int w = metrics.horizontalAdvance(qs(m_old_names[i]));
    if (w > widest) {
      widest = w;
      m_widest_old = i;
    }
    CBusyWork::poll();
  }
}

void CDlgRename::FitColumns() {
  const QFontMetrics metrics(m_list->font());
  const std::string widest_old = m_old_names.empty() ? std::string() : m_old_names[m_widest_old];
  // The widest new name: the widest old name with the longest number of
  // the run, every digit the font's widest. (A name's width is the sum of
  // its parts' to a pixel or so; the slack covers that.)
  std::string widest_digits;
  if (m_rule.has_number() && !m_old_names.empty()) {
    const std::string first = m_rule.digits(m_first_number);
    const std::string last = m_rule.digits(m_first_number + static_cast<long long>(m_old_names.size()) - 1);
    widest_digits = first.size() > last.size() ? first : last;
    char widest_digit = '0';
    int widest_digit_w = -1;
    for (char c = '0'; c <= '9'; ++c) {
      const int w = metrics.horizontalAdvance(QLatin1Char(c));
      if (w > widest_digit_w) {
        widest_digit_w = w;
        widest_digit = c;
      }
    }
    for (char& c : widest_digits)
      if (c >= '0' && c <= '9') c = widest_digit;
  }
  const int old_w = metrics.horizontalAdvance(qs(widest_old)) + m_columns->text_padding(0, false);
  const int new_w =
      metrics.horizontalAdvance(qs(m_rule.name_with_digits(widest_old, widest_digits))) + m_columns->text_padding(1, false);
  m_columns->set_needs({std::max(kLeastColumnWidth, old_w), std::max(kLeastColumnWidth, new_w)});
}

void CDlgRename::UpdatePreview() {
  m_rule = Rule(m_template->text().toStdString());
  m_first_number = static_cast<long long>(std::trunc(m_start->get_text_pos()));
  FitColumns();
  m_model->new_names_changed();
}

void CDlgRename::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    if (!m_list || !m_model || !m_columns) return;
    MeasureOldNames();
    FitColumns();
  }
}

void CDlgRename::accept() {
  UpdatePreview();
  if (!m_rule.usable()) {
    platform::ui::message_box("请输入一个正确的更名模版！", "LFD-Studio", platform::ui::Buttons::Ok,
                              platform::ui::Icon::Warning, this);
    return;
  }
  if (m_check && !m_check(GetNewNames())) return;
  QDialog::accept();
}
