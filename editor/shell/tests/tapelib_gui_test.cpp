// The sound list and the copy dialog: sizes and folders of the scene's sound
// files, choosing, playing one sound at a time through a replaced output,
// the device's error, and the copy dialog's list in selection order.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "editor/shell/dialogs/copydlg.h"
#include "editor/shell/dialogs/tapelib.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"
#include "platform/audio/audio.h"
#include "testsupport/namedpipe.h"
#include "testsupport/sounds.h"
#include "testsupport/testsupport.h"

namespace {

template <class W>
W* ctl(QWidget* dlg, int id) {
  W* w = dlg->findChild<W*>(QStringLiteral("ctl_%1").arg(id));
  EXPECT_NE(w, nullptr) << "no control " << id;
  return w;
}

// True when the image has a pixel that is not transparent.
bool visible(const QImage& image) {
  const QImage img = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) > 0) return true;
  return false;
}

// True when the button as drawn changes once its icon is taken away.
bool draws_its_icon(QPushButton* b) {
  const QIcon icon = b->icon();
  const QImage with = b->grab().toImage();
  b->setIcon(QIcon());
  const QImage without = b->grab().toImage();
  b->setIcon(icon);
  return !icon.isNull() && with != without;
}

class TapeLib : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    // 1,500,000 and 8,044 bytes: 44 of header, 2 a frame.
    big = lftest::write_wav(dir.path() / "snd" / "big.wav", 749978);
    small = lftest::write_wav(dir.path() / "small.wav", 4000);
    w.music_man.add_music(IMusic::create_music(big));
    w.music_man.add_music(IMusic::create_music((dir.path() / "gone.mp3").string()));
    w.music_man.add_music(IMusic::create_music(small));
  }
  void TearDown() override { w.tape_player_man.remove_all_players(); }
  std::vector<std::string> events() { return outputs.events(); }
  bool has(const std::string& e) { return outputs.has(e); }

  lftest::MessageBoxRecorder boxes;
  lftest::HeldOutputs outputs;
  CBaseWorld w;
  std::string big, small;
};

TEST_F(TapeLib, ListsNameSizeTimeAndFolderOfEverySound) {
  // Besides the sounds: a text named like one, and a named pipe that
  // nobody writes to (the list is filled without waiting on it).
  const std::string notes = dir.write("notes.wav", "a shopping list, not a sound\n").string();
  const std::string pipe = (dir.path() / "pipe.wav").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  w.music_man.add_music(IMusic::create_music(notes));
  w.music_man.add_music(IMusic::create_music(pipe));
  // A user whose numbers take a decimal comma still reads the list's with
  // a point.
  const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) std::printf("[ NOTE ] no German locale here\n");
  CDlgTapeLib dlg(&w, nullptr, 1);
  std::setlocale(LC_NUMERIC, numeric.c_str());
  dlg.show();
  CMusicListCtrl* list = dlg.GetList();
  ASSERT_EQ(list->get_item_count(), 5);
  const std::string snd = (dir.path() / "snd").string() + "/", top = dir.path().string() + "/";
  // The times in seconds: 749,978 and 4,000 frames at 8,000 a second.
  const std::vector<std::vector<std::string>> want = {{"big.wav", "1.500 M", "93.75", snd},
                                                      {"gone.mp3", "0.000 M", "", top},
                                                      {"small.wav", "0.008 M", "0.50", top},
                                                      {"notes.wav", "0.000 M", "", top},
                                                      {"pipe.wav", "0.000 M", "", top}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list->get_binded_data(i)->captions, want[std::size_t(i)]) << i;
  // A click on 时间 sorts by the number of seconds, those without one first.
  QHeaderView* header = list->header();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2));
  std::vector<std::string> order;
  for (int i = 0; i < 5; ++i) order.push_back(list->get_binded_data(i)->captions.at(0));
  EXPECT_EQ(order, (std::vector<std::string>{"gone.mp3", "notes.wav", "pipe.wav", "small.wav", "big.wav"}));
  EXPECT_TRUE(ctl<QPushButton>(&dlg, 1)->isEnabled());

  // OK without a row says to pick one; with one it chooses it.
  ctl<QPushButton>(&dlg, 1)->click();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"请选择一个声音文件!"});
  list->select_item(3, 1);
  ctl<QPushButton>(&dlg, 1)->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.GetChosen(), w.music_man.get_musics()[2].get());
}

TEST_F(TapeLib, WithoutChoiceOkIsOffAndAnEmptyListSaysToAddSounds) {
  CDlgTapeLib viewer(&w, w.music_man.get_musics()[1].get(), 0);
  viewer.show();
  EXPECT_FALSE(ctl<QPushButton>(&viewer, 1)->isEnabled());
  EXPECT_EQ(viewer.GetList()->get_selected_indices(), std::vector<int>{1});  // the initial music
  emit viewer.GetList()->item_double_clicked(viewer.GetList(), 1);
  EXPECT_TRUE(viewer.isVisible());

  CBaseWorld empty;
  CDlgTapeLib dlg(&empty, nullptr, 1);
  dlg.show();
  ctl<QPushButton>(&dlg, 1)->click();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"请先添加声音文件，并且选择其中一个!"});
  EXPECT_TRUE(dlg.isVisible());
}

