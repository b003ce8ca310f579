// The external image editors: program paths kept as the string list
// "img_editors" of the edit-time preset file, offered in a small menu at a
// button, and started on an image file.
#pragma once

#include <string>
#include <vector>

#include "editor/panels/image/imgmenus.h"

class QWidget;

// The list is read with LoadImgEditorList (editor/shell/texture/imagefiles.h).
// Writes the whole list into the preset file where a writer finds it (while
// the installation is only read, its copy in the user's data folder, made
// first when it is missing: appinfo::get_place_to_write). 0 when it could
// not be written, with `err` (when given) the system's errno and `file`
// (when given) the preset file that could not be written.
int SaveImgEditorList(const std::vector<std::string>& editors, int* err = nullptr, std::string* file = nullptr);
// The entries of a menu of editors: the first kMaxImgEditors of the list
// (the commands after them belong to other entries of the texture menu),
// each path shown as it is.
std::vector<std::string> ImgEditorMenuTexts(const std::vector<std::string>& editors);

// Starts the editor program on the image (the image's path as its one
// argument, none for an empty path), without waiting. The menus of the image
// browser, the viewer and the texture menu all start editors through here.
// An editor that cannot be started is said in a box over `parent` and a log
// line, with its name and why ("图象编辑器无法启动: <editor>").
bool StartImageEditor(const std::string& editor, const std::string& image, QWidget* parent = nullptr);
// Runs the editor of a menu command (32829 + i) on the image; commands that
// name no offered editor do nothing. true when an editor was started. The
// texture menu's editor commands run through here too.
bool RunImageEditorCommand(int command, const std::string& image, QWidget* parent = nullptr);

// The editor menu at the button: the editors, then "设置图象编辑器...",
// which opens the list dialog. `file` may be empty.
void PopImageEditorMenu(QWidget* button, const std::string& file);
