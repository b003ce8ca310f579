// maxhost: a stand-in for the modelling program, enough to run a utility
// plug-in the way the program would.
//
//   maxhost [--click ID]...
//
// Loads every *.dlu of <its own folder>/stdplugs/ in name order and prints
// the answers of its four entry points:
//   PLUGIN <file> <LibNumberClasses> <LibVersion as 0x%08lX> <LibDescription> <LibClassDesc(1): null|set>
// (tab-separated). Then, for every plug-in whose class 0 is a utility, it
// opens the utility ("OPEN <class name>"), clicks each --click ID in order
// (the button whose objectName is "ctl_<ID>"; "NOCONTROL <ID>" when the
// page has none or the utility was closed meanwhile), and closes it
// ("CLOSE"). With the offscreen platform a message box prints
// "MSGBOX <caption> <text>" (line breaks in the text written as \n) instead
// of showing. Copies of this program carry a fixed version record that
// tests patch to the release they want to be.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "outside/maxsdk/maxsdk.h"
#include "platform/ui/plaintext.h"

// The program's fixed version record: signature, record version, file
// version (most, least significant), product version (most, least), flag
// mask, flags, system, type, subtype, date (two words).
extern "C" __attribute__((used)) const std::uint32_t maxhost_version_record[13] = {
    0xFEEF04BD, 0x00010000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x3F,
    0x00000000, 0x00040004, 0x00000001, 0x00000000, 0x00000000, 0x00000000};

extern "C" __attribute__((visibility("default"))) int maxsdk_message_box(const char* text, const char* caption,
                                                                         int icon) {
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    std::string t = text ? text : "";
    std::string escaped;
    for (char c : t) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    std::printf("MSGBOX\t%s\t%s\n", caption ? caption : "", escaped.c_str());
    std::fflush(stdout);
    return 1;
  }
  QMessageBox::Icon i = icon == MAXSDK_BOX_INFORMATION ? QMessageBox::Information
                        : icon == MAXSDK_BOX_WARNING   ? QMessageBox::Warning
                        : icon == MAXSDK_BOX_ERROR     ? QMessageBox::Critical
                                                       : QMessageBox::NoIcon;
  QMessageBox box(i, QString::fromUtf8(caption ? caption : ""), QString());
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromUtf8(text ? text : ""));
  return box.exec();
}

namespace {

// The command panel: rollup pages one under the other in a scroll area.
class Panel : public Interface, public IUtil {
 public:
  Panel() {
    area_.setWidgetResizable(true);
    auto* inner = new QWidget;
    layout_ = new QVBoxLayout(inner);
    layout_->addStretch();
    area_.setWidget(inner);
    area_.resize(240, 480);
  }

  HWND AddRollupPage(HWND page, const char* title, int, int) override {
    auto* caption = platform::ui::plain_label(QString::fromUtf8(title ? title : ""));
    layout_->insertWidget(layout_->count() - 1, caption);
    layout_->insertWidget(layout_->count() - 1, page);
    page->setProperty("maxhost_caption", QVariant::fromValue<QObject*>(caption));
    pages_.push_back(page);
    return page;
  }

  // A page may be taken out while one of its own buttons is still handling
  // its click: it is hidden now and deleted once that click is over.
  void DeleteRollupPage(HWND page) override {
    pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
    page->hide();
    if (auto* caption = page->property("maxhost_caption").value<QObject*>()) dead_.push_back(caption);
    dead_.push_back(page);
  }

  void RollupMouseMessage(HWND, QEvent* event) override {
    auto* me = static_cast<QMouseEvent*>(event);
    const int y = static_cast<int>(me->globalPosition().y());
    if (event->type() == QEvent::MouseButtonPress) drag_y_ = y;
    if (event->type() == QEvent::MouseMove && (me->buttons() & Qt::LeftButton)) {
      area_.verticalScrollBar()->setValue(area_.verticalScrollBar()->value() - (y - drag_y_));
      drag_y_ = y;
    }
  }

  void CloseUtility() override {
    if (!open_) return;
    UtilityObj* u = open_;
    open_ = nullptr;
    u->EndEditParams(this, this);
    std::printf("CLOSE\n");
    std::fflush(stdout);
  }

  void Open(UtilityObj* u, const char* name) {
    open_ = u;
    area_.show();
    u->BeginEditParams(this, this);
    std::printf("OPEN\t%s\n", name);
    std::fflush(stdout);
  }

  bool IsOpen() const { return open_ != nullptr; }

  void Click(int id) {
    const QString name = QStringLiteral("ctl_%1").arg(id);
    QAbstractButton* button = nullptr;
    for (QWidget* page : pages_)
      if (!button) button = page->findChild<QAbstractButton*>(name);
    if (!open_ || !button) {
      std::printf("NOCONTROL\t%d\n", id);
      std::fflush(stdout);
      return;
    }
    button->click();
    DeleteDead();
  }

  void DeleteDead() {
    QCoreApplication::processEvents();
    for (QObject* o : dead_) delete o;
    dead_.clear();
  }

 private:
  QScrollArea area_;
  QVBoxLayout* layout_ = nullptr;
  std::vector<QWidget*> pages_;
  std::vector<QObject*> dead_;
  UtilityObj* open_ = nullptr;
  int drag_y_ = 0;
};

std::string own_folder() {
  std::string buf(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return "./";
  buf.resize(static_cast<std::size_t>(n));
  return buf.substr(0, buf.rfind('/') + 1);
}

std::vector<std::string> plugin_files(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".dlu") == 0) names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::vector<int> clicks;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--click") == 0) clicks.push_back(std::atoi(argv[++i]));

  const std::string stdplugs = own_folder() + "stdplugs/";
  struct Loaded {
    std::string name;
    void* handle;
  };
  std::vector<Loaded> loaded;
  for (const std::string& name : plugin_files(stdplugs)) {
    void* h = dlopen((stdplugs + name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      std::printf("LOADFAIL\t%s\t%s\n", name.c_str(), dlerror());
      continue;
    }
    auto desc = reinterpret_cast<LibDescriptionFn>(dlsym(h, "LibDescription"));
    auto count = reinterpret_cast<LibNumberClassesFn>(dlsym(h, "LibNumberClasses"));
    auto cls = reinterpret_cast<LibClassDescFn>(dlsym(h, "LibClassDesc"));
    auto version = reinterpret_cast<LibVersionFn>(dlsym(h, "LibVersion"));
    if (!desc || !count || !cls || !version) {
      std::printf("NOTPLUGIN\t%s\n", name.c_str());
      dlclose(h);
      continue;
    }
    const char* d = desc();
    std::printf("PLUGIN\t%s\t%d\t0x%08lX\t%s\t%s\n", name.c_str(), count(), version(), d ? d : "(null)",
                cls(1) ? "set" : "null");
    loaded.push_back({name, h});
  }
  std::fflush(stdout);

  Panel panel;
  for (const Loaded& l : loaded) {
    ClassDesc* cd = reinterpret_cast<LibClassDescFn>(dlsym(l.handle, "LibClassDesc"))(0);
    if (!cd || cd->SuperClassID() != UTILITY_CLASS_ID) continue;
    auto* utility = static_cast<UtilityObj*>(cd->Create(0));
    panel.Open(utility, cd->ClassName());
    for (int id : clicks) panel.Click(id);
    panel.CloseUtility();
    panel.DeleteDead();
    utility->DeleteThis();
  }
  for (const Loaded& l : loaded) dlclose(l.handle);
  return 0;
}
