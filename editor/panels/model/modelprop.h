// CDlgModelProp: the model mode's lower dialog, shown on the property tab
// while a model is the last selected object. Two tabs: the model's material
// (template 129) and its other settings (CDlgModelMisc, template 370).
#pragma once

#include "outside/lfcom/childdlg.h"

class CMyTabCtrl;
class IModel;

// Keys of the tabs (their pages' template ids).
enum : unsigned { TAB_MODEL_MATERIAL = 129, TAB_MODEL_MISC = 370 };

class CDlgModelProp : public CChildDlg {
  Q_OBJECT
 public:
  explicit CDlgModelProp(QWidget* parent = nullptr);
  ~CDlgModelProp() override;

  // The last selected object when it is a model; null otherwise.
  IModel* GetSelectedModel() const;
  static IModel* GetSelectedModel(CBaseWorld* world);

  // The world goes to the material page, then the model page.
  void init_3d_envment_once(CBaseWorld* world) override;
  // Both pages, whichever tab is in front: the material page first.
  void update_ui(int flags) override;
  // Only the material page hears of it.
  void on_set_active(int active) override;

  CMyTabCtrl* GetTabCtrl() const { return m_tab; }
  CChildDlg* GetMaterialPage() const { return m_material; }
  CChildDlg* GetMiscPage() const { return m_misc; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  CMyTabCtrl* m_tab = nullptr;
  CChildDlg* m_material = nullptr;
  CChildDlg* m_misc = nullptr;
};

// The one model property dialog while it exists.
extern CDlgModelProp* g_model_prop_page;
