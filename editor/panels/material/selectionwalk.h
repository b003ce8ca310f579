// The one way the material panel and its pages apply an edit: into the
// material of every selected model, one after the other, under a "Rebuild"
// progress, then a tail of refreshes.
#pragma once

#include <functional>
#include <initializer_list>

class CBaseWorld;
class CChildDlg;
class IMaterial;
class IMesh;
class IModel;

// The refreshes after a walk, run in the order the handler lists them.
enum class WalkTail {
  Views,    // CBaseWorld::update_all_views
  World,    // the world's update_ui(1)
  Panel,    // the material panel's update_ui(1)
  Preview,  // the material panel's RefreshPreview
  Page,     // the page's own update_ui(1)
};

// Whether the walk's edit changes what a save writes.
enum class WalkKind {
  Edit,     // the model scene is marked changed once a model was walked
  Collect,  // the edit only reads (collects files): nothing is marked
};

// The edit of one walked model: its shown mesh and that mesh's material.
using MtlEdit = std::function<void(IModel* model, IMesh* mesh, IMaterial* mtl)>;

// Walks the world's selection in list order under a progress of one step
// per selected item (caption "Rebuild", message "Rebuild <name>" before each
// tick). Only models with a shown mesh that has a material get the edit;
// other items are counted and skipped. After the progress ends, an Edit walk
// that reached a model marks the model scene changed (add_modify_flag(4)),
// then the tail runs; `page` is the page of WalkTail::Page. Returns the
// number of models edited.
int ApplyToSelectedModels(CBaseWorld* world, const MtlEdit& edit, std::initializer_list<WalkTail> tail,
                          CChildDlg* page = nullptr, WalkKind kind = WalkKind::Edit);

// The tail alone (for handlers whose walk did not run).
void RunWalkTail(CBaseWorld* world, std::initializer_list<WalkTail> tail, CChildDlg* page);
