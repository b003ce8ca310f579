/*
 * Lists the world's musics, plays one at a time and can return a chosen one. PopSoundLibrary first
 * drops the unused musics, then runs the dialog on those left. Rows are bound to plain pointers to
 * musics that the world's manager holds; refresh_item_caption works out the texts from that
 * pointer, and playing and choosing read it back from the selected row. The world must outlive the
 * dialog, whose destructor still uses it to stop the players.
 */
#include "editor/shell/dialogs/tapelib.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/file/filefun.h"
#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/iconfun.h"
#include "platform/audio/audio.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/fittexts.h"
#include "platform/ui/ui.h"

namespace {

using platform::ui::dlu_x;
using platform::ui::dlu_y;

// Places in dialog units; `narrower` pixels come off the width (a
// control that gives up room) or off the left (one that moves with it).
template <class W>
W* at(W* w, int x, int y, int cx, int cy, int narrower = 0, bool moves = false) {
  // Either way the right edge ends `narrower` pixels further left: a control that stays loses them
  // in width, one that moves keeps its width.
  w->setGeometry(dlu_x(x) - (moves ? narrower : 0), dlu_y(y), dlu_x(cx) - (moves ? 0 : narrower), dlu_y(cy));
  return w;
}

template <class W>
W* named(W* w, int id) {
  w->setObjectName(QStringLiteral("ctl_%1").arg(id));
  return w;
}

// The small picture of every row: image 0 of bitmap 137.
QIcon row_image() {
  const QList<QIcon> images = iconfun::load_image_list(137, 16);
  if (!images.isEmpty()) return images.front();
  // A transparent picture instead of none, so that the image 0 the rows refer to exists.
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  return QIcon(pm);
}

}  // namespace

// ---------------------------------------------------------------- list

CMusicListCtrl::CMusicListCtrl(QWidget* parent) : CReportList(parent) {}

void CMusicListCtrl::init_list() {
  set_image_list({row_image()});
  // The order of the columns has to match the captions array in refresh_item_caption, where the
  // index is the column.
  insert_column("文件", 0, 120, CDT_TEXT);
  insert_column("大小", 0, 80, CDT_TEXT);
  insert_column("时间", 0, 80, CDT_NUMBER);
  insert_column("位置", 0, 280, CDT_TEXT);
  // A file's name keeps its type, a folder its start and its last part.
  set_column_elide(0, platform::ui::Elide::Middle);
  set_column_elide(3, platform::ui::Elide::Middle);
}

void CMusicListCtrl::refresh_item_caption(int index) {
  ReportListItemData* d = get_binded_data(index);
  if (!d || !d->ptr) return;
  const std::string file = static_cast<IMusic*>(d->ptr)->get_sound_file();
  // With an error code file_size does not throw: a missing file is shown as "0.000 M", and one of
  // 2,345,678 bytes as "2.346 M".
  std::error_code ec;
  const std::uintmax_t bytes = std::filesystem::file_size(std::filesystem::u8path(file), ec);
  // Numbers as the "C" locale writes them, whatever the user's locale.
  const std::string size = QString::number(ec ? 0.0 : double(bytes) / 1000000.0, 'f', 3).toStdString() + " M";
  // The time in seconds, a plain number so that the column sorts by it;
  // empty when the file tells none (missing, not a sound).
  const double seconds = platform::audio::sound_seconds(file);
  // A length of 0 is shown as "0.00"; only a negative one leaves the cell empty.
  const std::string time = seconds >= 0.0 ? QString::number(seconds, 'f', 2).toStdString() : std::string();
  const std::string captions[4] = {filefun::get_pure_filename(file, 1), size, time, filefun::get_file_path(file)};
  // A redraw is asked for only when the image or a caption differs. A difference in letter case
  // alone does not count and leaves the old caption in place.
  bool changed = d->image != 0;
  d->image = 0;
  d->captions.resize(4);
  for (int c = 0; c < 4; ++c) {
    if (QString::fromStdString(d->captions[std::size_t(c)]).compare(QString::fromStdString(captions[c]),
                                                                    Qt::CaseInsensitive) == 0)
      continue;
    d->captions[std::size_t(c)] = captions[c];
    changed = true;
  }
  if (changed) redraw_items(index, index);
}

// ---------------------------------------------------------------- dialog

