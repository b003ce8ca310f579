// The sound files the scene uses: a list to try them out (play, stop) and,
// when the caller allows it, to choose one.
#pragma once

#include <QDialog>

#include "core/math/guid.h"
#include "outside/lfui/reportlist.h"

class CBaseWorld;
class IMusic;
class QPushButton;

// The rows are the world's musics: file name, size in millions of bytes,
// an empty time column and the folder.
class CMusicListCtrl : public CReportList {
  Q_OBJECT
 public:
  explicit CMusicListCtrl(QWidget* parent = nullptr);

 protected:
  void init_list() override;
  void refresh_item_caption(int index) override;
};

class CDlgTapeLib : public QDialog {
  Q_OBJECT
 public:
  enum : int { IDC_LIST = 3398, IDC_PLAY = 3407, IDC_STOP = 3408 };

  // initial: the music selected at first (null: none); allow_choice 0
  // disables "选 择" and double clicks.
  CDlgTapeLib(CBaseWorld* world, IMusic* initial, int allow_choice, QWidget* parent = nullptr);
  // Stops what plays.
  ~CDlgTapeLib() override;

  IMusic* GetChosen() const { return m_chosen; }
  CMusicListCtrl* GetList() const { return m_list; }

  void accept() override;
  void reject() override;

 private:
  void OnPlay();
  void StopAll();

  CBaseWorld* m_world;
  IMusic* m_initial;
  int m_allow_choice;
  IMusic* m_chosen = nullptr;
  CMusicListCtrl* m_list = nullptr;
};

// Drops the musics nothing refers to, runs the list; the chosen music's
// identifier, or the zero identifier when cancelled or nothing was chosen.
CGuid PopSoundLibrary(const CGuid& current, int allow_choice);
