// Names of the user's files, folders and things are shown as they are. A
// name may look like markup to a label or a tool tip, hold an '&' that a
// button or a menu takes for a shortcut marker, or a "[*]" that a window
// title takes for the modified mark; wherever the editor shows one, the user
// sees it exactly as written.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/filedlg/overwrite_dlg.h"
#include "editor/panels/environment/skyboxedit.h"
#include "editor/panels/environment/skyboxpage.h"
#include "editor/panels/environment/sunedit.h"
#include "editor/panels/image/imgbrowser.h"
#include "editor/panels/image/imgeditors.h"
#include "editor/panels/material/matlibpanel.h"
#include "editor/panels/model/brower.h"
#include "editor/panels/tests/frametest.h"
#include "editor/panels/texture/texfilelist.h"
#include "editor/panels/texture/texfileman.h"
#include "editor/shell/frame/statusbar.h"
#include "editor/shell/logbar/logbar.h"
#include "outside/lf3d/matlib.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/strinput.h"
#include "outside/lf3d/skybox.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfcom/modellist.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfui/imagelist.h"
#include "platform/tests/testvideo.h"
#include "render/material/material.h"
#include "render/texture/texture.h"

namespace {

namespace fs = std::filesystem;

// Markup to a label or a tip, a shortcut marker on a button, the modified
// mark in a title.
const std::string kName = "<b>R&D[*]";

// What the user reads of a text in each kind of place, by the toolkit's own
// rules.
QString read_rich(const QString& html) {
  // The text comes back as the parser leaves it: the "<b>" of kName is taken as a tag and
  // vanishes, so a name shown as markup can't equal the name expected.
  QTextDocument doc;
  doc.setHtml(html);
  return doc.toPlainText();
}
// A label not set to plain text is a failure in itself, even if this name happens to read well.
// The value is still worked out by the label's own format, so the comparison in the caller also
// shows what the user would have read.
QString seen_in_label(const QLabel* label) {
  EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
  if (label->textFormat() == Qt::PlainText) return label->text();
  if (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text())) return label->text();
  return read_rich(label->text());
}
// A tool tip has no text format to set, so the toolkit guesses from the text. A raw name with
// "<b>" in it loses the tag here; the widget has to escape it to come through whole.
QString seen_in_tip(const QString& tip) { return Qt::mightBeRichText(tip) ? read_rich(tip) : tip; }
// '&' marks the next character; "&&" shows one '&'.
QString seen_on_caption(const QString& caption) {
  // "R&&D" reads "R&D", while a bare "R&D" reads "RD". An '&' at the very end marks nothing and is
  // kept.
  QString out;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}
// windowTitle() would give back the text as it was set, with "[*]" still in it. Only the native
// window's title has the modified mark worked in, and there is no windowHandle() until winId() has
// made that window.
QString seen_in_title(QWidget* w) {
  w->winId();  // the native window carries the title as shown
  return w->windowHandle() ? w->windowHandle()->title() : QStringLiteral("<no window>");
}
// The tip is asked of the model by role, so no mouse has to hover. A cell without a tip gives an
// empty string, which fails the comparison.
QString seen_in_item_tip(const QAbstractItemView* view, int row, int column) {
  const QAbstractItemModel* m = view->model();
  return seen_in_tip(m->data(m->index(row, column), Qt::ToolTipRole).toString());
}

// Runs fn on the first visible dialog of that name once it is shown.
void when_shown(const QString& name, std::function<void(QDialog*)> fn,
                std::shared_ptr<QElapsedTimer> waited = nullptr) {
  // The clock is started on the first call only and handed on with each retry, so the limit holds
  // for the whole wait and not for one poll.
  if (!waited) {
    waited = std::make_shared<QElapsedTimer>();
    waited->start();
  }
  // Arm this before the call that opens the dialog. A modal dialog keeps its caller waiting, and
  // the timer then fires inside the dialog's own event loop.
  QTimer::singleShot(10, [name, fn, waited]() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == name) return fn(d);
    // Past the limit the wait ends with a failure and arms no further timer.
    if (!waited->hasExpired(lftest::kStateWaitMs))
      when_shown(name, fn, waited);
    else
      ADD_FAILURE() << name.toStdString() << " did not show";
  });
}

