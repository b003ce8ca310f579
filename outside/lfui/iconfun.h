// Icons and bitmaps by number. A program keeps its icons as resources named
// ":/icons/<id>.svg" (or ".png") and its bitmaps as ":/bitmaps/<id>.svg" (or
// ".png"); folders added to the Qt search paths "lficons" and "lfbitmaps"
// are looked at after that, so data folders and tests can bring their own.
// An icon that cannot be found is a null QIcon, a bitmap a null QImage.
#pragma once

#include <QIcon>
#include <QImage>
#include <QList>

namespace iconfun {

// module: the program or library whose icons are meant; every Qt resource
// lives in one table, so it only documents the caller's intent.
QIcon load_icon(const void* module, int id);
QIcon load_icon(int id);

// Releases the icon and leaves it null.
void destroy_icon(QIcon& icon);

// The bitmap of that number, as drawn.
QImage load_bitmap(int id);

// The bitmap of that number cut into images image_width pixels wide (as
// high as the bitmap), left to right, with magenta (red 255, green 0, blue
// 255) made transparent: an image list. Empty when the bitmap is missing.
QList<QIcon> load_image_list(int bitmap_id, int image_width);

}  // namespace iconfun
