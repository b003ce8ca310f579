// Icons and bitmaps: every number the editor's sources ask for is drawn and
// shows something; the scan that finds those numbers follows each way the
// sources name one.
#include <gtest/gtest.h>

#include <QFile>
#include <QIcon>
#include <QImage>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "editor/shell/tests/resourceids.h"
#include "outside/lfui/iconfun.h"

// The editor's resources live in its library; asking for them by name
// also keeps the library linked to a program that calls nothing else of it.
static void load_editor_resources() { Q_INIT_RESOURCE(editor); }

namespace {

using resourceids::Ask;
using resourceids::Kind;

// True when the image has a pixel that is neither transparent nor the
// magenta that image lists key out.
bool shows_something(const QImage& image) {
  // Bringing every input to one 32-bit layout keeps alpha apart from colour, whatever format the
  // picture was loaded in. A null image stays null with height 0, so the loops never run and the
  // answer is false.
  const QImage img = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      // The mask drops alpha before the colour is compared: opaque magenta 0xFFFF00FF becomes
      // 0xFF00FF and counts as background, while 0xFFFF00FE counts as drawn. A single pixel with
      // alpha 1 is enough.
      if (qAlpha(p) > 0 && (p & 0xFFFFFF) != 0xFF00FF) return true;
    }
  return false;
}

// The set removes repeats and sorts, so expected lists must be written in ascending order without
// duplicates. Asks for 253 and then 186 come back as {186, 253}, whatever order the scan found
// them in.
std::vector<int> ids_of(const resourceids::ScanResult& r, Kind kind) {
  std::set<int> ids;
  for (const Ask& a : r.asks)
    if (a.kind == kind) ids.insert(a.id);
  return {ids.begin(), ids.end()};
}

// One snippet of source text and what the scan must make of it. The snippets are handed over as
// strings, so they may use names such as b or images that nothing declares.
struct ScanCase {
  const char* what;
  const char* code;
  // Compared with the result of ids_of, so keep it ascending and free of repeats.
  std::vector<int> icons;
  // True when the scan must report at least one use it could not follow; how many it reports is
  // not compared.
  bool untraced;
};