// Controls are found by object name, so id 3200 is the child "ctl_3200". A child of another type
// than T counts as not found. The check doesn't stop the test, so a caller that goes on gets the
// null pointer.
template <class T>
T* ctl(QWidget* w, int id) {
  T* c = w->findChild<T*>(QStringLiteral("ctl_%1").arg(id));
  EXPECT_NE(c, nullptr) << id;
  return c;
}
// The click is handled before this returns. When it opens a modal dialog, the lines after it run
// only once that dialog is closed.
void click(QWidget* w, int id) {
  if (auto* b = ctl<QAbstractButton>(w, id)) QTest::mouseClick(b, Qt::LeftButton);
}

class PlainNamesTest : public FrameTest {
 protected:
  void SetUp() override {
    install_in_test_folder();
    fs::create_directories(dir.path() / "SysDataE");
    ASSERT_TRUE(open_frame());
    world = new CWorld();
    frame->SetWorld(world);
    // Every name the editor asks for is the name given here.
    old_input_ = set_str_input_handler([this](const StrInputRequest&, std::string& out) {
      out = answer;
      return true;
    });
  }
  void TearDown() override {
    set_str_input_handler(old_input_);
    // The last folder is static and would carry over into the next test of the same process.
    CDlgImgBrower::set_last_folder("");
    FrameTest::TearDown();
  }
  // The format is given by name, so the content is BMP whatever the file is called. The parent
  // folders are made first, which lets a test ask for a picture inside a folder named kName.
  std::string picture(const std::string& rel, QColor color) {
    fs::create_directories((dir.path() / rel).parent_path());
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(color);
    const std::string path = (dir.path() / rel).string();
    EXPECT_TRUE(img.save(QString::fromStdString(path), "BMP"));
    return path;
  }

  std::string answer = kName;
  // Records message boxes for the whole test; the long test below ends by requiring that there
  // were none.
  lftest::MessageBoxRecorder boxes;

 private:
  StrInputHandler old_input_;
};

