// Writes the seed corpus of every fuzz target into <folder>/<target>/:
// small files made with the project's own writers where it has them (BMP,
// DDS, ini, session records, pak trees, meshes, scenes) and by hand after
// the readers' layouts where it has none (TGA, PSD, animated textures).
// Run by hand when a reader learns something new: fuzz_make_seeds fuzz/seeds
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/pak/pakfile.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/meshgen.h"
#include "platform/imageio/dds_write.h"
#include "platform/imageio/imageio.h"
#include "platform/ini/ini.h"
#include "platform/net/wire.h"
#include "platform/ui/ui.h"
#include "render/maxmesh/maxmesh.h"
#include "render/mesh/xmeshfun.h"
#include "render/saveopt/saveopt.h"

namespace fs = std::filesystem;
namespace io = platform::imageio;
namespace net = platform::net;

namespace {

// Set by main before the first writer runs. The scratch files of pak_files and scenes stand
// directly in it, beside the target folders.
fs::path g_root;

// Makes the target's folder when it is not there and replaces a seed of the same name, so a second
// run refreshes the corpus; seeds under other names stay.
void put(const std::string& target, const std::string& name, const std::string& bytes) {
  fs::create_directories(g_root / target);
  std::ofstream out(g_root / target / name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void put(const std::string& target, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  put(target, name, std::string(bytes.begin(), bytes.end()));
}

// Gives an empty string when the file cannot be opened. Callers close or destroy the writer first,
// so that the whole file is on the disk when it is read.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// TGA numbers are little-endian and PSD numbers big-endian: le16(2) is 02 00, be16(2) is 00 02,
// and be32(2) is 00 00 00 02.
std::string le16(unsigned v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string be16(unsigned v) { return std::string{char(v >> 8 & 0xFF), char(v & 0xFF)}; }
std::string be32(unsigned v) { return be16(v >> 16) + be16(v & 0xFFFF); }

// Sixteen pixels fill one 4x4 block, the unit DXT compression works on. The top byte takes the
// values 00, 40, 80 and FF, so transparent, partly transparent and opaque pixels all occur.
const std::uint32_t kPixels[] = {0xFFFF0000u, 0x8000FF00u, 0x000000FFu, 0xFFFFFFFFu,
                                 0xFF102030u, 0x40506070u, 0xFF000000u, 0x80808080u,
                                 0xFFFF0000u, 0x8000FF00u, 0x000000FFu, 0xFFFFFFFFu,
                                 0xFF102030u, 0x40506070u, 0xFF000000u, 0x80808080u};

void images() {
  // BMP rows are padded to a multiple of 4 bytes, and both widths need it: 3 pixels take 9 bytes
  // and pad to 12, 1 pixel takes 3 and pads to 4.
  put("bmp_read", "rgb_3x2.bmp", io::encode_bmp24(kPixels, 3, 2, 4, true));
  put("bmp_read", "rgb_1x5.bmp", io::encode_bmp24(kPixels, 1, 5, 1, false));

  std::vector<std::uint8_t> dds, blocks;
  io::compress_dxt(io::Format::DXT1, kPixels, 4, 4, blocks);
  if (io::encode_dds(io::Format::DXT1, 4, 4, {blocks}, dds)) put("dds_read", "dxt1_4x4.dds", dds);
  io::compress_dxt(io::Format::DXT5, kPixels, 4, 4, blocks);
  if (io::encode_dds(io::Format::DXT5, 4, 4, {blocks}, dds)) put("dds_read", "dxt5_4x4.dds", dds);
  // A full mip chain at 4 bytes a pixel: 4x4, 2x2 and 1x1 make 64, 16 and 4 bytes. The factor 37
  // is odd, so the 64 bytes of the largest level all differ; the smaller levels stay zero.
  std::vector<std::uint8_t> big(4 * 4 * 4), small(2 * 2 * 4), tiny(4);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = std::uint8_t(i * 37);
  if (io::encode_dds(io::Format::A8R8G8B8, 4, 4, {big, small, tiny}, dds)) put("dds_read", "argb_mips.dds", dds);
  if (io::encode_dds(io::Format::L8, 4, 4, {std::vector<std::uint8_t>(16, 0x7F)}, dds))
    put("dds_read", "l8_4x4.dds", dds);

  // TGA: 18-byte header (id length, colour map type, image type, colour map
  // spec, x, y, width, height, bits, descriptor), then the pixels.
  auto tga = [](int type, int bits, int desc, const std::string& pixels, const std::string& id = "") {
    // 3 + 5 + 4 * 2 + 2 bytes make up the 18. The size is fixed at 2x2, so the pixels passed in
    // must cover four of them.
    return std::string{char(id.size()), 0, char(type)} + std::string(5, '\0') + le16(0) + le16(0) + le16(2) +
           le16(2) + std::string{char(bits), char(desc)} + id + pixels;
  };
  // The length is passed along with each literal because a zero byte in it would otherwise end the
  // string early; here it is 4 pixels of 3 bytes.
  put("tga_read", "bgr24_2x2.tga", tga(2, 24, 0, std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0", 12)));
  // Descriptor 0x28 is 0x20, top row first, plus 8 alpha bits. The two id bytes stand between
  // header and pixels, so a reader that does not skip them gets shifted colours.
  put("tga_read", "bgra32_top_2x2.tga",
      tga(2, 32, 0x28, std::string("\x01\x02\x03\xFF\x04\x05\x06\x80\x07\x08\x09\x00\x0A\x0B\x0C\x40", 16), "id"));
  // Run-length: one run of 3 pixels and one raw pixel.
  put("tga_read", "rle24_2x2.tga", tga(10, 24, 0, std::string("\x82\x11\x22\x33\x00\x44\x55\x66", 8)));
  // One byte a pixel. The first byte is zero, so without the explicit 4 the string would be empty.
  put("tga_read", "grey8_2x2.tga", tga(3, 8, 0, std::string("\x00\x40\x80\xFF", 4)));

  // PSD: header, empty colour mode, resources and layer sections, then the
  // merged image, raw or run-length (PackBits) per channel row.
  auto psd = [](int channels, int compression, const std::string& data) {
    // Signature, version 1, six reserved bytes, channel count, height, width, 8 bits a channel and
    // mode 3 (RGB) make 26 bytes; the three zero lengths after them are the empty sections.
    return std::string("8BPS") + be16(1) + std::string(6, '\0') + be16(unsigned(channels)) + be32(2) + be32(2) +
           be16(8) + be16(3) + be32(0) + be32(0) + be32(0) + be16(unsigned(compression)) + data;
  };
  // PSD stores whole channels one after the other, not pixels: the first four bytes are all of
  // red, the next four green, the last four blue.
  put("psd_read", "rgb_raw_2x2.psd", psd(3, 0, std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0", 12)));
  std::string counts, rows;
  // Four channels of two rows give eight packed rows. The format wants all the row lengths first,
  // hence two strings joined at the end. Each row packs to 2 bytes: FF is -1, which repeats the
  // next byte twice, so row 0 reads 11 11 and row 7 reads 88 88.
  for (int r = 0; r < 4 * 2; ++r) {
    counts += be16(2);
    rows += std::string("\xFF", 1) + char(0x11 * (r + 1));  // a run of two
  }
  put("psd_read", "rgba_rle_2x2.psd", psd(4, 1, counts + rows));
}

void session() {
  net::Answer a;
  a.port = 2302;
  a.application = net::kAppGuidBytes;
  a.instance[0] = 7;
  a.session_name = "demo";
  put("session_read", "answer.bin", net::make_answer(a));
  put("session_read", "query.bin", net::make_query(net::kAppGuidBytes));
  std::vector<std::uint8_t> stream;
  // One of each record, framed and laid back to back as they would follow each other on a
  // connection. The session_read harness cuts this stream into pieces again, so frames are met
  // both whole and split.
  for (const std::vector<std::uint8_t>& rec :
       {net::make_connect(net::kAppGuidBytes), net::make_accept(3), net::make_command_record(5),
        net::make_text_record("hello 你好"), net::make_address_record("192.168.1.2", "2302")}) {
    const std::vector<std::uint8_t> f = net::make_frame(rec.data(), rec.size());
    stream.insert(stream.end(), f.begin(), f.end());
  }
  put("session_read", "frames.bin", stream);
}

void text_files() {
  platform::ini::Document d;
  // Mixes what was parsed with what is set: a comment and width come from the text, height and
  // scale join the section already there, and the last call needs a new section with a name
  // outside ASCII.
  d.parse("; settings\r\n[view]\r\nwidth=800\r\n");
  d.set("view", "height", "600");
  d.set("view", "scale", "1.25");
  d.set("名字", "title", "演示");
  put("ini_read", "settings.ini", d.bytes());
  // The odd forms: a key before the first section, blanks round the equals sign, a number with an
  // exponent, an empty section and a line with no equals sign.
  put("ini_read", "bare.ini", std::string("key=1\nother = -3.5e2 \n[s]\n[t]\nx\n"));

  put("atx_read", "water.atx",
      std::string("[LFD_ATX_SETTING]\r\nver=1.000000\r\ntime_scale=1.000000\r\nfile_count=3\r\n"
                  "file0=water01.jpg\r\ntime0=100\r\nfile1=water02.jpg\r\ntime1=100\r\nfile2=water03.jpg\r\ntime2=250\r\n"));
  // Bare line feeds instead of CR LF, and time0 is left out, so the reader meets a file entry
  // without a time of its own.
  put("atx_read", "scaled.atx",
      std::string("[LFD_ATX_SETTING]\nver=1\ntime_scale=0.5\nfile_count=2\nfile0=a.bmp\nfile1=b.bmp\ntime1=40\n"));
}

// All four trees go through one scratch file, so each must be closed and copied out by slurp
// before the next create writes over it.
void pak_files() {
  const fs::path tmp = g_root / ".work.tpk";
  {
    CPakFile pak;
    pak.create(tmp.string());
    CPakNode* root = pak.get_root();
    const int i = 42;
    const float f = 1.5f;
    const VEC v(1, 2, 3);
    // The pak_open harness asks folders for this type and for a "script" string, so the root
    // carries both and those lookups have something to find.
    root->create_data_node("LF_TYPE", NODE_STR32, "CCamera");
    root->create_data_node("count", NODE_INT, &i);
    root->create_data_node("scale", NODE_FLOAT, &f);
    root->create_data_node("at", NODE_VEC, &v);
    root->create_data_node("path", NODE_FILENAME, "textures/brick.bmp");
    root->create_str_node("script", "print(1)");
    CPakNode* dir = root->create_dir_node("child", 0);
    // Six bytes divide evenly into 16-bit values but not into floats, so the harness's typed
    // buffer reads meet both cases.
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    dir->create_buf_node("raw", bytes, sizeof bytes, 0);
    dir->create_dir_node("empty", 0);
    pak.close_file();
  }
  put("pak_open", "tree.tpk", slurp(tmp));
  {
    CPakFile pak;
    pak.create(tmp.string());
    pak.close_file();
  }
  put("pak_open", "root_only.tpk", slurp(tmp));

  // Meshes as their writers store them: a mesh node and a 3ds Max mesh node.
  {
    CPakFile pak;
    pak.create(tmp.string());
    MeshPtr box = meshgen::make_box(1, 2, 3);
    MESH_UTL::save_xmesh_to_node(box, pak.get_root(), "mesh");
    CMaxMeshData max;
    // A unit square of two triangles that share the edge between points 1 and 2. There is one
    // smoothing group per face and one texture coordinate per position, which is why the map can
    // reuse the same face indices.
    max.positions = {VEC(0, 0, 0), VEC(1, 0, 0), VEC(0, 1, 0), VEC(1, 1, 0)};
    max.faces = {CFace(0, 1, 2), CFace(1, 3, 2)};
    max.smoothing_groups = {1, 1};
    CTextureMap map;
    map.coords = {VEC2(0, 0), VEC2(1, 0), VEC2(0, 1), VEC2(1, 1)};
    map.faces = max.faces;
    max.texture_maps.push_back(map);
    max.save_to_node(pak.get_root(), "max");
    pak.close_file();
  }
  put("mesh_node", "box_and_max.tpk", slurp(tmp));
  {
    CPakFile pak;
    pak.create(tmp.string());
    MESH_UTL::save_xmesh_to_node(meshgen::make_sphere(1, 6, 4), pak.get_root(), "sphere");
    pak.close_file();
  }
  put("mesh_node", "sphere.tpk", slurp(tmp));
  // Inputs that do not start with the pak header describe a mesh node.
  put("mesh_node", "described_small.bin", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 15));
  put("mesh_node", "described_zeros.bin", std::string(64, '\0'));
  fs::remove(tmp);
}

void scenes() {
  const fs::path file = g_root / ".scene.lfd";
  {
    CBaseWorld w;
    auto m = IModel::create_empty(&w, "box");
    auto mesh = IMesh::create_from_sys_mesh(w.core, meshgen::make_box(1, 1, 1), nullptr);
    mesh->set_name("mesh");
    ITexture* tex = mesh->get_mtl()->get_tex_from_index(WTM_DIFFUSE);
    tex->create_tex_file("brick.bmp", nullptr, CTexFileCreateOpt(), 0);
    tex->set_filter_type(TEX_FILTER_LINEAR);
    m->set_main_mesh(mesh);
    // Objects refer to each other by id: this event to the model, the camera to its ref_obj, the
    // button to the camera. Each object is therefore made before the one that names it.
    m->set_event1(IBaseEvent::create_event(EVT_SHOW_OBJ, m->get_id(), ""));
    w.model_scene.models.push_back(m);
    auto c = make_com_ptr(new ICamObj(&w));
    c->set_name("Camera1");
    c->set_cam_type(nullptr, CAM_ORBIT);
    c->ref_obj = m->get_id();
    w.cam_scene.cams.push_back(c);
    CUiStage* page = w.ui_scene.get_active_stage();
    page->set_name("page");
    auto button = IPanel::create_panel(&w, FRect(0.1f, 0.2f, 0.3f, 0.25f), 0xFF00FF00u, nullptr);
    button->panel_type = PANEL_BUTTON;
    button->set_name("start");
    button->event1 = IBaseEvent::create_event(EVT_SWITCH_CAM, c->get_id(), "");
    page->panels.push_back(button);
    w.env_scene.fog_on = 1;
    w.env_scene.fog_end = 500.0f;
    w.env_scene.set_sun_obj(ISunObj::create_empty(&w));
    auto sky = ISkybox::create_empty(&w);
    sky->set_angle(15.0f);
    w.skybox_scene.set_sky_box(sky);
    auto f = IFunc::create_func("box_OnFire");
    f->set_script("print(1)");
    w.config_scene.add_function(f, 1, nullptr);
    w.groups.push_back(IGroupItem::create_group(&w, "group1", {m->get_id()}));
    w.run_cfg.init_cam = c->get_id();
    CSaveOpt opt;
    opt.tex_path = g_root.string() + "/";
    w.save_project(file.string(), &opt);
  }
  put("scene_open", "one_of_each.lfd", slurp(file));
  {
    // Saved over the same scratch file, which is possible because the first scene has already been
    // copied out.
    CBaseWorld w;
    w.save_project(file.string(), nullptr);
  }
  put("scene_open", "empty.lfd", slurp(file));
  // Saving can leave settings and script files beside the scene. fs::remove just returns false for
  // a name that is not there, so all three can be tried.
  for (const char* ext : {".lfd", ".ini", ".script"}) fs::remove(fs::path(file).replace_extension(ext));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s folder\n", argv[0]);
    return 2;
  }
  // Set before the writers run, so that a message box raised while saving is answered at once and
  // does not hold up the run.
  platform::ui::set_message_box_handler(
      [](const platform::ui::MessageBoxRequest&) { return platform::ui::Answer::Ok; });
  g_root = argv[1];
  // pak_files and scenes write their scratch files straight into this folder without going through
  // put, so it has to exist first.
  fs::create_directories(g_root);
  images();
  session();
  text_files();
  pak_files();
  scenes();
  return 0;
}