// The other numbers in a snippet are there to catch a scan that picks the wrong argument or field:
// in the lambda case 1059 and 3322 sit in the id position and only 370 is an icon. The same case
// passes 0 for an icon in its second call, and 0 must not appear among the asks. A new way of
// naming an icon in the sources needs a row here.
TEST(ResourceScan, FollowsEachWayTheSourcesNameAnIcon) {
  const ScanCase cases[] = {
      {"number at the call", "void f() { play->setIcon(iconfun::load_icon(&theApp, 341)); }", {341}, false},
      {"range-for over a list", "void f() { for (int id : {262, 382}) images.append(iconfun::load_icon(id)); }",
       {262, 382}, false},
      {"lambda parameter",
       "void f() { auto button = [this](int id, const char* text, int icon, bool check) {"
       " if (icon) b->init_with_icon(icon, 0); return b; };"
       " a = button(1059, \"1:1\", 370, false); c = button(3322, \"x\", 0, true); }",
       {370}, false},
      {"function parameter, called in its file",
       "CButtonST* make_button(QWidget* parent, int id, int icon, bool check, const char* text = \"\") {"
       " b->init_with_icon(icon, 1); return b; }"
       " void g() { make_button(this, 1, 253, false); make_button(this, 2, 186, true, \"t\"); }",
       {186, 253}, false},
      {"field of a struct table",
       "struct ButtonDef { int id; const char* caption; int icon; bool check; int x, y; };"
       " constexpr ButtonDef kButtons[] = {{1, \"a, b\", 253, true, 1, 3}, {2, \"\", 186, true, 15, 3}};"
       " void f() { for (const ButtonDef& d : kButtons) b->init_with_icon(d.icon, 1); }",
       {186, 253}, false},
      {"field of an unnamed struct",
       "void f() { const struct { int id, icon; const char* text; } buttons[2] = {{3479, 326, \"a\"}, {3480, 405, \"b\"}};"
       " for (int i = 0; i < 2; ++i) m_flip[i]->init_with_icon(buttons[i].icon, 1); }",
       {326, 405}, false},
      {"field of a vector table in another function",
       "struct Row { int key; Factory make; int icon_id; const char* name; };"
       " const std::vector<Row>& rows() { static const std::vector<Row> r = {{1, make_a, 163, \"m\"}, {2, nullptr, 149, \"c\"}}; return r; }"
       " void f() { for (const Page& p : pages) button->init_with_icon_and_tooltip(p.icon_id, p.name, 0); }",
       {149, 163}, false},
      {"constant", "constexpr int kRollupIcon = 298; void f() { rollup->insert_page(c, 0, page, -1, 1, kRollupIcon); }",
       {298}, false},
      {"qualified class constant",
       "class CDlgMtUi { public: static constexpr int kToolIcon = 350; };"
       " void f() { CreateToolDlg(this, [](QWidget* p) -> CMtDlg* { return new X(p, 1); }, CDlgMtUi::IDD, CDlgMtUi::kToolIcon); }",
       {350}, false},
      {"choice between numbers",
       "void f() { m_combo->add_item(name(t), t, t == CAM_WALK ? 237 : (t == CAM_HEIGHT ? 238 : 379)); }",
       {237, 238, 379}, false},
      {"structured binding over a function's table",
       "const std::vector<std::pair<int, int>>& main_menu_icons() {"
       " static const std::vector<std::pair<int, int>> icons = {{32788, 253}, {32789, 254}}; return icons; }"
       " void set_icons() { for (const auto& [id, icon_id] : main_menu_icons()) a->setIcon(iconfun::load_icon(&theApp, icon_id)); }",
       {253, 254}, false},
      {"initializer-list parameter",
       "void set_up(CReportList* list, std::initializer_list<int> icons) {"
       " for (int id : icons) images.append(iconfun::load_icon(id)); }"
       " void g() { set_up(m_panels, {412, 413}); set_up(m_pages, {415}); }",
       {412, 413, 415}, false},
      {"a sink handing its number on asks nothing itself",
       "void CMtBar::SetToolIcon(int icon_id) { if (icon_id == 0) return; m_icon = iconfun::load_icon(&theApp, icon_id); }"
       " void CButtonST::init_with_icon(int icon_id, int icon_only) { SetIcon(icon_id, icon_id); }",
       {}, false},
      {"comments and declarations ask nothing",
       "// iconfun::load_icon(999)\n/* init_with_icon(998, 1) */ QIcon load_icon(const void* module, int id);"
       " void SetToolIcon(int);",
       {}, false},
      {"rows nested in another struct's table",
       "struct ButtonDef { int id; const char* caption; int icon; int needs; };"
       " void f() { struct Group { const char* title; std::vector<ButtonDef> buttons; };"
       " const Group groups[] = {{\"a\", {{3473, \"l\", 312, 2}, {3474, \"r\", 313, 2}}}, {\"b\", {{3479, \"c\", 315, 1}}}};"
       " for (const Group& g : groups) for (const ButtonDef& b : g.buttons) btn->init_with_icon_and_tooltip(b.icon, b.caption, 1); }",
       {312, 313, 315}, false},
      {"a member given its value in the file",
       "void CFlickBtn::SetFlashParams(int normal_icon, int flash_icon, int period_ms, int count) {"
       " m_normal = normal_icon; m_flash = flash_icon; }"
       " void CFlickBtn::OnFlashTimer() { show_icon(m_remaining % 2 == 0 ? m_flash : m_normal); }"
       " void CFlickBtn::show_icon(int id) { m_shown = id; SetIcon(id, 0); }"
       " void g() { b->SetFlashParams(261, 381, 200, 9); }",
       {261, 381}, false},
      {"an overload taking pictures asks nothing",
       "void CButtonST::SetIcon(int icon_in, int icon_out) { SetIcon(iconfun::load_icon(icon_in), iconfun::load_icon(icon_out)); }"
       " void a() { SetIcon(QIcon(), QIcon()); } void b(const QIcon& icon) { button->SetIcon(icon, icon); }"
       " void c() { m_sync->SetIcon(217, 373); }",
       {217, 373}, false},
      {"a member the scan cannot follow", "void f() { b->init_with_icon(m_icon_member, 1); }", {}, true},
      {"a computed number the scan cannot follow", "void f() { b->init_with_icon(base + 2, 1); }", {}, true},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each snippet is scanned alone, so declarations cannot leak between cases; two of them
    // declare a ButtonDef with different fields.
    const resourceids::ScanResult r = resourceids::scan({{"a.cpp", c.code}});
    EXPECT_EQ(ids_of(r, Kind::Icon), c.icons);
    // The message takes the first untraced entry only if there is one. The check also fails when
    // an entry was expected and none came, and front() on an empty vector would then be undefined.
    EXPECT_EQ(!r.untraced.empty(), c.untraced) << (r.untraced.empty() ? "" : r.untraced.front());
  }
}