TEST_F(PlainNamesTest, EveryPlaceThatShowsANameShowsItAsItIs) {
  // The user's things, each named kName: a folder with a picture, a scene
  // with a model dressed in that picture, a material in the user library.
  const std::string folder = (dir.path() / kName).string() + "/";
  const std::string pic = picture(kName + "/" + kName + ".bmp", Qt::red);
  const std::string scene = (dir.path() / (kName + ".lfd")).string();
  {
    // The scene is built in a world of its own that is gone after this block, so what the frame
    // shows later can only come from the saved file.
    CBaseWorld maker;
    auto mesh = IMesh::create_from_sys_mesh(maker.core, meshgen::make_box(2, 2, 2), nullptr);
    ITexture* t = mesh->get_mtl()->get_tex_from_index(WTM_DIFFUSE);
    t->enable_texture(1);
    // This puts the picture into the scene, which is why the texture manager can list it once the
    // scene is open.
    t->create_tex_file(pic.c_str(), nullptr, CTexFileCreateOpt(), 0);
    auto m = IModel::create_empty(&maker, kName);
    m->set_main_mesh(mesh);
    maker.model_scene.models.push_back(m);
    ASSERT_EQ(maker.save_project(scene, nullptr), 1);
  }
  const std::string user_lib = dir.path().string() + "/Userdata/matlib/";
  {
    fs::create_directories(user_lib);
    CMyComPtr<IMaterial> mtl = IMaterial::create_empty(world->core);
    ASSERT_EQ(matlib::save_mtl_to_mtl_file(mtl, user_lib + kName + ".material"), 1);
    // The material's picture has the same stem as the material file, and the library row below is
    // looked up by this path.
    fs::copy_file(pic, user_lib + kName + ".jpg");
  }

  // File > Open.
  {
    lftest::FileDialogScript dialogs;
    dialogs.accept({scene});
    frame->OnFileOpen();
  }
  // The title, status, log, model and texture rows need the scene open, so the test stops here if
  // it isn't.
  ASSERT_EQ(world->get_project_filename(), scene);
  const std::string opened = "场景文件已打开: " + scene;

  // The lambda runs only when the loop reaches its row, while the expected text is built with the
  // table. Text in angle brackets such as "<not listed>" stands for a place that could not be read
  // and shows up in the mismatch.
  struct Row {
    const char* where;
    std::function<QString()> seen;
    std::string expected;
  };
  const Row rows[] = {
      {"title bar", [&] { return seen_in_title(frame); }, "LFD编辑器4.0731 - [ " + scene + " ]"},
      {"status bar",
       [&] {
         // The label is picked by its stored text but judged by how it displays it; the two differ
         // when the format is not plain.
         for (QLabel* l : frame->GetMessageBar()->findChildren<QLabel*>())
           if (l->text().toStdString() == opened) return seen_in_label(l);
         return QStringLiteral("<no label holds the line>");
       },
       opened},
      {"log bar, its lines of information shown",
       [&] {
         CDlgLog* log = frame->GetLogBar()->GetDlg();
         click(log, IDC_LOG_SHOW_INFO);
         auto* report = ctl<CLogReport>(log, 3319);
         // Column 2 is both the caption compared and the cell whose tip is read.
         for (int i = 0; i < report->get_item_count(); ++i)
           if (report->get_binded_data(i)->captions.at(2) == opened) return seen_in_item_tip(report, i, 2);
         return QStringLiteral("<no row holds the line>");
       },
       opened},
      {"model browser",
       [&] {
         CModelReportList* list = frame->findChild<CDlgBrower*>()->GetList();
         if (list->get_item_count() != 1) return QStringLiteral("<%1 rows>").arg(list->get_item_count());
         return seen_in_item_tip(list, 0, 0);
       },
       kName},
      {"texture manager, its picture opened in the viewer",
       [&] {
         CDlgTexFileMan manager;
         manager.show();
         CTexFileListCtrl* list = manager.GetList();
         list->select_item(list->find_from_filename(pic), 1);
         QString title = QStringLiteral("<no viewer>");
         // Armed ahead of the click that opens the viewer. The viewer must be rejected here, or
         // the click below would not return.
         when_shown("dlg_160", [&](QDialog* viewer) {
           title = seen_in_title(viewer);
           viewer->reject();
         });
         click(&manager, 3200);
         return title;
       },
       "Image Viewer - " + pic},
      {"material library, user tab",
       [&] {
         CreateMatLibPanel(1);
         ctl<QTabWidget>(g_matlib_panel, 1190)->setCurrentIndex(1);
         auto* list = ctl<CImageListCtrl>(g_matlib_panel, 1047);
         const int i = list->find_from_filename(user_lib + kName + ".jpg");
         if (i < 0) return QStringLiteral("<not listed>");
         return seen_in_item_tip(list->current_view(), i, 0);
       },
       user_lib + kName + ".jpg"},
      {"sun editor, the sun's picture",
       [&] {
         CMyComPtr<ISunObj> sun = ISunObj::create_empty(world);
         CDlgSunEdit dlg(world, 0, sun);
         dlg.OnInitDialog();
         // The script has to be in place before the click, which asks for a file at once.
         lftest::FileDialogScript dialogs;
         dialogs.accept({pic});
         click(&dlg, 3429);
         // The button shows the file name without its folder. To read as "<b>R&D[*].bmp" its text
         // must carry the '&' doubled.
         return seen_on_caption(ctl<QPushButton>(&dlg, 3429)->text());
       },
       kName + ".bmp"},
      {"image editors menu",
       [&] {
         SaveImgEditorList({folder + "edit"});
         QString entry = QStringLiteral("<no entry>");
         // The handler takes the place of the menu's exec, so the entries are read without a popup
         // waiting for the mouse. The old handler goes back right after the call, as this one
         // refers to locals.
         const auto old = menufun::set_menu_exec_handler([&](QMenu* menu, const QPoint&) {
           for (QAction* a : menu->actions())
             if (a->data().toInt() == ID_IMG_EDITOR_FIRST) entry = seen_on_caption(a->text());
           return 0;
         });
         PopImageEditorMenu(nullptr, pic);
         menufun::set_menu_exec_handler(old);
         return entry;
       },
       folder + "edit"},
  };
  // A wrong row doesn't stop the others, and the trace names the place that failed.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.where);
    EXPECT_EQ(r.seen().toStdString(), r.expected);
  }

  // A sky box made in its editor: the back face picked in the picture
  // browser, stored in the library under kName, listed by the page.
  CDlgImgBrower::set_last_folder(folder);
  CDlgEditSkybox editor(world);
  editor.OnInitDialog();
  QString browser_title = QStringLiteral("<no browser>");
  // The title is read before the click on control 1, since the browser is done with after it. The
  // picture is selected first because that click takes the selection.
  when_shown("dlg_144", [&](QDialog* browser) {
    browser_title = seen_in_title(browser);
    auto* list = ctl<CImageListCtrl>(browser, 1047);
    list->select_item(list->find_from_filename(pic), 1);
    click(browser, 1);
  });
  click(&editor, CDlgEditSkybox::kFaceIds[0]);
  const std::string preview = dir.path().string() + "/SysDataE/skybox/" + kName + "_textures/preview.jpg";
  // The order matters: the tip is read while the editor is still open, and only the last row
  // clicks its control 1, which stores the sky box.
  const Row later[] = {
      {"picture browser", [&] { return browser_title; }, "贴图浏览器 - " + folder},
      {"sky box editor, the face's tip",
       [&] { return seen_in_tip(ctl<QAbstractButton>(&editor, CDlgEditSkybox::kFaceIds[0])->toolTip()); }, pic},
      {"sky box page, the stored sky box",
       [&] {
         click(&editor, 1);
         auto* page = frame->findChild<CDlgSkybox*>();
         page->show();
         page->on_set_active(1);
         const int i = page->list()->find_from_filename(preview);
         if (i < 0) return QStringLiteral("<not listed>");
         return seen_in_item_tip(page->list()->current_view(), i, 0);
       },
       preview},
  };
  for (const Row& r : later) {
    SCOPED_TRACE(r.where);
    EXPECT_EQ(r.seen().toStdString(), r.expected);
  }
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}

