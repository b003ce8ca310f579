/*
 * Drives a live QFileDialog through its child widgets, found by type or object name, with
 * simulated keys and clicks. go_to_folder comes first, since the list is complete only once the
 * model has reported the folder loaded; names_listed and click_names then read the same visible
 * view. choose_in chains these steps up to the accept button. Helpers that act add a gtest failure
 * when a widget is missing, while those that only read return something empty.
 */
#include "testsupport/filedialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "testsupport/testsupport.h"

namespace lftest {
namespace {

// The view of the dialog's list the user sees (the list or the details).
QAbstractItemView* shown_view(QFileDialog* dlg) {
  auto* list = dlg->findChild<QListView*>(QStringLiteral("listView"));
  auto* tree = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
  // The details view counts only while it is visible. Otherwise the list view is returned, which
  // is null when the dialog has no such child, so callers check for that.
  if (tree && tree->isVisible()) return tree;
  return list;
}

QString canonical(const QString& path) {
  // Resolves links, so that two spellings of one folder compare equal. canonicalPath() is empty
  // for a path that does not exist, and the cleaned path is compared instead.
  const QString c = QDir(path).canonicalPath();
  return c.isEmpty() ? QDir::cleanPath(path) : c;
}

}  // namespace

bool go_to_folder(QFileDialog* dlg, const std::filesystem::path& folder) {
  auto* model = dlg->findChild<QFileSystemModel*>();
  if (!model) {
    ADD_FAILURE() << "the dialog has no file list";
    return false;
  }
  const QString want = canonical(QString::fromStdString(folder.string()));
  if (canonical(dlg->directory().absolutePath()) == want) {
    ADD_FAILURE() << folder << " was shown before: its reading cannot be waited for";
    return false;
  }
  // The dialog reads a folder on a thread of its own and then says it is
  // done; what it lists before that is a part.
  bool loaded = false;
  // Connected before setDirectory so that no signal of this reading is missed, and disconnected
  // after a timeout too, because the lambda refers to the local `loaded`.
  const QMetaObject::Connection watch =
      QObject::connect(model, &QFileSystemModel::directoryLoaded, [&loaded, want](const QString& path) {
        if (canonical(path) == want) loaded = true;
      });
  dlg->setDirectory(want);
  const bool ok = wait_until([&] { return loaded; });
  QObject::disconnect(watch);
  if (!ok) ADD_FAILURE() << "the dialog did not finish reading " << folder;
  return ok;
}

std::set<std::string> names_listed(QFileDialog* dlg) {
  std::set<std::string> names;
  QAbstractItemView* view = shown_view(dlg);
  if (!view || !view->model()) return names;
  const QAbstractItemModel* model = view->model();
  // Rows are counted under the view's root, the folder on show, and not under the top of the
  // model, which is a tree of the file system.
  const QModelIndex root = view->rootIndex();
  for (int row = 0; row < model->rowCount(root); ++row)
    names.insert(model->index(row, 0, root).data().toString().toStdString());
  return names;
}

std::string file_type_shown(QFileDialog* dlg) {
  auto* types = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  return types ? types->currentText().toStdString() : std::string();
}

std::vector<std::string> file_types_offered(QFileDialog* dlg) {
  std::vector<std::string> out;
  if (auto* types = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
    for (int i = 0; i < types->count(); ++i) out.push_back(types->itemText(i).toStdString());
  return out;
}

void choose_file_type(QFileDialog* dlg, int index) {
  auto* types = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  // The range check also keeps the key loops below finite: a Down press on the last entry leaves
  // the index where it is, so an index past the end would never be reached.
  if (!types || index < 0 || index >= types->count()) {
    ADD_FAILURE() << "no file type " << index;
    return;
  }
  types->setFocus();
  while (types->currentIndex() < index) QTest::keyClick(types, Qt::Key_Down);
  while (types->currentIndex() > index) QTest::keyClick(types, Qt::Key_Up);
}

bool click_names(QFileDialog* dlg, const std::vector<std::string>& names) {
  QAbstractItemView* view = shown_view(dlg);
  if (!view || !view->model()) {
    ADD_FAILURE() << "the dialog shows no list";
    return false;
  }
  const QAbstractItemModel* model = view->model();
  const QModelIndex root = view->rootIndex();
  bool first = true;
  for (const std::string& name : names) {
    QModelIndex at;
    for (int row = 0; row < model->rowCount(root) && !at.isValid(); ++row)
      if (model->index(row, 0, root).data().toString().toStdString() == name) at = model->index(row, 0, root);
    if (!at.isValid()) {
      ADD_FAILURE() << name << " is not listed";
      return false;
    }
    // An item scrolled out of sight has its rectangle outside the viewport, where the click would
    // miss it.
    view->scrollTo(at);
    // The plain first click replaces whatever was selected before; a click without Ctrl on a later
    // name would drop the earlier ones.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                      view->visualRect(at).center());
    first = false;
  }
  return true;
}

void type_file_name(QFileDialog* dlg, const std::string& name) {
  auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!edit) {
    ADD_FAILURE() << "the dialog has no file name field";
    return;
  }
  edit->setFocus();
  // Selects the old text so that the first typed character replaces it. With an empty `name`
  // nothing is typed and the old text stays.
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, QString::fromStdString(name));
}

void press_accept(QFileDialog* dlg) {
  // The button is found by its role, as its caption changes with the dialog's mode and language.
  auto* box = dlg->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  QPushButton* accept = nullptr;
  if (box)
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) accept = qobject_cast<QPushButton*>(b);
  if (!accept) {
    ADD_FAILURE() << "the dialog has no accept button";
    return;
  }
  // A disabled button ignores clicks, so the failure is reported here instead of the dialog just
  // staying open.
  if (!accept->isEnabled()) {
    ADD_FAILURE() << accept->text().toStdString() << " is greyed";
    return;
  }
  QTest::mouseClick(accept, Qt::LeftButton);
}

void choose_in(QFileDialog* dlg, const std::filesystem::path& folder, const std::vector<std::string>& names,
               std::set<std::string>* listed) {
  // reject() ends the dialog's modal loop, so a failed step does not leave the test waiting in it.
  // `listed` is filled before the clicks and so holds the folder's names even when one of `names`
  // is missing.
  if (!go_to_folder(dlg, folder)) return dlg->reject();
  if (listed) *listed = names_listed(dlg);
  if (!click_names(dlg, names)) return dlg->reject();
  press_accept(dlg);
}

}  // namespace lftest
