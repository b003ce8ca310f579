#include "editor/shell/filecmd/filecmd.h"

#include <QFontMetrics>
#include <QScreen>
#include <QWidget>

#include <cstdint>
#include <iterator>
#include <vector>

#include "core/file/filter_man.h"
#include "core/filedlg/filedlg.h"
#include "core/log/log.h"
#include "core/wnd/wnd.h"
#include "editor/shell/filecmd/keeptex.h"
#include "editor/shell/filecmd/safesave.h"
#include "editor/shell/recent/mrulist.h"
#include "outside/lf3d/world.h"
#include "platform/ui/longnames.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "render/saveopt/saveopt.h"

const char* const kEditorTitleWord = "LFD编辑器";
const char* const kEditorVersion = "4.0731";

namespace {

// The caption of the editor's message boxes.
const char kCaption[] = "LFD-Studio";

filter_man scene_filters(const char* description) {
  filter_man f;
  f.add_filter(description, "*.lfd");
  f.add_all_file();
  return f;
}

// Says in a box why a scene the user chose could not be read (the world's
// words, as its log has them), unless the layer that read the file has said
// why in a box of its own meanwhile (a file that is no scene file at all):
// one failure, one box.
void say_unread(const std::string& why, std::uint64_t boxes_before, QWidget* owner) {
  if (why.empty() || platform::ui::boxes_shown() != boxes_before) return;
  platform::ui::message_box(why, kCaption, platform::ui::Buttons::Ok, platform::ui::Icon::Warning, owner);
}

}  // namespace

std::string PopSceneSaveDialog(QWidget* parent) {
  return filedlg::pop_save_dlg_with_side_files(scene_filters("lfd场景"), parent, nullptr,
                                               {std::begin(kSceneSideExts), std::end(kSceneSideExts)});
}

int IFileCmdHost::choose_save_as(std::string& path, CSaveOpt& opt) {
  path = PopSceneSaveDialog(get_main_window());
  if (path.empty()) return 0;
  opt.reset_default();
  opt.tex_path = SceneTextureFolder(path);
  return 1;
}

CFileCommands::CFileCommands(IFileCmdHost* host, CMruList* mru) : m_host(host), m_mru(mru ? mru : &g_mru_list) {}

CBaseWorld* CFileCommands::world() const { return m_host ? m_host->get_world() : nullptr; }
QWidget* CFileCommands::main_window() const { return m_host ? m_host->get_main_window() : nullptr; }

int CFileCommands::AskSaveProject() {
  CBaseWorld* w = world();
  if (!w || !w->is_project_need_save()) return 1;
  const auto answer = platform::ui::message_box("是否保存当前工程?", kCaption, platform::ui::Buttons::YesNoCancel,
                                                platform::ui::Icon::Question, main_window());
  if (answer == platform::ui::Answer::Cancel) return 0;
  if (answer == platform::ui::Answer::No) return 1;
  return OnFileSave() ? 1 : 0;
}

void CFileCommands::OnFileNew() { start_untitled("已新建场景"); }

void CFileCommands::OnFileClose() { start_untitled("场景已关闭"); }

void CFileCommands::start_untitled(const char* said) {
  CBaseWorld* w = world();
  if (!w || !AskSaveProject()) return;
  w->new_project();
  if (w->core && w->core->log) w->core->log->add_log(log_info, said);
  m_host->refresh_views_and_focus();
}

void CFileCommands::OnFileOpen() {
  const std::string path = filedlg::pop_file_dlg(1, scene_filters("lfd场景"), main_window(), nullptr);
  if (!path.empty()) OpenSceneAsking(path);
}

void CFileCommands::OnOpenRecent(int id) {
  const std::string path = m_mru->get_path(id);
  if (!path.empty()) OpenSceneAsking(path);
}

void CFileCommands::OnOpenButtonList(QWidget* anchor) {
  const std::string path = m_mru->track_popup(anchor);
  if (!path.empty()) OpenSceneAsking(path);
}

int CFileCommands::OpenSceneAsking(const std::string& path) {
  if (!world() || !AskSaveProject()) return 0;
  return OpenSceneFile(path);
}

int CFileCommands::OpenSceneFile(const std::string& path) {
  CBaseWorld* w = world();
  if (!w) return 0;
  // Pending paints first: the open may take a while.
  if (QWidget* main = main_window(); main && main->isVisible()) main->repaint();
  const std::uint64_t boxes = platform::ui::boxes_shown();
  if (!w->open_project(path)) {
    say_unread(w->get_read_failure(), boxes, main_window());
    return 0;
  }
  m_host->refresh_views_and_focus();
  remember_recent(path);
  return 1;
}

