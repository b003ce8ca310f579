// Material library entries: one material in its own ".material" file, with
// the texture files it uses copied into a folder beside it (layout in
// README.md). The material panel stores entries, the library panel lists,
// loads, renames and removes them.
#pragma once

#include <string>

#include "render/items/mycom.h"

class gCore;
class IMaterial;

namespace matlib {

// Writes mtl into `file`. Its texture files are copied into the texture
// folder of `owner` ("<owner without extension>_textures/", made when
// missing) and stored by their pure names; `owner` empty means `file`
// itself. A caller that writes under a temporary name and renames it over
// the entry afterwards passes the entry's name as owner, so the stored names
// point where the textures are. 1 on success; 0 (and no file) when the file
// could not be written.
int save_mtl_to_mtl_file(IMaterial* mtl, const std::string& file, const std::string& owner = std::string());

// The material of `file`, its textures looked up in the file's texture
// folder. Null, with the reason logged at level 4, for a file that is
// missing, not a sound tpk file, not a material file, of a newer version,
// or whose material node is damaged (a key of the wrong node type).
CMyComPtr<IMaterial> load_mtl_from_mtl_file(gCore* core, const std::string& file);

// An entry is three parts: its ".material" file, its ".jpg" preview and its
// "<name>_textures/" folder, each found without regard to the letter case
// of its name. Rename gives all three the target's name (the target names
// the new ".material" file; the other parts follow its name). A part that
// does not exist is left out, but the ".material" file must exist and no
// target part may. When one move fails, the parts already moved are moved
// back and the answer is 0; 1 when everything moved. Symbolic links are
// moved as links.
int rename_mtl_file(const std::string& file, const std::string& target);
// Deletes the entry's three parts (those that exist), never following a
// symbolic link (a linked folder loses the link, not its contents). 1 when
// every existing part is gone.
int remove_mtl_file(const std::string& file);

}  // namespace matlib