TEST_F(PlainNamesTest, OverwriteQuestionShowsTheFileNameAsItIs) {
  // A video "<b>BOLD.avi" turned into pictures twice into one folder: the
  // second run asks before replacing "<b>BOLD_0000.jpg".
  const fs::path video = dir.path() / "<b>BOLD.avi";
  // An empty string means the video was written; anything else is the reason it was not.
  ASSERT_EQ(testvideo::write(video, testvideo::Kind::MjpegAvi, 2, 32, 24), "");
  const fs::path out = dir.path() / "frames";
  fs::create_directories(out);
  const fs::path first = out / "<b>BOLD_0000.jpg";
  {
    lftest::FileDialogScript dialogs;
    // The command asks for two paths in turn, first the video and then the folder for its
    // pictures.
    dialogs.accept({video.string()});
    dialogs.accept({out.string()});
    ASSERT_TRUE(frame->OnCommand(32960));
  }
  ASSERT_TRUE(fs::exists(first));
  // Taken before the second run, because "yes to all" replaces the first picture and the text
  // about it could then differ. The order matches controls 1004 and 1005: the video, then the file
  // in the way.
  const std::vector<std::string> expected_infos{file_overwrite_info_text(video.string()),
                                                file_overwrite_info_text(first.string())};
  std::vector<std::string> headline, infos;
  // The second run waits inside the modal question, so a timer set up beforehand has to read and
  // answer it.
  QTimer* watch = new QTimer;
  QElapsedTimer waited;
  waited.start();
  QObject::connect(watch, &QTimer::timeout, [&] {
    auto* question = qobject_cast<CDlgFileOverwrite*>(QApplication::activeModalWidget());
    if (!question || !question->isVisible()) {
      if (waited.hasExpired(lftest::kStateWaitMs)) {
        watch->stop();
        ADD_FAILURE() << "the overwrite question did not show";
      }
      return;
    }
    // Stopped before the click, so the timer can't fire again while the answer is being carried
    // out.
    watch->stop();
    headline.push_back(seen_in_label(ctl<QLabel>(question, 1003)).toStdString());
    for (int id : {1004, 1005}) infos.push_back(seen_in_label(ctl<QLabel>(question, id)).toStdString());
    click(question, 3382);  // yes to all: both pictures of the second run
  });
  watch->start(10);
  {
    lftest::FileDialogScript dialogs;
    dialogs.accept({video.string()});
    dialogs.accept({out.string()});
    ASSERT_TRUE(frame->OnCommand(32960));
  }
  // The connection has no context object and its lambda refers to locals of this test; deleting
  // the timer is what ends it.
  delete watch;
  EXPECT_EQ(headline, std::vector<std::string>{"目的文件夹已经包含一个名为 <b>BOLD_0000.jpg 的文件。"});
  EXPECT_EQ(infos, expected_infos);
}

}  // namespace
