#include "editor/panels/combos/transprows.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

#include "editor/panels/combos/valuecombos.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/plaintext.h"

namespace {

template <class T>
T* named(T* w, int id) {
  w->setObjectName(QStringLiteral("ctl_%1").arg(id));
  return w;
}

CSuperEdit* make_edit(QWidget* parent, int id) {
  auto* e = named(new CSuperEdit(parent), id);
  e->set_range(0.0f, 255.0f, 1.0f);
  e->set_format_string("%.0f");
  return e;
}

}  // namespace

TranspRows add_transp_rows(QWidget* page, QGridLayout* grid, const QString& alpha_text) {
  TranspRows r;
  r.on = named(new QCheckBox(page), 3361);
  r.type = named(new CTranspTypeCombo(page), 3352);
  r.alpha_label = named(platform::ui::plain_label(alpha_text, page), 3354);
  r.alpha = make_edit(page, 3353);
  r.ref_label = named(platform::ui::plain_label(QStringLiteral("边缘裁减:"), page), 3355);
  r.ref = make_edit(page, 3241);
  r.src_label = named(platform::ui::plain_label(QStringLiteral("Src Mode:"), page), 3356);
  r.src = named(new CSrcDstBlendCombo(page), 3358);
  r.dst_label = named(platform::ui::plain_label(QStringLiteral("Dst Mode:"), page), 3357);
  r.dst = named(new CSrcDstBlendCombo(page), 3359);
  grid->addWidget(r.on, 0, 0);
  grid->addWidget(r.type, 0, 1);
  const std::pair<QWidget*, QWidget*> rows[] = {
      {r.alpha_label, r.alpha}, {r.ref_label, r.ref}, {r.src_label, r.src}, {r.dst_label, r.dst}};
  int row = 1;
  for (const auto& [label, field] : rows) {
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    ++row;
  }
  r.type->FillTranspTypeCombo();
  r.src->FillSrcDstBlendCombo();
  r.dst->FillSrcDstBlendCombo();
  return r;
}
