// CMaterialView: the small 3D window at the top of the material panel that
// shows a material on one of four preview models (ball, cube, cylinder,
// plane) from the edit-time model folder. It draws on demand only: when its
// window is painted or resized, when the panel refreshes it, and before the
// panel stores a preview image of it.
#pragma once

#include <string>

#include "render/items/mycom.h"
#include "render/rwnd/rwnd.h"
#include "render/vport/vport.h"

class CDevice;
class IMaterial;
class IXFile;
class gCore;

class CMaterialView : public CRenderWindow, public CBaseVport {
  Q_OBJECT
 public:
  enum { PREVIEW_BALL = 0, PREVIEW_CUBE = 1, PREVIEW_CYLINDER = 2, PREVIEW_PLANE = 3 };

  explicit CMaterialView(QWidget* parent = nullptr);
  ~CMaterialView() override;

  // Binds the view to the device (render area scale times the client size),
  // sets the camera, loads the ball and binds the window. The core loads the
  // models and receives the log lines.
  void InitView(CDevice* device, int scale, gCore* core);
  // Loads preview model k; the index becomes k even when the file is
  // missing or unreadable (logged at level 4), and the previous model stays.
  void LoadPreviewModel(int k);
  // The material (copied) on the preview model; null: the default material.
  void SetPreviewMaterial(const IMaterial* mtl);

  void update_view() override;
  // Draws the preview; false when nothing was drawn (no model, or the frame
  // could not begin), so the render target does not hold this view.
  bool DrawPreview();

  int GetPreviewModelIndex() const { return m_preview_index; }
  IXFile* GetPreviewModel() const { return m_model.get(); }
  // The model file of index k ("" for another index).
  static std::string PreviewModelFile(int k);
  // The coordinate index a preview texture draws with: the models have one
  // set of coordinates, so every set index (below 8) becomes 0; generated
  // coordinates (larger values, and -1) stay.
  static int PreviewCoordIndex(int index);

 private:
  int m_preview_index = PREVIEW_BALL;
  CMyComPtr<IXFile> m_model;
  gCore* m_core = nullptr;
};