void CFileCommands::remember_recent(const std::string& path) {
  m_mru->add(path);
  std::string why;
  if (!m_mru->save(&why) && why != m_recent_failure_told) {
    // The list in the menu stays right for this run; the next start shows
    // the list as it was last saved.
    m_recent_failure_told = why;
    const std::string head = "最近打开的文件列表无法保存:";
    if (CBaseWorld* w = world(); w && w->core && w->core->log)
      w->core->log->add_log(log_error, head.c_str(), " ", why.c_str());
    platform::ui::message_box(head + "\n" + why, kCaption, platform::ui::Buttons::Ok, platform::ui::Icon::Warning,
                              main_window());
  }
  m_mru->update_menu();
}

int CFileCommands::OnFileSave() {
  CBaseWorld* w = world();
  if (!w) return 0;
  const std::string name = w->get_project_filename();
  if (name.empty()) return OnFileSaveAs();
  CSaveOpt opt;
  opt.copy_textures = 0;
  opt.tex_path = SceneTextureFolder(name);
  opt.keep_from = VolatileTextureFolders();
  const int ok = SafeSaveProject(name, &opt);
  // Only a scene that is now on disk reads its kept textures from their copies.
  if (ok) RepointKeptTextures(w, opt);
  UpdateTitle(1);
  return ok;
}

int CFileCommands::OnFileSaveAs() {
  CBaseWorld* w = world();
  if (!w) return 0;
  std::string path;
  CSaveOpt opt;
  if (!m_host->choose_save_as(path, opt) || path.empty()) {
    UpdateTitle(1);
    return 0;
  }
  opt.keep_from = VolatileTextureFolders();
  const int ok = SafeSaveProject(path, &opt);
  if (ok) {
    w->set_project_filename(path);
    remember_recent(path);
    // The scene now refers to the copied textures only once it is read back.
    if (opt.copy_textures)
      OpenSceneFile(path);
    else
      RepointKeptTextures(w, opt);
  }
  UpdateTitle(1);
  return ok;
}

int CFileCommands::SafeSaveProject(const std::string& target, CSaveOpt* opt) {
  return ::SafeSaveProject(world(), target, opt, main_window());
}

int CFileCommands::SaveCopy(int selected_only) {
  CBaseWorld* w = world();
  if (!w) return 0;
  if (selected_only && w->selection.size() == 0) {
    platform::ui::message_box("没有任何物体被选择，无法导出!", kCaption, platform::ui::Buttons::Ok,
                              platform::ui::Icon::Warning, main_window());
    return 0;
  }
  const std::string path = PopSceneSaveDialog(main_window());
  if (path.empty()) return 0;
  CSaveOpt opt;
  opt.copy_textures = 1;
  opt.tex_path = SceneTextureFolder(path);
  opt.convert_to_dds = 0;
  opt.write_all = 1;
  opt.selected_only = selected_only ? 1 : 0;
  // Textures the copy cannot leave where they are go along, switched on or not.
  opt.keep_from = VolatileTextureFolders();
  // One box: the backup's failure, then which file failed and why.
  return ::SafeSaveProject(w, path, &opt, main_window(), {}, nullptr, "备份过程中发生错误!");
}

int CFileCommands::OnImportObjects() {
  CBaseWorld* w = world();
  if (!w) return 0;
  std::vector<std::string> files;
  filedlg::pop_open_dlg_multi(scene_filters("lfd文件"), main_window(), files);
  if (files.empty()) return 0;
  int imported = 0;
  // The files that could not be read and were not said yet, said together
  // once the busy work is over.
  std::string unread;
  {
    CMyWaitCursor wait;
    for (const std::string& f : files) {
      const std::uint64_t boxes = platform::ui::boxes_shown();
      if (w->import_objs(f, 1, 1)) {
        ++imported;
      } else if (platform::ui::boxes_shown() == boxes && !w->get_read_failure().empty()) {
        unread += (unread.empty() ? "" : "\n") + w->get_read_failure();
      }
    }
  }
  UpdateTitle(-1);
  m_host->update_all_views();
  say_unread(unread, platform::ui::boxes_shown(), main_window());
  return imported;
}

std::string CFileCommands::make_title(const std::string& project_file) {
  std::string title = std::string(kEditorTitleWord) + kEditorVersion;
  if (project_file.empty())
    title += " - [未命名]";
  else
    title += " - [ " + project_file + " ]";
  return title;
}

void CFileCommands::UpdateTitle(int flags) {
  CBaseWorld* w = world();
  if (!w) return;
  if (QWidget* main = main_window()) {
    // A title bar shows what its room holds: a path of any length is
    // shortened in its middle, so that the scene's own file name stays in
    // view (the whole path is in the recent files' list).
    QString path = QString::fromStdString(w->get_project_filename());
    if (const QScreen* screen = main->screen())
      path = platform::ui::elided_name(path, QFontMetrics(main->font()), screen->availableGeometry().width() / 2,
                                       platform::ui::Elide::Middle);
    main->setWindowTitle(platform::ui::plain_title(QString::fromStdString(make_title(path.toStdString()))));
  }
  m_host->refresh_receivers(flags);
}