CDlgTapeLib::CDlgTapeLib(CBaseWorld* world, IMusic* initial, int allow_choice, QWidget* parent)
    : QDialog(parent), m_world(world), m_initial(initial), m_allow_choice(allow_choice) {
  setObjectName(QStringLiteral("dlg_293"));
  setWindowTitle(QStringLiteral("场景中已使用的声音文件列表"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // On a screen too narrow for the template at the desktop's font, the
  // list gives up the width the dialog lacks (its columns scroll) and the
  // buttons beside it move left by as much.
  const QSize want = platform::ui::dlu(398, 159);
  const QSize room = platform::ui::client_room_on_screen(this, parent);
  // Room of 640 pixels for a wanted 700 gives 60; more room than wanted gives 0. The upper bound
  // leaves the list about half its width at the least.
  const int narrower = std::clamp(want.width() - room.width(), 0, dlu_x(330) / 2);
  setFixedSize(want.width() - narrower, want.height());

  m_list = named(at(new CMusicListCtrl(this), 7, 7, 330, 145, narrower), IDC_LIST);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  at(platform::ui::plain_label(QStringLiteral("测试"), this), 345, 7, 45, 8, narrower, true);
  auto* play = named(at(new QPushButton(this), 345, 18, 20, 18, narrower, true), IDC_PLAY);
  play->setIcon(iconfun::load_icon(&theApp, 341));
  // An auto-default button would take Enter once it has the focus, in place of the dialog's
  // default button.
  play->setAutoDefault(false);
  connect(play, &QPushButton::clicked, this, [this]() { OnPlay(); });
  auto* stop = named(at(new QPushButton(this), 370, 18, 20, 18, narrower, true), IDC_STOP);
  stop->setIcon(iconfun::load_icon(&theApp, 181));
  stop->setAutoDefault(false);
  connect(stop, &QPushButton::clicked, this, [this]() { StopAll(); });
  auto* ok = named(at(new QPushButton(QStringLiteral("选 择"), this), 345, 116, 45, 14, narrower, true), 1);
  ok->setEnabled(m_allow_choice != 0);
  ok->setDefault(m_allow_choice != 0);
  connect(ok, &QPushButton::clicked, this, &CDlgTapeLib::accept);
  auto* cancel = named(at(new QPushButton(QStringLiteral("退 出"), this), 345, 136, 45, 14, narrower, true), 2);
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &CDlgTapeLib::reject);
  connect(m_list, &CReportList::item_double_clicked, this, [this](CReportList*, int index) {
    if (m_allow_choice && index >= 0) accept();
  });

  std::vector<IMusic*> musics;
  if (m_world)
    for (const auto& m : m_world->music_man.get_musics()) musics.push_back(m.get());
  // The order matters: the columns first, then the rows, then the search for the initial music,
  // which can only be found among rows already filled in.
  m_list->ensure_init();
  m_list->refill_list(musics);
  if (m_initial) {
    const int row = m_list->find_index_from_ptr_binded(m_initial);
    if (row >= 0) m_list->select_item(row, 1);
  }
  platform::ui::fit_texts(this);
}

// Covers a dialog that is destroyed without having gone through accept or reject.
CDlgTapeLib::~CDlgTapeLib() { StopAll(); }

// Removes all of the world's players, also those not started from this dialog.
void CDlgTapeLib::StopAll() {
  if (m_world) m_world->tape_player_man.remove_all_players();
}

void CDlgTapeLib::OnPlay() {
  std::vector<IMusic*> sel;
  m_list->get_ptr_binded_from_selected_items(sel);
  if (sel.empty() || !m_world) return;
  // Whatever plays is stopped first, so a second click starts the sound anew instead of laying one
  // over the other.
  StopAll();
  CMyComPtr<ITape> tape = ITape::create_one();
  tape->set_music(sel.front());
  std::string err;
  if (!m_world->tape_player_man.play_tape(tape, 0, err) && !err.empty())
    platform::ui::message_box("声音文件无法播放: " + sel.front()->get_sound_file() + ", " + err, "LFD-Studio",
                              platform::ui::Buttons::Ok, platform::ui::Icon::Warning, this);
}

void CDlgTapeLib::accept() {
  std::vector<IMusic*> sel;
  m_list->get_ptr_binded_from_selected_items(sel);
  if (sel.empty()) {
    platform::ui::message_box(m_list->get_item_count() > 0 ? "请选择一个声音文件!" : "请先添加声音文件，并且选择其中一个!",
                              "LFD-Studio", platform::ui::Buttons::Ok, platform::ui::Icon::Warning, this);
    return;
  }
  // Set before QDialog::accept ends the dialog, since PopSoundLibrary reads it as soon as exec
  // returns.
  m_chosen = sel.front();
  StopAll();
  QDialog::accept();
}

// QDialog sends Esc and the title bar's close button here too, so these also stop the sound.
void CDlgTapeLib::reject() {
  StopAll();
  QDialog::reject();
}

CGuid PopSoundLibrary(const CGuid& current, int allow_choice) {
  if (!g_world) return CGuid();
  IMusic* initial = nullptr;
  {
    // Unused musics go before the lookup, so initial cannot point to one that is dropped. They
    // stay dropped when the dialog is then cancelled. The wait cursor is taken back before the
    // dialog opens, or it would stay over it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Dropping musics changes what the scene saves.
    if (g_world->music_man.remove_unused_musics() > 0) g_world->set_modified();
    initial = g_world->music_man.find_music_from_id(current);
    QApplication::restoreOverrideCursor();
  }
  CDlgTapeLib dlg(g_world, initial, allow_choice, g_mainframe);
  if (dlg.exec() != QDialog::Accepted || !dlg.GetChosen()) return CGuid();
  return dlg.GetChosen()->get_id();
}
