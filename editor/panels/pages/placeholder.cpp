/*
 * Builds a page that shows only its title: the text becomes the window title and a label centred
 * at the top, with a stretch below taking the spare height.
 */
#include "editor/panels/pages/placeholder.h"

#include <QLabel>
#include <QVBoxLayout>

CDlgPagePlaceholder::CDlgPagePlaceholder(const std::string& title, int template_id, QWidget* parent)
    : CChildDlg(parent) {
  setObjectName(QStringLiteral("panel_page_%1").arg(template_id));
  setWindowTitle(QString::fromStdString(title));
  auto* layout = new QVBoxLayout(this);
  auto* caption = new QLabel(QString::fromStdString(title), this);
  caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  layout->addWidget(caption);
  layout->addStretch(1);
}

CDlgPagePlaceholder::~CDlgPagePlaceholder() = default;
