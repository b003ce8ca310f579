/*
 * Creates the transparency controls of a page, names them, lays them out in the given form and
 * returns pointers to them. The combos come back filled but with nothing selected, and no signals
 * are connected: the calling page does that, sets the values and decides which rows are visible.
 */
#include "editor/panels/combos/transprows.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

#include "editor/panels/combos/valuecombos.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/wraplayout.h"

namespace {

// Returns the pointer in its own type, so a widget is created, named and stored in one expression.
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

TranspRows add_transp_rows(QWidget* page, platform::ui::WrapForm* form, const QString& alpha_text) {
  TranspRows r;
  // Every widget is created with page as its parent, so Qt's parent tree deletes it and the
  // returned struct owns nothing.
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
  // The switch and the combo of the type stand together.
  auto* head = new QHBoxLayout();
  head->setContentsMargins(0, 0, 0, 0);
  head->addWidget(r.on);
  head->addWidget(r.type);
  form->add_row(nullptr, head);
  form->add_row(r.alpha_label, r.alpha);
  form->add_row(r.ref_label, r.ref);
  form->add_row(r.src_label, r.src);
  form->add_row(r.dst_label, r.dst);
  r.type->FillTranspTypeCombo();
  r.src->FillSrcDstBlendCombo();
  r.dst->FillSrcDstBlendCombo();
  return r;
}