TEST(ResourceScan, AStructOfASourceFileIsItsOwnAndOneOfAHeaderIsShared) {
  // b.cpp's Def is not a.cpp's: a.cpp's Def has no table, so its use cannot be followed.
  const resourceids::ScanResult alone = resourceids::scan(
      {{"a.cpp", "struct Def { int id; int icon; }; void f(const Def& d) { b->init_with_icon(d.icon, 1); }"},
       {"b.cpp", "struct Def { int id; int icon; }; const Def kDefs[] = {{1, 253}};"}});
  // The 253 in b.cpp must not be borrowed for a.cpp, although both structs have the same name and
  // fields. A table that no call reads asks for nothing by itself.
  EXPECT_TRUE(ids_of(alone, Kind::Icon).empty());
  // The one entry is the use of d.icon in a.cpp.
  EXPECT_EQ(alone.untraced.size(), 1u);
  // The struct, its table and the call that reads it sit in three different files, so the numbers
  // come out only if the scan joins them through the header's Row.
  const resourceids::ScanResult shared = resourceids::scan(
      {{"pages.h", "struct Row { int key; int icon_id; };"},
       {"pages.cpp", "const std::vector<Row>& rows() { static const std::vector<Row> r = {{1, 163}, {2, 149}}; return r; }"},
       {"strip.cpp", "void f() { for (const Row& r : rows()) b->init_with_icon(r.icon_id, 0); }"}});
  EXPECT_EQ(ids_of(shared, Kind::Icon), (std::vector<int>{149, 163}));
  EXPECT_TRUE(shared.untraced.empty());
}

TEST(ResourceScan, FindsBitmapsImageListsAndWrittenPaths) {
  // Adjacent literals join into one four-line source. It covers both ways to reach a picture: a
  // loader call with a number, and a resource path written out in a string.
  const resourceids::ScanResult r = resourceids::scan(
      {{"a.cpp",
        "QList<QIcon> rows() { return iconfun::load_image_list(137, 16); }\n"
        "void tabs() { const QList<QIcon> t = iconfun::load_image_list(136, 18); }\n"
        "void logo() { QPixmap p(QStringLiteral(\":/bitmaps/423.svg\")); QIcon i(\":/icons/128.svg\"); }\n"
        "QImage b() { return iconfun::load_bitmap(135); }\n"}});
  EXPECT_TRUE(r.untraced.empty());
  // 135 comes from the loader call and 423 from the path. The image lists 136 and 137 must stay
  // out, since they are a kind of their own.
  EXPECT_EQ(ids_of(r, Kind::Bitmap), (std::vector<int>{135, 423}));
  EXPECT_EQ(ids_of(r, Kind::Icon), (std::vector<int>{128}));
  std::vector<std::pair<int, int>> lists;
  // The width is kept with the id because the drawing test below needs it to cut the strip into
  // images.
  for (const Ask& a : r.asks)
    if (a.kind == Kind::ImageList) lists.emplace_back(a.id, a.image_width);
  // Sorted because the source names 137 before 136, and the order of the asks is not what is
  // tested.
  std::sort(lists.begin(), lists.end());
  EXPECT_EQ(lists, (std::vector<std::pair<int, int>>{{136, 18}, {137, 16}}));
  // rfind with position 0 can match only at the start, so this checks that each place begins with
  // the file's name and a colon.
  for (const Ask& a : r.asks) EXPECT_EQ(a.where.rfind("a.cpp:", 0), 0u) << a.where;
}

