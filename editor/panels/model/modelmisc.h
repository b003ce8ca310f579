// CDlgModelMisc: the model's other settings. Display flags, the distance
// trigger on/off and the trigger radius go to every selected model under a
// "Rebuild" progress; events, trigger objects and scripts go to the last
// selected object when it is a model.
#pragma once

#include <map>

#include "outside/lfcom/childdlg.h"

class CButtonST;
class CSuperEdit;
class IBaseEvent;
class IModel;
class QCheckBox;

class CDlgModelMisc : public CChildDlg {
  Q_OBJECT
 public:
  explicit CDlgModelMisc(QWidget* parent = nullptr);
  ~CDlgModelMisc() override;

  // Keeps the world; the radius takes 0.01 to 1e6 in steps of 1.
  void init_3d_envment_once(CBaseWorld* world) override;
  // The radius shown in the world's unit; then, when a model is the last
  // selected object, everything of it.
  void update_ui(int flags) override;

  // The handlers of the controls, by id.
  void OnFlag(int id);
  void OnRadius();
  void OnDistTrigger();
  void OnEventButton(int id);
  void OnClearEvent(int id);
  void OnTriggerObjects();
  // Opens the script editor on the function the model fires (made when the
  // scene has none of that name).
  void OnScript(int id);

 private:
  IModel* selected_model() const;
  // The value to every selected model that shows a mesh, one progress step
  // per selected object; then the views are drawn again.
  template <class Fn>
  void apply_to_selection(Fn fn);
  void model_changed();

  std::map<int, QCheckBox*> m_checks;  // 3342 3343 3344 3345 3612 3621
  std::map<int, CButtonST*> m_buttons;
  CSuperEdit* m_radius = nullptr;  // 3610
};
