// The check every chooser makes before a file the user chose takes the place
// of what a texture layer, panel, sky box face, sun, event or start-up window
// had: a file that cannot be read as what it is chosen for is refused with
// one box that names it and says why, and nothing else happens. The file is
// read as the part that uses it reads it (the texture loader, the start-up
// window, the sound players), so what passes here loads there.
#pragma once

#include <string>

class CBaseLog;
class QWidget;

// What a chosen file is to be.
enum class ChosenUse {
  // A texture of the scene, built by the texture loader: a BMP, JPEG, PNG,
  // TGA or DDS picture at least 8 x 8 pixels, or an ".atx" animation.
  Texture,
  // A picture shown as it is (the start-up window's): JPEG, BMP or PNG.
  Picture,
  // A sound the players play.
  Sound,
};

// Why `file` cannot serve as `use`, in the words the box shows ("文件无法读取
// (<the system's words>)", "不是本程序能读取的图片...", "图片已损坏..."); ""
// when it can.
std::string chosen_file_problem(const std::string& file, ChosenUse use);

// The text of the box that refuses `file`: "无法使用图片 <file>:\n<why>" (for a
// sound "无法使用声音文件 <file>:\n<why>").
std::string chosen_file_refusal(const std::string& file, ChosenUse use, const std::string& why);

// The log line of a file the scene names that cannot serve as what it is
// to the user (`what`: "介绍图片", "声音文件"), at level 4: "<what>无法使用:
// <file> (<why>)". A null log takes nothing.
void log_unusable_file(CBaseLog* log, const char* what, const std::string& file, const std::string& why);

// True when `file` can serve as `use`. Otherwise one warning box over `parent`
// and false: the place's own words for a picture it could not load (`said`,
// "贴图加载失败!") on the first line when it has them, then the refusal.
bool accept_chosen_file(const std::string& file, ChosenUse use, QWidget* parent, const std::string& said = {});