TEST(Resources, EveryIconAndBitmapTheEditorAsksForIsDrawn) {
  const std::vector<resourceids::SourceFile> files =
      resourceids::read_sources(LF_SOURCE_DIR, {"editor", "outside", "colorpick"});
  // Fatal, because with a wrong directory the rest would say nothing about the editor's sources.
  ASSERT_GT(files.size(), 100u) << "the sources are not at " << LF_SOURCE_DIR;
  const resourceids::ScanResult r = resourceids::scan(files);
  // These failures do not end the test, so all untraced uses are listed in one run and the numbers
  // that were found are still drawn.
  for (const std::string& u : r.untraced)
    ADD_FAILURE() << u << ": the icon number cannot be followed back; write it as a number, a constant or a table";
  // Without any asks the loop below would pass having checked nothing.
  ASSERT_FALSE(r.asks.empty());
  // Has to come before the first load below. The helper stands outside the unnamed namespace
  // because Q_INIT_RESOURCE cannot be used inside one.
  load_editor_resources();

  // Goes over asks rather than distinct ids, so a failure names the place in the sources that
  // wants the picture.
  for (const Ask& a : r.asks) {
    const std::string where = a.where + ": ";
    switch (a.kind) {
      case Kind::Icon: {
        // A QIcon can be non-null and still paint nothing, so being present and showing something
        // are checked separately.
        const QIcon icon = iconfun::load_icon(a.id);
        if (icon.isNull())
          ADD_FAILURE() << where << "icon " << a.id << " is missing";
        else
          EXPECT_TRUE(shows_something(icon.pixmap(32, 32).toImage())) << where << "icon " << a.id << " is empty";
        break;
      }
      case Kind::Bitmap: {
        const QImage bitmap = iconfun::load_bitmap(a.id);
        if (bitmap.isNull())
          ADD_FAILURE() << where << "bitmap " << a.id << " is missing";
        else
          EXPECT_TRUE(shows_something(bitmap)) << where << "bitmap " << a.id << " is empty";
        break;
      }
      case Kind::ImageList: {
        // The whole strip is loaded first, because its width and height are needed to judge the
        // list cut from it.
        const QImage bitmap = iconfun::load_bitmap(a.id);
        // A width of 0 must be stopped here, as the remainder below would divide by it. The break
        // leaves the switch, and the loop goes on with the next ask.
        if (bitmap.isNull() || a.image_width <= 0) {
          ADD_FAILURE() << where << "bitmap " << a.id << " is missing";
          break;
        }
        // A strip 64 wide with images of 16 leaves 0 and passes; with images of 18 it leaves 10
        // and fails.
        EXPECT_EQ(bitmap.width() % a.image_width, 0) << where << "bitmap " << a.id << " is not whole images";
        const QList<QIcon> images = iconfun::load_image_list(a.id, a.image_width);
        // Needed because the loop below makes no check at all on an empty list.
        EXPECT_FALSE(images.isEmpty()) << where << "bitmap " << a.id << " holds no image";
        // Each image is checked by itself, since one blank image would go unnoticed in a look at
        // the whole strip. The number in the message counts from 0.
        for (int i = 0; i < images.size(); ++i)
          EXPECT_TRUE(shows_something(images[i].pixmap(a.image_width, bitmap.height()).toImage()))
              << where << "image " << i << " of bitmap " << a.id << " is empty";
        break;
      }
    }
  }
}

}  // namespace
