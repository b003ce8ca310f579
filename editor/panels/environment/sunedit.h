// CDlgSunEdit: the modal "太阳光晕编辑器". It edits a sun: the disc's picture,
// colour and size, its flicker, and an ordered list of lens flares, with a
// live preview. The sun is either the scene's own (changes show in the
// views at once; the caller restores it unless the dialog ends with OK) or
// a new one that only the dialog holds; either can be stored in the sun
// library.
#pragma once

#include <QDialog>

#include <string>

#include "render/items/mycom.h"

class CBaseWorld;
class CButtonST;
class CColorBtn;
class CSunViewer;
class CSuperEdit;
class ISunObj;
class QCheckBox;
class QPushButton;
class QTreeWidget;
struct CFlare;

class CDlgSunEdit : public QDialog {
  Q_OBJECT

 public:
  CDlgSunEdit(CBaseWorld* world, int scene_sun, ISunObj* sun, QWidget* parent = nullptr);
  ~CDlgSunEdit() override;

  int DoModal();
  void OnInitDialog();

  ISunObj* get_sun() const { return m_sun; }
  CBaseWorld* get_world() const { return m_world; }
  CSunViewer* viewer() const { return m_viewer; }
  // The flare of the first selected row; null when none is selected.
  CFlare* GetSelFlare() const;

  void RefreshSunControls();
  void FillFlareList(const CFlare* select);

  void OnSunTexture();
  void OnClearSunTexture();
  void OnSunColor();
  void OnFlicker();
  void OnAddFlare();
  void OnDelFlare();
  void OnFlareUp();
  void OnFlareDown();
  void OnFlareColor();
  void OnEdit(CSuperEdit* edit);
  // "存入样式库": the preset file written, "" when nothing was.
  std::string SaveSunFile();

  // Picks a picture file and makes a texture of it (null when cancelled);
  // what the texture buttons do after the file dialog.
  CMyComPtr<class ITexture> make_texture(const std::string& file) const;
  // The sun's texture and a new flare from a file (the two picks without
  // the file dialog).
  void SetSunTextureFile(const std::string& file);
  void AddFlareFile(const std::string& file);
  // The preview file written by a save into the texture folder: 76 pixels
  // wide, the height in the render area's proportion (at least 1). 1 when
  // written, 0 (nothing written) when the render area is empty, minus the
  // system's reason (an errno) when the picture could not be written.
  int write_preview(const std::string& file);

 private:
  // The image open dialog's choice; "" when cancelled or refused.
  std::string PickTextureFile();
  void move_selected(int step);
  // The scene's sun shows the change in every view.
  void changed();

  CBaseWorld* m_world;
  CMyComPtr<ISunObj> m_sun;
  int m_scene_sun;
  CSunViewer* m_viewer = nullptr;
  QPushButton* m_ok = nullptr;           // 1
  CButtonST* m_sun_tex = nullptr;        // 3429
  QPushButton* m_clear_tex = nullptr;    // 3431
  CColorBtn* m_sun_color = nullptr;      // 1149
  CSuperEdit* m_sun_size = nullptr;      // 3421
  QCheckBox* m_flicker = nullptr;        // 3430
  QTreeWidget* m_flares = nullptr;       // 3227
  QPushButton* m_del = nullptr;          // 3425
  QPushButton* m_up = nullptr;           // 3426
  QPushButton* m_down = nullptr;         // 3427
  CColorBtn* m_flare_color = nullptr;    // 1148
  CSuperEdit* m_flare_size = nullptr;    // 3419
  CSuperEdit* m_flare_pos = nullptr;     // 3420
  QWidget* m_frame = nullptr;            // 1193
};
