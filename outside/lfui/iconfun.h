// Icons by number. A program keeps its icons as resources named
// ":/icons/<id>.svg" (or ".png"); folders added to the Qt search path
// "lficons" are looked at after that, so data folders and tests can bring
// their own. An icon that cannot be found is a null QIcon.
#pragma once

#include <QIcon>

namespace iconfun {

// module: the program or library whose icons are meant; every Qt resource
// lives in one table, so it only documents the caller's intent.
QIcon load_icon(const void* module, int id);
QIcon load_icon(int id);

// Releases the icon and leaves it null.
void destroy_icon(QIcon& icon);

}  // namespace iconfun
