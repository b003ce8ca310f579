// Textures a saved scene keeps for itself. Applying a material library entry
// leaves the scene's textures in a working copy of the entry's texture
// folder, and older scenes may point straight into a library; the library
// may rename, replace or delete those files at any time. Before the scene
// is saved as its own file, every texture file lying in a library folder or
// in an applied entry's copy is copied into the scene's texture folder
// ("<scene>_textures/") and the texture is read from there from then on, so
// the save stores it by its pure name beside the scene.
#pragma once

#include <string>
#include <vector>

class CBaseWorld;

// The folders whose texture files a scene must not keep pointing into: the
// applied entries' copies, the user material library and the system one.
std::vector<std::string> VolatileTextureFolders();

// Copies the world's texture files that lie in VolatileTextureFolders() into
// the texture folder of `scene_file` and points them at their copies. A file
// of the same name already there is reused when it has the same bytes;
// otherwise the copy gets a free name ("name_1.png", ...). Returns the
// number of files that could not be copied (each logged); those keep their
// place.
int KeepTexturesWithScene(CBaseWorld* world, const std::string& scene_file);
