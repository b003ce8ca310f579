// CColReportList: the collision page's list of the world's models: name,
// collision type and the face count of the collision mesh, with an eye on
// the rows whose model is shown.
#pragma once

#include "outside/lfcom/modellist.h"

class CColReportList : public CModelReportList {
  Q_OBJECT

 public:
  explicit CColReportList(QWidget* parent = nullptr);
  ~CColReportList() override;

  // Row images.
  enum { IMG_EYE = 0, IMG_NONE = 1 };

  // Face count of the model's collision mesh: 0 without one, and 0 for a
  // mesh that holds no geometry (an empty mesh has no system mesh).
  static int collision_face_count(const class IModel* model);

 protected:
  void init_list() override;
  void refresh_item_caption(int index) override;
};