TEST_F(TapeLib, ASecondSoundStopsTheFirstAndEscStopsAll) {
  CDlgTapeLib dlg(&w, nullptr, 0);
  dlg.show();
  dlg.GetList()->select_item(0, 1);
  ctl<QPushButton>(&dlg, CDlgTapeLib::IDC_PLAY)->click();
  ASSERT_TRUE(lftest::wait_until([&] { return has("write 1"); }));
  dlg.GetList()->select_item(2, 1);
  ctl<QPushButton>(&dlg, CDlgTapeLib::IDC_PLAY)->click();
  ASSERT_TRUE(lftest::wait_until([&] { return has("write 2"); }));
  // The first was closed before the second opened.
  const auto e = events();
  EXPECT_EQ(std::vector<std::string>(e.begin(), e.begin() + 4),
            (std::vector<std::string>{"open 1", "write 1", "close 1", "open 2"}));
  EXPECT_EQ(w.tape_player_man.get_players().size(), 1u);
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(events().back(), "close 2");
  EXPECT_TRUE(w.tape_player_man.get_players().empty());
  // A missing file or a missing device: the reason in a box, nothing plays.
  outputs.refuse("no sound device: none here");
  CDlgTapeLib again(&w, nullptr, 0);
  again.show();
  again.GetList()->select_item(0, 1);
  ctl<QPushButton>(&again, CDlgTapeLib::IDC_PLAY)->click();
  again.GetList()->select_item(1, 1);
  ctl<QPushButton>(&again, CDlgTapeLib::IDC_PLAY)->click();
  const auto texts = boxes.texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "声音文件无法播放: " + big + ", no sound device: none here");
  EXPECT_EQ(texts[1], "声音文件无法播放: " + (dir.path() / "gone.mp3").string() +
                          ", 文件无法读取 (No such file or directory)");
  EXPECT_TRUE(w.tape_player_man.get_players().empty());
}

// ▶ on a sound that cannot be played says which and why in the program's
// words, at once: a named pipe in a sound's place is never waited on (it
// froze the editor until something wrote to it), a text is no sound.
TEST_F(TapeLib, PlayRefusesANamedPipeAndATextAtOnceNamingThem) {
  lftest::NamedPipe pipe(dir.path() / "pipe.wav");
  const std::string text = dir.write("notes.wav", "a shopping list, not a sound\n").string();
  w.music_man.add_music(IMusic::create_music(pipe.str()));
  w.music_man.add_music(IMusic::create_music(text));
  CDlgTapeLib dlg(&w, nullptr, 0);
  dlg.show();
  for (int row : {3, 4}) {
    dlg.GetList()->select_item(row, 1);
    ctl<QPushButton>(&dlg, CDlgTapeLib::IDC_PLAY)->click();
  }
  EXPECT_EQ(boxes.texts(),
            (std::vector<std::string>{"声音文件无法播放: " + pipe.str() + ", 是命名管道, 不是普通文件, 无法读取",
                                      "声音文件无法播放: " + text + ", 不是本程序能播放的声音文件"}));
  EXPECT_TRUE(events().empty()) << "the device was opened";
  EXPECT_TRUE(w.tape_player_man.get_players().empty());
  EXPECT_FALSE(pipe.waited()) << "▶ waited on the named pipe";
}

TEST_F(TapeLib, CopyDialogListsTheSelectionInItsOrder) {
  auto a = IModel::create_empty(&w, "alpha");
  auto b = IModel::create_empty(&w, "beta");
  auto c = IModel::create_empty(&w, "gamma");
  for (auto* m : {a.get(), b.get(), c.get()}) w.model_scene.models.push_back(m);
  w.selection.set_by_list({c.get(), a.get(), b.get()});
  CDlgCopy dlg(&w);
  std::vector<std::string> names;
  for (int i = 0; i < dlg.GetList()->count(); ++i) names.push_back(dlg.GetList()->item(i)->text().toStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"gamma", "alpha", "beta"}));
}

TEST_F(TapeLib, PlayStopAndTheRowsShowTheirPictures) {
  CDlgTapeLib dlg(&w, nullptr, 0);
  dlg.show();
  EXPECT_TRUE(draws_its_icon(ctl<QPushButton>(&dlg, CDlgTapeLib::IDC_PLAY)));
  EXPECT_TRUE(draws_its_icon(ctl<QPushButton>(&dlg, CDlgTapeLib::IDC_STOP)));
  CMusicListCtrl* list = dlg.GetList();
  ASSERT_EQ(list->get_item_count(), 3);
  for (int row = 0; row < 3; ++row) {
    const QIcon image = qvariant_cast<QIcon>(list->model()->data(list->model()->index(row, 0), Qt::DecorationRole));
    EXPECT_TRUE(visible(image.pixmap(16, 16).toImage())) << row;
  }
}

}  // namespace
