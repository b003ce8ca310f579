// Textures a saved scene keeps for itself. Applying a material library entry
// or a preset leaves the scene's textures in a private working copy, and
// older scenes may point straight into a library or a preset; the library
// may rename, replace or delete those files at any time, and the working
// copies are gone with the session. Every save of the editor names these
// folders in its options (CSaveOpt::keep_from), so that it puts their files
// into the scene's texture folder ("<scene>_textures/") and stores them by
// their names there; once a save of the open scene has succeeded, the
// textures are read from those copies.
#pragma once

#include <string>
#include <vector>

class CBaseWorld;
class CSaveOpt;

// The folders whose texture files a scene must not keep pointing into: the
// applied entries' and presets' working copies, the user material library,
// the system one, and the sky box, sun and UI style libraries.
std::vector<std::string> VolatileTextureFolders();

// After a save of the open scene succeeded: the world's texture files that
// the save put into its texture folder from one of opt.keep_from are read
// from their copies from now on. Returns how many were pointed there.
int RepointKeptTextures(CBaseWorld* world, const CSaveOpt& opt);
