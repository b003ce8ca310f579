// The few interfaces of the modelling program that a utility plug-in of
// ours uses, in the shape our plug-in needs: a class descriptor, the utility
// object with its rollup page, the program's interface to the command panel
// and a message box the host program provides. Window handles are widgets;
// the host owns a QApplication.
//
// Build a plug-in with MAXSDK_RELEASE_FOR set to 5 or 6: the release whose
// interface version the plug-in reports (releases 7 and 8 load plug-ins made
// for release 6).
#pragma once

#include <cstdint>

class QEvent;
class QWidget;

using HWND = QWidget*;
using HINSTANCE = void*;
using SClass_ID = unsigned long;

// The interface version a plug-in answers from LibVersion: the release
// (times 1000) in the high 16 bits, then the interface number and revision.
constexpr unsigned long maxsdk_version_word(unsigned long release, unsigned long api, unsigned long rev) {
  return (release << 16) | (api << 8) | rev;
}
#if defined(MAXSDK_RELEASE_FOR) && MAXSDK_RELEASE_FOR == 5
constexpr unsigned long MAXSDK_VERSION = maxsdk_version_word(5000, 8, 0);
#elif defined(MAXSDK_RELEASE_FOR) && MAXSDK_RELEASE_FOR == 6
constexpr unsigned long MAXSDK_VERSION = maxsdk_version_word(6000, 13, 0);
#endif

// Kind of plug-in: a utility of the Utilities panel.
constexpr SClass_ID UTILITY_CLASS_ID = 0x1020;
// Rollup page category of a standard page.
constexpr int ROLLUP_CAT_STANDARD = 4000;

class Class_ID {
 public:
  constexpr Class_ID() = default;
  constexpr Class_ID(unsigned long a, unsigned long b) : a_(a), b_(b) {}
  constexpr unsigned long PartA() const { return a_; }
  constexpr unsigned long PartB() const { return b_; }
  constexpr bool operator==(const Class_ID& o) const { return a_ == o.a_ && b_ == o.b_; }

 private:
  unsigned long a_ = 0xFFFFFFFF;
  unsigned long b_ = 0xFFFFFFFF;
};

// The host's side: the command panel that shows rollup pages.
class Interface {
 public:
  virtual ~Interface() = default;
  // Puts `page` (a widget the plug-in made, taken over by the host) into the
  // panel under `title`; returns the page.
  virtual HWND AddRollupPage(HWND page, const char* title, int flags = 0, int category = ROLLUP_CAT_STANDARD) = 0;
  // Takes the page out of the panel; the host deletes it when it is safe.
  virtual void DeleteRollupPage(HWND page) = 0;
  // Mouse presses, moves and releases on a page: the host scrolls the panel
  // when the user drags it.
  virtual void RollupMouseMessage(HWND page, QEvent* event) = 0;
};

// The Utilities panel itself.
class IUtil {
 public:
  virtual ~IUtil() = default;
  // Closes the open utility (its EndEditParams runs).
  virtual void CloseUtility() = 0;
};

class UtilityObj {
 public:
  virtual ~UtilityObj() = default;
  virtual void BeginEditParams(Interface* ip, IUtil* iu) = 0;
  virtual void EndEditParams(Interface* ip, IUtil* iu) = 0;
  virtual void DeleteThis() = 0;
};

class ClassDesc {
 public:
  virtual ~ClassDesc() = default;
  virtual int IsPublic() = 0;
  virtual void* Create(int loading = 0) = 0;
  virtual const char* ClassName() = 0;
  virtual SClass_ID SuperClassID() = 0;
  virtual Class_ID ClassID() = 0;
  virtual const char* Category() = 0;
};

class ClassDesc2 : public ClassDesc {
 public:
  virtual const char* InternalName() = 0;
  virtual HINSTANCE HInstance() = 0;
};

// Icons of maxsdk_message_box.
enum : int { MAXSDK_BOX_PLAIN = 0, MAXSDK_BOX_INFORMATION = 1, MAXSDK_BOX_WARNING = 2, MAXSDK_BOX_ERROR = 3 };

// The host program defines this function (and exports it from its
// executable); plug-ins find it by name when they first need it, so that
// they can also be loaded where there is no host.
extern "C" int maxsdk_message_box(const char* text, const char* caption, int icon);
constexpr const char MAXSDK_MESSAGE_BOX_SYMBOL[] = "maxsdk_message_box";

// The four entry points a plug-in library exports.
using LibDescriptionFn = const char* (*)();
using LibNumberClassesFn = int (*)();
using LibClassDescFn = ClassDesc* (*)(int);
using LibVersionFn = unsigned long (*)();
