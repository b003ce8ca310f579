// CDlgEditSkybox: the modal "天空盒编辑器". The user picks one picture per
// cube face and stores the sky box as a preset of the sky box library; the
// back face must be set and gives the preset's preview. It never touches
// the scene's sky box.
#pragma once

#include <QDialog>

#include <string>

#include "render/items/mycom.h"

class CBaseWorld;
class CButtonST;
class CDibitmap;
class ISkybox;

class CDlgEditSkybox : public QDialog {
  Q_OBJECT

 public:
  CDlgEditSkybox(CBaseWorld* world, QWidget* parent = nullptr);
  ~CDlgEditSkybox() override;

  // The library entry to edit; empty (the default) makes a new sky box.
  void set_preset_file(const std::string& file) { m_preset_file = file; }
  const std::string& get_preset_file() const { return m_preset_file; }

  // Sets up the sky box (and reads the entry being edited), then runs the
  // dialog: QDialog::Accepted only after a successful save.
  int DoModal();
  void OnInitDialog();

  // The image browser picks the face's picture.
  void OnPickFace(int face);
  // The face shows the file (what a pick does after the browser).
  void SetFaceFile(int face, const std::string& file);
  void RefreshFaceButtons();
  // The OK button: stores the preset, then closes with Accepted.
  void SaveSkyboxFile();

  ISkybox* get_sky_box() const { return m_skybox; }
  CButtonST* face_button(int face) const { return face >= 0 && face < 6 ? m_faces[face] : nullptr; }
  // The face's picture file as shown: a bare name lies in the entry's
  // texture folder.
  std::string face_file(int face) const;

  // Control ids of the faces in face order (back, front, left, right, up, down).
  static const int kFaceIds[6];

 private:
  // The preview of the back face, scaled to fit; false when the picture
  // cannot be read.
  bool make_preview(CDibitmap& preview) const;

  CBaseWorld* m_world;
  CMyComPtr<ISkybox> m_skybox;
  std::string m_preset_file;
  CButtonST* m_faces[6] = {};
  int m_thumb_w = 0, m_thumb_h = 0;
};
