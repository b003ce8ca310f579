// Helpers of the texture tests: pictures on disk, nodes written to a pak
// file and read back as records, and the lines a core's log holds.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "core/pak/pakfile.h"
#include "platform/imageio/imageio.h"
#include "render/core/core.h"
#include "render/tests/pakbytes.h"
#include "testsupport/testsupport.h"

namespace texsupport {

// A w x h 24-bit BMP of one colour (0xRRGGBB), or of `pixels` when given.
inline std::string bmp_bytes(int w, int h, std::uint32_t rgb, const std::vector<std::uint32_t>* pixels = nullptr) {
  std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h), 0xFF000000u | rgb);
  if (pixels) px = *pixels;
  const auto b = platform::imageio::encode_bmp24(px.data(), w, h, std::size_t(w), true);
  return std::string(b.begin(), b.end());
}

// The lines of a log as level and text, oldest first.
struct LogLine {
  int level;
  std::string text;
  bool operator==(const LogLine& o) const { return level == o.level && text == o.text; }
};
inline std::vector<LogLine> log_lines(const CBaseLog& log) {
  std::vector<LogLine> out;
  for (const CLogItem* i : log.get_logs()) out.push_back({int(i->level), i->text});
  return out;
}
inline void PrintTo(const LogLine& l, std::ostream* os) { *os << l.level << " \"" << l.text << "\""; }

// Writes what `fill` puts under the root of a new pak file and gives the
// file's records.
inline std::vector<pakbytes::Record> write_records(const std::filesystem::path& file,
                                                   const std::function<void(CPakNode* root)>& fill) {
  {
    CPakFile pak;
    EXPECT_EQ(pak.create(file.string()), 1);
    fill(pak.get_root());
    EXPECT_EQ(pak.close_file(), 1);
  }
  return pakbytes::parse(lftest::TempDir::read(file));
}

// The record named `name` (the first one) and its children in file order.
inline const pakbytes::Record* find_record(const std::vector<pakbytes::Record>& all, const std::string& name) {
  for (const auto& r : all)
    if (r.name == name) return &r;
  return nullptr;
}
inline std::vector<pakbytes::Record> children(const std::vector<pakbytes::Record>& all, const std::string& name) {
  const pakbytes::Record* r = find_record(all, name);
  return r ? pakbytes::children_of(all, r->id) : std::vector<pakbytes::Record>{};
}

// What a child record should be: name, node type and data bytes.
struct Expect {
  std::string name;
  int type;
  std::string data;
};
inline Expect int_node(const std::string& name, std::int32_t v) {
  return {name, NODE_INT, pakbytes::le32(std::uint32_t(v))};
}
inline Expect str32(const std::string& name, const std::string& text) {
  return {name, NODE_STR32, pakbytes::text_field(text, 32)};
}
inline Expect filename_node(const std::string& name, const std::string& text) {
  return {name, NODE_FILENAME, pakbytes::text_field(text, 260)};
}
inline Expect dir_node(const std::string& name) { return {name, NODE_DIR, ""}; }

inline void expect_records(const std::vector<pakbytes::Record>& got, const std::vector<Expect>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_EQ(got[i].type, want[i].type);
    EXPECT_EQ(got[i].data, want[i].data);
  }
}

}  // namespace texsupport
