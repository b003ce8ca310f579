// The scene file: round trips of a scene built here, the node layout
// checked on the file's bytes, refusal of damaged and foreign files, import,
// the unsaved state around saves, and undo of a recorded deletion.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/file/filefun.h"
#include "core/log/log.h"
#include "core/pak/pakfile.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/meshgen.h"
#include "render/saveopt/saveopt.h"
#include "render/texture/texman.h"
#include "render/texture/texture.h"
#include "render/core/core.h"
#include "render/tests/pakbytes.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
using pakbytes::Record;

MAT make_matrix(float seed) {
  MAT m = MAT::get_rotation_axis(VEC(0.3f, 1.0f, 0.2f), seed) * MAT::get_scaling_matrix(1.5f, 2.0f, 0.5f);
  m._41 = 10.0f * seed;
  m._42 = -3.25f;
  m._43 = 1000.5f + seed;
  return m;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> model_names(CBaseWorld& w) {
  std::vector<std::string> out;
  for (const auto& m : w.model_scene.models) out.push_back(m->get_name());
  return out;
}

const CLogItem* last_log(CBaseWorld& w) {
  const auto& logs = w.core->log->get_logs();
  return logs.empty() ? nullptr : logs.back();
}

// A mesh of the shape with a diffuse colour and, when given, a texture file.
CMyComPtr<IMesh> textured(CBaseWorld& w, MeshPtr shape, float red, const std::string& texture) {
  auto mesh = IMesh::create_from_sys_mesh(w.core, shape, nullptr);
  mesh->set_name("mesh");
  mesh->get_mtl()->get_color().diffuse = {red, 0.5f, 0.25f, 1.0f};
  if (!texture.empty())
    mesh->get_mtl()->get_tex_from_index(WTM_DIFFUSE)->create_tex_file(texture.c_str(), nullptr, CTexFileCreateOpt(), 0);
  return mesh;
}

// A world holding one of everything a scene file keeps; textures (when a
// folder is given) are files made there.
void build_scene(CBaseWorld& w, const fs::path& tex_dir = fs::path()) {
  const char* names[] = {"house", "tree", "一个名字很长的中文模型名称用来测试长名字"};
  for (int i = 0; i < 3; ++i) {
    auto m = IModel::create_empty(&w, names[i]);
    m->set_wts(make_matrix(0.5f + i));
    m->set_box(CBox(VEC(-1.0f - i, -2.0f, -3.0f), VEC(1.0f, 2.0f + i, 3.0f)));
    m->modify_flags(MODEL_SKY_SPHERE, i == 1);
    m->modify_flags(MODEL_CAM_TRIGGERS, i == 2);
    w.model_scene.models.push_back(m);
  }
  IModel* house = w.model_scene.models[0];
  IModel* tree = w.model_scene.models[1];
  tree->set_visible(0);
  std::string brick, leaf;
  if (!tex_dir.empty()) {
    fs::create_directories(tex_dir);
    brick = (tex_dir / "brick.bmp").string();
    leaf = (tex_dir / "leaf.bmp").string();
    write_file(brick, std::string(70, '\0'));
    write_file(leaf, std::string(70, '\0'));
  }
  house->set_main_mesh(textured(w, meshgen::make_box(10, 5, 8), 0.75f, brick));
  tree->set_main_mesh(textured(w, meshgen::make_sphere(3, 8, 6), 0.5f, leaf));
  std::string err;
  ASSERT_TRUE(house->set_col_substt_type(nullptr, COL_SUBSTT_VISIBLE, 0, nullptr, err));
  house->dist_trigger = 1;
  house->trigger_radius = 42.5f;
  house->trigger_objs = {tree->get_id()};

  auto music = IMusic::create_music("/sounds/bird.wav");
  music->set_name("bird");
  music->set_loop(1);
  w.music_man.add_music(music);
  house->set_event1(IBaseEvent::create_event(EVT_PLAY_MUSIC, music->get_id(), "loop"));
  house->set_enter_event(IBaseEvent::create_event(EVT_SHOW_OBJ, tree->get_id(), ""));
  house->set_rtriger_leave_event(IBaseEvent::create_event(EVT_RUN_FUNC, CGuid(), "house_OnTrigLeave"));

  for (int i = 0; i < 2; ++i) {
    auto c = make_com_ptr(new ICamObj(&w));
    c->set_name(i ? "Camera2" : "Camera1");
    ASSERT_TRUE(c->set_cam_type(nullptr, i ? CAM_ORBIT : CAM_WALK));
    c->set_wts(make_matrix(3.0f + i));
    c->speed = 250.0f + i;
    c->body_height = 160.0f;
    c->walking = i;
    c->ref_obj = house->get_id();
    c->cam.set_view_params(VEC(10.0f * i, 170.0f, -500.0f), VEC(0, 0, 0), VEC(0, 1, 0));
    c->cam.set_proj_params(60.0f + i, 2.0f, 5000.0f);
    w.cam_scene.cams.push_back(c);
  }

  auto sky = ISkybox::create_empty(&w);
  sky->set_angle(30.0f);
  if (!brick.empty())
    for (int f = 0; f < ISkybox::FACE_COUNT; ++f)
      sky->get_tex(f)->create_tex_file(f % 2 ? leaf.c_str() : brick.c_str(), nullptr, CTexFileCreateOpt(), 0);
  w.skybox_scene.set_sky_box(sky);
  auto sun = ISunObj::create_empty(&w);
  sun->set_flicker(1);
  sun->get_bg_sun().size = 0.2f;
  for (int i = 0; i < 2; ++i) {
    CFlare f;
    f.tex = ITexture::create_empty(w.core, 1);
    f.color = 0x80FF8000u + static_cast<std::uint32_t>(i);
    f.position = 0.5f * static_cast<float>(i + 1);
    sun->get_flares().push_back(f);
  }
  w.env_scene.set_sun_obj(sun);
  CUiStage* page = w.ui_scene.get_active_stage();
  page->set_name("首页");
  auto button = IPanel::create_panel(&w, FRect(0.1f, 0.2f, 0.3f, 0.25f), 0xFF00FF00u, nullptr);
  button->panel_type = PANEL_BUTTON;
  button->set_name("start");
  button->event1 = IBaseEvent::create_event(EVT_SWITCH_CAM, CGuid::s_gen_new(), "");
  if (!brick.empty()) button->get_tex()->create_tex_file(brick.c_str(), nullptr, CTexFileCreateOpt(), 0);
  page->panels.push_back(button);
  w.ui_scene.add_stage("second");

  w.env_scene.fog_on = 1;
  w.env_scene.fog_color = 0xFF102030;
  w.env_scene.fog_start = 12.5f;
  w.env_scene.fog_end = 900.0f;
  w.env_scene.auto_fog_end = 1;
  w.env_scene.sun_height = 30.0f;
  w.env_scene.sun_dir = 135.0f;
  w.collide_scene.octree_on = 0;

  auto f = IFunc::create_func(IFunc::get_fire_func_name("house", FIRE_TRIGGER_LEAVE));
  f->set_script("print(\"离开\")\nstop()");
  w.config_scene.add_function(f, 1, nullptr);
  w.groups.push_back(IGroupItem::create_group(&w, "group1", {tree->get_id(), house->get_id()}));

  w.run_cfg.set_wnd_title("演示");
  w.run_cfg.full_screen = 1;
  w.run_cfg.width = 1024;
  w.run_cfg.height = 768;
  w.run_cfg.init_cam = w.cam_scene.cams[1]->get_id();
  w.run_cfg.set_startup_event(IBaseEvent::create_event(EVT_SWITCH_CAM, w.cam_scene.cams[0]->get_id(), ""));
  CStartupInfo si;
  si.title = "欢迎";
  si.description = CStartupInfo::get_def_readme_text();
  si.password = "pw";
  si.show = 1;
  si.info_list = {"模型: 2", "", "相机: 2"};
  w.set_startup_info(si);
}

void expect_same_event(IBaseEvent* a, IBaseEvent* b) {
  ASSERT_EQ(a == nullptr, b == nullptr);
  if (!a) return;
  EXPECT_TRUE(a->is_same(*b));
  EXPECT_EQ(a->get_id(), b->get_id());
}

void expect_same_scene(CBaseWorld& a, CBaseWorld& b) {
  ASSERT_EQ(a.model_scene.models.size(), b.model_scene.models.size());
  for (std::size_t i = 0; i < a.model_scene.models.size(); ++i) {
    IModel* x = a.model_scene.models[i];
    IModel* y = b.model_scene.models[i];
    SCOPED_TRACE(x->get_name());
    EXPECT_EQ(x->get_name(), y->get_name());
    EXPECT_EQ(x->get_id(), y->get_id());
    EXPECT_EQ(x->get_wts(), y->get_wts());
    EXPECT_EQ(x->get_box(), y->get_box());
    EXPECT_EQ(x->is_visible(), y->is_visible());
    EXPECT_EQ(x->get_flags(), y->get_flags());
    EXPECT_EQ(x->get_col_substt_type(), y->get_col_substt_type());
    EXPECT_EQ(x->dist_trigger, y->dist_trigger);
    EXPECT_EQ(x->trigger_radius, y->trigger_radius);
    EXPECT_EQ(x->trigger_objs, y->trigger_objs);
    for (int e = 0; e < 6; ++e) expect_same_event(x->get_events()[e], y->get_events()[e]);
    ASSERT_EQ(x->get_main_mesh() == nullptr, y->get_main_mesh() == nullptr);
    if (IMesh* mx = x->get_main_mesh()) {
      IMesh* my = y->get_main_mesh();
      EXPECT_EQ(mx->get_id(), my->get_id());
      EXPECT_EQ(mx->get_face_count(), my->get_face_count());
      EXPECT_EQ(mx->get_vertex_count(), my->get_vertex_count());
      EXPECT_EQ(mx->get_box(), my->get_box());
      EXPECT_EQ(mx->get_mtl()->get_color().diffuse.r, my->get_mtl()->get_color().diffuse.r);
      EXPECT_EQ(mx->get_mtl()->get_tex_from_index(WTM_DIFFUSE)->get_tex_filename(),
                my->get_mtl()->get_tex_from_index(WTM_DIFFUSE)->get_tex_filename());
    }
  }
  ASSERT_EQ(a.cam_scene.cams.size(), b.cam_scene.cams.size());
  for (std::size_t i = 0; i < a.cam_scene.cams.size(); ++i) {
    ICamObj* x = a.cam_scene.cams[i];
    ICamObj* y = b.cam_scene.cams[i];
    EXPECT_EQ(x->get_name(), y->get_name());
    EXPECT_EQ(x->get_id(), y->get_id());
    EXPECT_EQ(x->get_wts(), y->get_wts());
    EXPECT_EQ(x->get_cam_type(), y->get_cam_type());
    EXPECT_EQ(x->speed, y->speed);
    EXPECT_EQ(x->walking, y->walking);
    EXPECT_EQ(x->ref_obj, y->ref_obj);
    EXPECT_TRUE(x->cam.is_equal(y->cam));
  }
  EXPECT_EQ(a.env_scene.fog_on, b.env_scene.fog_on);
  EXPECT_EQ(a.env_scene.fog_color, b.env_scene.fog_color);
  EXPECT_EQ(a.env_scene.fog_start, b.env_scene.fog_start);
  EXPECT_EQ(a.env_scene.fog_end, b.env_scene.fog_end);
  EXPECT_EQ(a.env_scene.auto_fog_end, b.env_scene.auto_fog_end);
  EXPECT_EQ(a.env_scene.sun_height, b.env_scene.sun_height);
  EXPECT_EQ(a.env_scene.sun_dir, b.env_scene.sun_dir);
  EXPECT_EQ(a.collide_scene.octree_on, b.collide_scene.octree_on);
  ASSERT_EQ(a.skybox_scene.get_sky_box() == nullptr, b.skybox_scene.get_sky_box() == nullptr);
  if (ISkybox* x = a.skybox_scene.get_sky_box()) {
    ISkybox* y = b.skybox_scene.get_sky_box();
    EXPECT_EQ(x->get_angle(), y->get_angle());
    for (int f = 0; f < ISkybox::FACE_COUNT; ++f)
      EXPECT_EQ(x->get_tex(f)->get_tex_filename(), y->get_tex(f)->get_tex_filename()) << f;
  }
  ASSERT_EQ(a.env_scene.get_sun_obj() == nullptr, b.env_scene.get_sun_obj() == nullptr);
  if (ISunObj* x = a.env_scene.get_sun_obj()) {
    ISunObj* y = b.env_scene.get_sun_obj();
    EXPECT_EQ(x->get_flicker(), y->get_flicker());
    EXPECT_EQ(x->get_bg_sun().size, y->get_bg_sun().size);
    ASSERT_EQ(x->get_flares().size(), y->get_flares().size());
    auto fy = y->get_flares().begin();
    for (const CFlare& fx : x->get_flares()) {
      EXPECT_EQ(fx.color, fy->color);
      EXPECT_EQ(fx.position, fy->position);
      ++fy;
    }
  }
  const auto stages_a = a.ui_scene.get_all_stages(), stages_b = b.ui_scene.get_all_stages();
  ASSERT_EQ(stages_a.size(), stages_b.size());
  for (std::size_t i = 0; i < stages_a.size(); ++i) {
    EXPECT_EQ(stages_a[i]->get_name(), stages_b[i]->get_name());
    ASSERT_EQ(stages_a[i]->panels.size(), stages_b[i]->panels.size());
    for (std::size_t k = 0; k < stages_a[i]->panels.size(); ++k) {
      IPanel* x = stages_a[i]->panels[k];
      IPanel* y = stages_b[i]->panels[k];
      EXPECT_EQ(x->get_id(), y->get_id());
      EXPECT_EQ(x->get_name(), y->get_name());
      EXPECT_EQ(x->panel_type, y->panel_type);
      EXPECT_EQ(x->get_frt(), y->get_frt());
      EXPECT_EQ(x->panel_color, y->panel_color);
      EXPECT_EQ(x->get_tex()->get_tex_filename(), y->get_tex()->get_tex_filename());
      expect_same_event(x->event1, y->event1);
    }
  }
  EXPECT_EQ(b.ui_scene.get_active_stage(), stages_b[0]);
  ASSERT_EQ(a.config_scene.funcs.size(), b.config_scene.funcs.size());
  for (std::size_t i = 0; i < a.config_scene.funcs.size(); ++i) {
    EXPECT_EQ(a.config_scene.funcs[i]->get_name(), b.config_scene.funcs[i]->get_name());
    EXPECT_EQ(a.config_scene.funcs[i]->get_script(), b.config_scene.funcs[i]->get_script());
  }
  ASSERT_EQ(a.groups.size(), b.groups.size());
  for (std::size_t i = 0; i < a.groups.size(); ++i) {
    EXPECT_EQ(a.groups[i]->get_name(), b.groups[i]->get_name());
    EXPECT_EQ(a.groups[i]->get_members(), b.groups[i]->get_members());
  }
  ASSERT_EQ(a.music_man.musics.size(), b.music_man.musics.size());
  for (std::size_t i = 0; i < a.music_man.musics.size(); ++i) {
    EXPECT_EQ(a.music_man.musics[i]->get_id(), b.music_man.musics[i]->get_id());
    EXPECT_EQ(a.music_man.musics[i]->get_sound_file(), b.music_man.musics[i]->get_sound_file());
    EXPECT_EQ(a.music_man.musics[i]->is_loop(), b.music_man.musics[i]->is_loop());
  }
  EXPECT_EQ(a.run_cfg.get_wnd_title(), b.run_cfg.get_wnd_title());
  EXPECT_EQ(a.run_cfg.full_screen, b.run_cfg.full_screen);
  EXPECT_EQ(a.run_cfg.width, b.run_cfg.width);
  EXPECT_EQ(a.run_cfg.height, b.run_cfg.height);
  EXPECT_EQ(a.run_cfg.init_cam, b.run_cfg.init_cam);
  expect_same_event(a.run_cfg.get_startup_event(), b.run_cfg.get_startup_event());
  const CStartupInfo sa = a.get_startup_info(), sb = b.get_startup_info();
  EXPECT_EQ(sa.title, sb.title);
  EXPECT_EQ(sa.description, sb.description);
  EXPECT_EQ(sa.password, sb.password);
  EXPECT_EQ(sa.show, sb.show);
  EXPECT_EQ(sa.info_list, sb.info_list);
}

class SceneFile : public lftest::TempEnvTest {
 protected:
  fs::path file(const std::string& name) const { return dir.path() / name; }
  lftest::MessageBoxRecorder boxes;
};

TEST_F(SceneFile, RoundTripGivesTheSameScene) {
  CBaseWorld a;
  build_scene(a, dir.path() / "elsewhere");
  const fs::path p = file("scene.lfd");
  ASSERT_EQ(a.save_project(p.string(), nullptr), 1);

  CBaseWorld b;
  ASSERT_EQ(b.open_project(p.string()), 1);
  expect_same_scene(a, b);
  EXPECT_EQ(b.get_project_filename(), p.string());
  EXPECT_FALSE(b.is_project_need_save());
  // Objects found by identifier after the open, groups resolve to them.
  IVisItem* house = b.find_obj_from_id(a.model_scene.models[0]->get_id(), LF_CLASS_MODEL);
  ASSERT_NE(house, nullptr);
  EXPECT_EQ(house->get_name(), "house");
  EXPECT_EQ(b.find_obj_from_id(a.model_scene.models[0]->get_id(), LF_CLASS_CAMOBJ), nullptr);
  EXPECT_EQ(b.groups[0]->get_obj_list(-1, 1).size(), 2u);
  // The textures are found where they were.
  EXPECT_EQ(b.model_scene.models[0]->get_main_mesh()->get_mtl()->get_tex_from_index(WTM_DIFFUSE)->get_tex_filename(),
            (dir.path() / "elsewhere" / "brick.bmp").string());

  // Saving the reopened scene gives the same records (node ids aside).
  const fs::path p2 = file("again.lfd");
  ASSERT_EQ(b.save_project(p2.string(), nullptr), 1);
  auto content = [](const std::vector<Record>& recs) {
    std::vector<std::string> out;
    for (const Record& r : recs) out.push_back(r.name + "/" + std::to_string(r.type) + "/" + r.data);
    return out;
  };
  EXPECT_EQ(content(pakbytes::parse(read_file(p))), content(pakbytes::parse(read_file(p2))));
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(SceneFile, TexturesInTheScenesFolderAreStoredByName) {
  CBaseWorld a;
  build_scene(a, dir.path() / "scene_textures");
  ASSERT_EQ(a.save_project(file("scene-temp-42.lfd").string(), nullptr), 1);
  // The texture node of the house's material holds the pure name.
  const std::string bytes = read_file(file("scene-temp-42.lfd"));
  EXPECT_NE(bytes.find(std::string("brick.bmp\0", 10)), std::string::npos);
  EXPECT_EQ(bytes.find((dir.path() / "scene_textures").string()), std::string::npos);
  // Renamed as the editor's safe save does, the scene finds them by name.
  fs::rename(file("scene-temp-42.lfd"), file("scene.lfd"));
  CBaseWorld b;
  ASSERT_EQ(b.open_project(file("scene.lfd").string()), 1);
  EXPECT_EQ(b.model_scene.models[1]->get_main_mesh()->get_mtl()->get_tex_from_index(WTM_DIFFUSE)->get_tex_filename(),
            (dir.path() / "scene_textures" / "leaf.bmp").string());
}

TEST_F(SceneFile, CopyingSaveMakesTheTextureFolder) {
  CBaseWorld a;
  build_scene(a, dir.path() / "elsewhere");
  CSaveOpt opt;
  opt.copy_textures = 1;
  opt.only_loaded = 0;  // nothing is loaded without a device
  opt.tex_path = (dir.path() / "new" / "hall_textures").string() + "/";
  // No folder for the scene: nothing is made.
  ASSERT_EQ(a.save_project((dir.path() / "new" / "hall.lfd").string(), &opt), 0);
  EXPECT_FALSE(fs::exists(dir.path() / "new"));
  boxes.clear();  // the pak layer's word on the file it could not make
  fs::create_directories(dir.path() / "new");
  ASSERT_EQ(a.save_project((dir.path() / "new" / "hall.lfd").string(), &opt), 1);
  EXPECT_TRUE(fs::exists(dir.path() / "new" / "hall_textures" / "brick.bmp"));
  EXPECT_TRUE(fs::exists(dir.path() / "new" / "hall_textures" / "leaf.bmp"));
  EXPECT_EQ(boxes.count(), 0u);
}

// The start-up window's picture and the sounds are files the scene names,
// kept as its textures are: by name when they lie in the scene's texture
// folder (so the scene moved with that folder finds them in its new place),
// put there by a copying save, by their full names otherwise; a file that
// stored a full name (every file written before) reads it as it was.
TEST_F(SceneFile, ThePictureAndTheSoundsAreKeptAsTexturesAre) {
  const fs::path beside = dir.path() / "hall_textures";
  const fs::path far = dir.path() / "far";
  fs::create_directories(beside);
  fs::create_directories(far);
  write_file(beside / "intro.jpg", "picture near");
  write_file(beside / "bird.wav", "sound near");
  write_file(far / "intro.jpg", "picture far");
  write_file(far / "wind.wav", "sound far");
  struct Case {
    const char* what;
    fs::path picture, sound;
    bool copying;
    std::string stored_picture, stored_sound;  // as the file holds them
  };
  const Case cases[] = {
      {"in the texture folder", beside / "intro.jpg", beside / "bird.wav", false, "intro.jpg", "bird.wav"},
      {"elsewhere", far / "intro.jpg", far / "wind.wav", false, (far / "intro.jpg").string(),
       (far / "wind.wav").string()},
      // The folder's own intro.jpg has other bytes: the copy takes a free name.
      {"elsewhere, copied", far / "intro.jpg", far / "wind.wav", true, "intro_1.jpg", "wind.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CBaseWorld a;
    CStartupInfo si;
    si.show = 1;
    si.picture = c.picture.string();
    a.set_startup_info(si);
    a.music_man.add_music(IMusic::create_music(c.sound.string()));
    const fs::path scene = dir.path() / "hall.lfd";
    CSaveOpt opt;
    opt.copy_textures = c.copying ? 1 : 0;
    opt.tex_path = beside.string() + "/";
    ASSERT_EQ(a.save_project(scene.string(), &opt), 1);

    const std::vector<Record> all = pakbytes::parse(read_file(scene));
    std::string picture, sound;
    for (const Record& r : all) {
      const std::string text = r.data.substr(0, r.data.find('\0'));
      if (r.name == "picture") picture = text;
      if (r.name == "sound_file") sound = text;
    }
    EXPECT_EQ(picture, c.stored_picture);
    EXPECT_EQ(sound, c.stored_sound);

    // The scene with its texture folder in another place.
    const fs::path moved = dir.path() / "moved";
    fs::create_directories(moved);
    fs::copy_file(scene, moved / "hall.lfd", fs::copy_options::overwrite_existing);
    fs::remove_all(moved / "hall_textures");
    fs::copy(beside, moved / "hall_textures", fs::copy_options::recursive);
    CBaseWorld b;
    ASSERT_EQ(b.open_project((moved / "hall.lfd").string()), 1);
    auto read_back = [&](const std::string& stored) {
      return filefun::is_pure_filename(stored) ? (moved / "hall_textures" / stored).string() : stored;
    };
    EXPECT_EQ(b.get_startup_info().picture, read_back(c.stored_picture));
    ASSERT_EQ(b.music_man.musics.size(), 1u);
    EXPECT_EQ(b.music_man.musics[0]->get_sound_file(), read_back(c.stored_sound));
    EXPECT_EQ(read_file(b.get_startup_info().picture), read_file(c.picture));
    EXPECT_EQ(read_file(b.music_man.musics[0]->get_sound_file()), read_file(c.sound));
    fs::remove(beside / "intro_1.jpg");
    fs::remove(beside / "wind.wav");
  }
}

TEST_F(SceneFile, SavingOnlyTheSelection) {
  CBaseWorld a;
  build_scene(a);
  IModel* house = a.model_scene.models[0];
  ICamObj* cam2 = a.cam_scene.cams[1];
  a.selection.set_by_list({cam2, house});
  a.model_scene.add_modify_flag(4);
  CSaveOpt opt;
  opt.selected_only = 1;
  ASSERT_EQ(a.save_project(file("part.lfd").string(), &opt), 1);
  // An export is a copy: the scene still needs its own save.
  EXPECT_TRUE(a.is_project_need_save());

  CBaseWorld b;
  ASSERT_EQ(b.open_project(file("part.lfd").string()), 1);
  ASSERT_EQ(model_names(b), std::vector<std::string>{"house"});
  EXPECT_EQ(b.model_scene.models[0]->get_id(), house->get_id());
  EXPECT_EQ(b.model_scene.models[0]->get_main_mesh()->get_face_count(), 12);
  ASSERT_EQ(b.cam_scene.cams.size(), 1u);
  EXPECT_EQ(b.cam_scene.cams[0]->get_id(), cam2->get_id());
  // The music the house's event plays goes with it; nothing else does.
  ASSERT_EQ(b.music_man.musics.size(), 1u);
  EXPECT_EQ(b.music_man.musics[0]->get_id(), house->get_event1()->target);
  EXPECT_TRUE(b.groups.empty());
  EXPECT_TRUE(b.config_scene.funcs.empty());
  EXPECT_EQ(b.env_scene.fog_on, 0);
  const std::vector<Record> all = pakbytes::parse(read_file(file("part.lfd")));
  std::vector<std::string> sections;
  for (const Record& r : pakbytes::children_of(all, all[0].id)) sections.push_back(r.name);
  EXPECT_EQ(sections, (std::vector<std::string>{"lfd_info", "models", "cameras", "musics"}));
}

TEST_F(SceneFile, ViewsComeBackFromTheIniFile) {
  CBaseWorld a;
  build_scene(a);
  a.shown_views = {a.layout.get(0), a.layout.get(1), a.layout.get(2), a.layout.get(3)};
  a.set_active_view(a.layout.get(1));
  a.api_set_def_cam(CAMPOS_BACK);
  a.set_active_view(a.layout.get(3));
  a.layout.get(3)->get_camera().set_view_params(VEC(1, 2, 3), VEC(4, 5, 6), VEC(0, 1, 0));
  a.api_switch_cam(a.cam_scene.cams[1]);
  a.set_active_view(a.layout.get(2));
  const fs::path p = file("views.lfd");
  ASSERT_EQ(a.save_project(p.string(), nullptr), 1);

  CBaseWorld b;
  b.shown_views = {b.layout.get(0), b.layout.get(1), b.layout.get(2), b.layout.get(3)};
  ASSERT_EQ(b.open_project(p.string()), 1);
  for (int i = 0; i < CLayout::kViews; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(a.layout.get(i)->get_own_cam_obj()->cam.is_equal(b.layout.get(i)->get_own_cam_obj()->cam));
    EXPECT_EQ(a.layout.get(i)->get_own_cam_obj()->get_cam_position(),
              b.layout.get(i)->get_own_cam_obj()->get_cam_position());
  }
  EXPECT_EQ(b.layout.get(1)->get_own_cam_obj()->get_cam_position(), CAMPOS_BACK);
  EXPECT_EQ(b.layout.get(3)->get_def_cam_obj().get(), b.cam_scene.cams[1].get());
  EXPECT_EQ(b.get_active_view(), b.layout.get(2));

  // A damaged side file is left out: the views keep their defaults.
  std::ofstream(file("views.ini"), std::ios::trunc) << "[view0]\r\nposition=6\r\neye=nan,0,0\r\nnear=-1\r\n";
  CBaseWorld c;
  ASSERT_EQ(c.open_project(p.string()), 1);
  EXPECT_TRUE(std::isfinite(c.layout.get(0)->get_camera().get_eye_pos().x));
  EXPECT_GT(c.layout.get(0)->get_camera().get_near_plane(), 0.0f);
}

TEST_F(SceneFile, LayoutOfTheFileFollowsTheReadme) {
  CBaseWorld w;
  build_scene(w);
  const fs::path p = file("layout.lfd");
  ASSERT_EQ(w.save_project(p.string(), nullptr), 1);
  const std::vector<Record> all = pakbytes::parse(read_file(p));
  ASSERT_FALSE(all.empty());
  const Record& root = all[0];
  std::vector<std::string> sections;
  for (const Record& r : pakbytes::children_of(all, root.id)) {
    sections.push_back(r.name);
    EXPECT_EQ(r.type, NODE_DIR) << r.name;
  }
  EXPECT_EQ(sections,
            (std::vector<std::string>{"lfd_info", "models", "cameras", "skybox", "environment", "collision", "ui",
                                      "functions", "groups", "musics", "run_cfg", "startup_info", "unit",
                                      "tex_man"}));

  auto child = [&](const Record& dir, const std::string& name) {
    for (const Record& r : pakbytes::children_of(all, dir.id))
      if (r.name == name) return r;
    ADD_FAILURE() << "no " << name << " under " << dir.name;
    return Record();
  };
  auto str32 = [](const Record& r) { return std::string(r.data.c_str()); };
  const Record info = child(root, "lfd_info");
  EXPECT_EQ(str32(child(info, "LF_TYPE")), "LfdScene");
  EXPECT_EQ(child(info, "version").data, std::string("\x01\0\0\0", 4));

  // Three "model" item nodes; the first one's keys as documented.
  const std::vector<Record> models = pakbytes::children_of(all, child(root, "models").id);
  ASSERT_EQ(models.size(), 3u);
  for (const Record& m : models) EXPECT_EQ(m.name, "model");
  const Record& house = models[0];
  EXPECT_EQ(str32(child(house, "lf_type")), "IModel");
  EXPECT_EQ(str32(child(house, "name")), "house");
  const Record mat = child(house, "MESH_MATRIX");
  EXPECT_EQ(mat.type, NODE_MATRIX);
  const MAT m = w.model_scene.models[0]->get_wts();
  std::string expect(64, '\0');
  for (int i = 0; i < 16; ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, &m.m[i / 4][i % 4], 4);
    for (int b = 0; b < 4; ++b) expect[i * 4 + b] = static_cast<char>((bits >> (8 * b)) & 0xFF);
  }
  EXPECT_EQ(mat.data, expect);
  EXPECT_EQ(child(house, "col_substt_type").data, std::string("\x04\0\0\0", 4));
  const Record id = child(house, "id");
  ASSERT_EQ(id.data.size(), 16u);
  EXPECT_EQ(std::memcmp(id.data.data(), &w.model_scene.models[0]->id, 16), 0);
  // The long name: cut in "name", whole in "long_name".
  const Record& long_one = models[2];
  EXPECT_LE(str32(child(long_one, "name")).size(), 31u);
  EXPECT_EQ(child(long_one, "long_name").type, NODE_BUF);
}

// Files that must be refused: each built from a sound scene file.
struct Damage {
  const char* what;
  std::string (*make)(const std::string& good, const fs::path& dir);
};

std::string pak_with(const fs::path& dir, void (*fill)(CPakNode* root)) {
  const fs::path p = dir / "made.tpk";
  CPakFile pak;
  pak.create(p.string());
  fill(pak.get_root());
  pak.close_file();
  return read_file(p);
}

void scene_header(CPakNode* root, int version) {
  CPakNode* info = root->create_dir_node("lfd_info");
  info->create_data_node("LF_TYPE", NODE_STR32, "LfdScene");
  info->create_data_node("version", NODE_INT, &version);
}

const Damage kDamages[] = {
    {"not a pak file", [](const std::string&, const fs::path&) { return std::string("this is not a scene\n"); }},
    {"empty file", [](const std::string&, const fs::path&) { return std::string(); }},
    {"cut short", [](const std::string& good, const fs::path&) { return good.substr(0, good.size() * 2 / 3); }},
    {"a pak file of something else",
     [](const std::string&, const fs::path& d) {
       return pak_with(d, [](CPakNode* root) {
         CPakNode* x = root->create_dir_node("models");
         x->create_data_node("LF_TYPE", NODE_STR32, "LfMaterial");
       });
     }},
    {"a newer version",
     [](const std::string&, const fs::path& d) { return pak_with(d, [](CPakNode* root) { scene_header(root, 99); }); }},
    {"models section of the wrong type",
     [](const std::string&, const fs::path& d) {
       return pak_with(d, [](CPakNode* root) {
         scene_header(root, 1);
         int v = 3;
         root->create_data_node("models", NODE_INT, &v);
       });
     }},
    {"a model key of the wrong type",
     [](const std::string&, const fs::path& d) {
       return pak_with(d, [](CPakNode* root) {
         scene_header(root, 1);
         CPakNode* m = root->create_dir_node("models")->create_dir_node("model");
         m->create_data_node("lf_type", NODE_STR32, "IModel");
         int v = 1;
         m->create_data_node("MESH_MATRIX", NODE_INT, &v);
       });
     }},
    {"a model matrix that is not a number",
     [](const std::string&, const fs::path& d) {
       return pak_with(d, [](CPakNode* root) {
         scene_header(root, 1);
         CPakNode* m = root->create_dir_node("models")->create_dir_node("model");
         m->create_data_node("lf_type", NODE_STR32, "IModel");
         MAT bad = MAT::get_identity();
         bad._42 = std::numeric_limits<float>::quiet_NaN();
         m->create_data_node("MESH_MATRIX", NODE_MATRIX, &bad);
       });
     }},
    {"a camera of another class",
     [](const std::string&, const fs::path& d) {
       return pak_with(d, [](CPakNode* root) {
         scene_header(root, 1);
         CPakNode* c = root->create_dir_node("cameras")->create_dir_node("camobj");
         c->create_data_node("lf_type", NODE_STR32, "IModel");
       });
     }},
    {"a model whose mesh names a vertex it does not have",
     [](const std::string&, const fs::path& d) {
       return pak_with(d, [](CPakNode* root) {
         scene_header(root, 1);
         CPakNode* m = root->create_dir_node("models")->create_dir_node("model");
         m->create_data_node("lf_type", NODE_STR32, "IModel");
         CPakNode* mesh = m->create_dir_node("mesh");
         mesh->create_data_node("lf_type", NODE_STR32, "IMesh");
         CPakNode* x = mesh->create_dir_node("xmesh");
         int v = 3, f = 1, fvf = 0x002, b32 = 0;
         x->create_data_node("MESH_VER_COUNT", NODE_INT, &v);
         x->create_data_node("MESH_FACE_COUNT", NODE_INT, &f);
         x->create_data_node("MESH_FVF", NODE_INT, &fvf);
         x->create_data_node("MESH_32BIT_IB", NODE_INT, &b32);
         const std::vector<float> vb(9, 1.0f);
         x->create_buf_node("MESH_VB", vb.data(), 36, BUF_RAW);
         const std::uint16_t ib[3] = {0, 1, 3};
         x->create_buf_node("MESH_IB", ib, 6, BUF_FACE16);
       });
     }},
    {"a camera whose camera node lacks its eye",
     [](const std::string&, const fs::path& d) {
       return pak_with(d, [](CPakNode* root) {
         scene_header(root, 1);
         CPakNode* c = root->create_dir_node("cameras")->create_dir_node("camobj");
         c->create_data_node("lf_type", NODE_STR32, "ICamObj");
         CPakNode* k = c->create_dir_node("CCamera");
         k->create_data_node("LF_TYPE", NODE_STR32, "CCamera");
         float fov = 60.0f;
         k->create_data_node("FOV", NODE_FLOAT, &fov);
       });
     }},
    {"a unit node of another type",
     [](const std::string&, const fs::path& d) {
       return pak_with(d, [](CPakNode* root) {
         scene_header(root, 1);
         root->create_dir_node("unit")->create_data_node("LF_TYPE", NODE_STR32, "LfMaterial");
       });
     }},
    {"a unit number that is not an integer",
     [](const std::string&, const fs::path& d) {
       return pak_with(d, [](CPakNode* root) {
         scene_header(root, 1);
         CPakNode* u = root->create_dir_node("unit");
         u->create_data_node("LF_TYPE", NODE_STR32, "LfUnit");
         float f = 5.0f;
         u->create_data_node("unit_type", NODE_FLOAT, &f);
       });
     }},
    {"a texture strategy whose format is no texture's",
     [](const std::string&, const fs::path& d) {
       return pak_with(d, [](CPakNode* root) {
         scene_header(root, 1);
         CPakNode* t = root->create_dir_node("tex_man");
         t->create_data_node("LF_TYPE", NODE_STR32, "TexMan");
         CPakNode* s = t->create_dir_node("TexStrategy");
         s->create_data_node("LF_TYPE", NODE_STR32, "TexStrategy");
         const int depth = 75;  // D24S8
         s->create_data_node("tex_fmt0", NODE_INT, &depth);
       });
     }},
    {"a texture strategy key of the wrong type",
     [](const std::string&, const fs::path& d) {
       return pak_with(d, [](CPakNode* root) {
         scene_header(root, 1);
         CPakNode* t = root->create_dir_node("tex_man");
         t->create_data_node("LF_TYPE", NODE_STR32, "TexMan");
         CPakNode* s = t->create_dir_node("TexStrategy");
         s->create_data_node("LF_TYPE", NODE_STR32, "TexStrategy");
         const float f = 21.0f;
         s->create_data_node("tex_fmt1", NODE_FLOAT, &f);
       });
     }},
    {"a texture manager node of another type",
     [](const std::string&, const fs::path& d) {
       return pak_with(d, [](CPakNode* root) {
         scene_header(root, 1);
         root->create_dir_node("tex_man")->create_data_node("LF_TYPE", NODE_STR32, "LfUnit");
       });
     }},
    {"a group whose member list is cut",
     [](const std::string&, const fs::path& d) {
       return pak_with(d, [](CPakNode* root) {
         scene_header(root, 1);
         CPakNode* g = root->create_dir_node("groups")->create_dir_node("group");
         g->create_data_node("lf_type", NODE_STR32, "IGroupItem");
         g->create_buf_node("members", "0123456789", 10, BUF_RAW);
       });
     }},
};

TEST_F(SceneFile, DamagedOrForeignFilesAreRefusedAndChangeNothing) {
  CBaseWorld source;
  build_scene(source);
  const fs::path good = file("good.lfd");
  ASSERT_EQ(source.save_project(good.string(), nullptr), 1);
  const std::string good_bytes = read_file(good);

  CBaseWorld w;
  ASSERT_EQ(w.open_project(good.string()), 1);
  w.model_scene.models[0]->set_name("edited");
  w.model_scene.add_modify_flag(4);
  const std::vector<IModel*> before = {w.model_scene.models.begin(), w.model_scene.models.end()};

  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    boxes.clear();
    const fs::path bad = file("bad.lfd");
    write_file(bad, d.make(good_bytes, dir.path()));
    EXPECT_EQ(w.open_project(bad.string()), 0);
    EXPECT_EQ(w.import_objs(bad.string(), 1, 1), 0);
    const std::vector<IModel*> after = {w.model_scene.models.begin(), w.model_scene.models.end()};
    EXPECT_EQ(after, before);
    EXPECT_EQ(w.model_scene.models[0]->get_name(), "edited");
    EXPECT_EQ(w.cam_scene.cams.size(), 2u);
    EXPECT_EQ(w.get_project_filename(), good.string());
    EXPECT_TRUE(w.is_project_need_save());
    const CLogItem* last = last_log(w);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->get_level(), log_error);
    EXPECT_NE(last->get_text().find(bad.string()), std::string::npos) << last->get_text();
    // The pak layer tells the user about a file it cannot read at all (once
    // for the open, once for the import); the world's own checks add no box.
    const bool unreadable = &d < kDamages + 3;
    EXPECT_EQ(boxes.count(), unreadable ? 2u : 0u);
  }
  // A file that is not there is refused the same way.
  EXPECT_EQ(w.open_project(file("missing.lfd").string()), 0);
  EXPECT_EQ(w.model_scene.models.size(), 3u);
}

TEST_F(SceneFile, ImportMergesAndKeepsIdentifiersUnique) {
  CBaseWorld a;
  build_scene(a);
  const fs::path p = file("a.lfd");
  ASSERT_EQ(a.save_project(p.string(), nullptr), 1);

  CBaseWorld w;
  ASSERT_EQ(w.open_project(p.string()), 1);
  ASSERT_EQ(w.import_objs(p.string(), 1, 1), 1);
  EXPECT_EQ(model_names(w), (std::vector<std::string>{"house", "tree", "一个名字很长的中文模型名称用来测试长名字", "house",
                                                       "tree", "一个名字很长的中文模型名称用来测试长名字"}));
  EXPECT_EQ(w.cam_scene.cams.size(), 4u);
  std::set<CGuid> ids;
  CBaseWorld::vis_list all;
  w.get_all_vis_items(all);
  for (IVisItem* i : all) ids.insert(i->get_id());
  EXPECT_EQ(ids.size(), all.size());
  // The imported objects are selected; the originals keep their identifiers.
  EXPECT_EQ(w.selection.size(), 5);
  EXPECT_EQ(w.model_scene.models[0]->get_id(), a.model_scene.models[0]->get_id());
  // References inside the imported part follow the new identifiers.
  IModel* house2 = w.model_scene.models[3];
  IModel* tree2 = w.model_scene.models[4];
  EXPECT_EQ(house2->trigger_objs, std::vector<CGuid>{tree2->get_id()});
  EXPECT_EQ(house2->get_enter_event()->target, tree2->get_id());
  ASSERT_EQ(w.groups.size(), 2u);
  EXPECT_NE(w.groups[1]->get_id(), w.groups[0]->get_id());
  EXPECT_EQ(w.groups[1]->get_members(), (std::vector<CGuid>{tree2->get_id(), house2->get_id()}));
  // The same sound file is not listed twice, the function not added twice.
  EXPECT_EQ(w.music_man.musics.size(), 1u);
  EXPECT_EQ(house2->get_event1()->target, w.music_man.musics[0]->get_id());
  EXPECT_EQ(w.config_scene.funcs.size(), 1u);
  EXPECT_TRUE(w.is_project_need_save());

  // Without cameras and without selecting.
  CBaseWorld v;
  ASSERT_EQ(v.import_objs(p.string(), 0, 0), 1);
  EXPECT_EQ(v.model_scene.models.size(), 3u);
  EXPECT_TRUE(v.cam_scene.cams.empty());
  EXPECT_EQ(v.selection.size(), 0);
}

// A file that repeats an identifier (put together by hand): the first item
// keeps it, every later one gets a fresh one, and the log says so; a file
// without repeats keeps every identifier and logs no warning.
TEST_F(SceneFile, RepeatedIdentifiersGetFreshOnesAfterTheFirst) {
  for (bool repeat : {true, false}) {
    SCOPED_TRACE(repeat);
    CBaseWorld a;
    build_scene(a);
    if (repeat) {
      a.model_scene.models[2]->set_id(a.model_scene.models[0]->get_id());
      a.cam_scene.cams[1]->set_id(a.model_scene.models[1]->get_id());
    }
    const fs::path p = file("repeats.lfd");
    ASSERT_EQ(a.save_project(p.string(), nullptr), 1);

    CBaseWorld b;
    ASSERT_EQ(b.open_project(p.string()), 1);
    CBaseWorld::vis_list all;
    b.get_all_vis_items(all);
    std::set<CGuid> ids;
    for (IVisItem* i : all) {
      EXPECT_FALSE(i->get_id().is_zero());
      ids.insert(i->get_id());
    }
    EXPECT_EQ(ids.size(), all.size());
    for (std::size_t i = 0; i < 2; ++i)
      EXPECT_EQ(b.model_scene.models[i]->get_id(), a.model_scene.models[i]->get_id()) << i;
    EXPECT_EQ(b.cam_scene.cams[0]->get_id(), a.cam_scene.cams[0]->get_id());
    EXPECT_EQ(b.model_scene.models[2]->get_id() == a.model_scene.models[2]->get_id(), !repeat);
    EXPECT_EQ(b.cam_scene.cams[1]->get_id() == a.cam_scene.cams[1]->get_id(), !repeat);
    int warnings = 0;
    for (const CLogItem* l : b.core->log->get_logs())
      warnings += l->get_level() == log_warning && l->get_text().find("重复的物体标识") != std::string::npos;
    EXPECT_EQ(warnings, repeat ? 1 : 0);
  }
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(SceneFile, SavesOfCopiesLeaveTheUnsavedStateAlone) {
  CBaseWorld w;
  EXPECT_FALSE(w.is_project_need_save());
  build_scene(w);
  const fs::path project = file("b.lfd");
  ASSERT_EQ(w.save_project(project.string(), nullptr), 1);
  ASSERT_EQ(w.open_project(project.string()), 1);
  EXPECT_FALSE(w.is_project_need_save());

  w.model_scene.add_modify_flag(4);
  EXPECT_TRUE(w.is_project_need_save());
  // A backup through its temporary name, never named the project: unchanged.
  ASSERT_EQ(w.save_project(file("backup-temp-77.lfd").string(), nullptr), 1);
  EXPECT_TRUE(w.is_project_need_save());
  // A copy straight to another name: unchanged too.
  ASSERT_EQ(w.save_project(file("copy.lfd").string(), nullptr), 1);
  EXPECT_TRUE(w.is_project_need_save());
  EXPECT_EQ(w.get_project_filename(), project.string());

  // The editor's save: a temporary file of the project's name.
  ASSERT_EQ(w.save_project(file("b-temp-123456.lfd").string(), nullptr), 1);
  EXPECT_FALSE(w.is_project_need_save());
  EXPECT_TRUE(fs::exists(file("b-temp-123456.ini")));
  EXPECT_TRUE(fs::exists(file("b-temp-123456.script")));

  // Save as: written under the new name's temporary file, then named.
  w.env_scene.add_modify_flag(1);
  ASSERT_EQ(w.save_project(file("new-temp--5.lfd").string(), nullptr), 1);
  EXPECT_TRUE(w.is_project_need_save());
  w.set_project_filename(file("new.lfd").string());
  EXPECT_FALSE(w.is_project_need_save());
  // Naming the project after another file does not count as saved.
  w.env_scene.add_modify_flag(1);
  ASSERT_EQ(w.save_project(file("other-temp-1.lfd").string(), nullptr), 1);
  w.set_project_filename(file("third.lfd").string());
  EXPECT_TRUE(w.is_project_need_save());
}

TEST_F(SceneFile, UnitIsKeptWithTheSceneAndOlderFilesAreInCentimetres) {
  CBaseWorld w;
  build_scene(w);
  w.unit.set_type(UNIT_M);
  const fs::path metres = file("metres.lfd");
  ASSERT_EQ(w.save_project(metres.string(), nullptr), 1);

  CBaseWorld b;
  ASSERT_EQ(b.open_project(metres.string()), 1);
  EXPECT_EQ(b.unit.get_type(), UNIT_M);
  EXPECT_FALSE(b.is_project_need_save());

  // A scene file without the node, as every file before the unit was kept.
  const fs::path older = file("older.lfd");
  write_file(older, pak_with(dir.path(), [](CPakNode* root) {
               scene_header(root, 1);
               root->create_dir_node("models");
             }));
  ASSERT_EQ(b.open_project(older.string()), 1);
  EXPECT_EQ(b.unit.get_type(), UNIT_CM);

  // Importing leaves the open scene's unit alone; a new scene is in cm.
  b.unit.set_type(UNIT_INCH);
  ASSERT_EQ(b.import_objs(metres.string(), 1, 0), 1);
  EXPECT_EQ(b.unit.get_type(), UNIT_INCH);
  ASSERT_EQ(b.new_project(), 1);
  EXPECT_EQ(b.unit.get_type(), UNIT_CM);

  EXPECT_EQ(boxes.count(), 0u);
}

// The texture manager's load strategy goes with the scene as the README
// lays it out; opening the scene installs it, so its pictures are built in
// the formats it gives. A file without it, and a new scene, have the
// default; importing keeps the open scene's.
TEST_F(SceneFile, TheTextureStrategyIsKeptWithTheScene) {
  CTexStrategy chosen;
  chosen.set_format(TEX_TYPE_COLOR, gfx::FMT_R5G6B5);
  chosen.set_format(TEX_TYPE_COLOR_ALPHA, gfx::FMT_A4R4G4B4);
  chosen.set_use_max_clamp(1);
  chosen.set_max_clamp_value(256);
  const fs::path p = file("formats.lfd");
  {
    CBaseWorld w;
    build_scene(w);
    w.core->tex_man->apply_new_strategy(nullptr, &chosen, nullptr);
    ASSERT_EQ(w.save_project(p.string(), nullptr), 1);
  }
  const std::vector<Record> all = pakbytes::parse(read_file(p));
  ASSERT_FALSE(all.empty());
  auto child = [&](std::int32_t dir, const std::string& name) {
    for (const Record& r : pakbytes::children_of(all, dir))
      if (r.name == name) return r;
    ADD_FAILURE() << "no " << name;
    return Record();
  };
  auto le32 = [](std::uint32_t v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
  };
  const Record man = child(all[0].id, "tex_man");
  EXPECT_EQ(man.type, NODE_DIR);
  EXPECT_EQ(std::string(child(man.id, "LF_TYPE").data.c_str()), "TexMan");
  const Record strategy = child(man.id, "TexStrategy");
  EXPECT_EQ(std::string(child(strategy.id, "LF_TYPE").data.c_str()), "TexStrategy");
  EXPECT_EQ(child(strategy.id, "tex_fmt0").data, le32(23));  // R5G6B5
  EXPECT_EQ(child(strategy.id, "tex_fmt1").data, le32(26));  // A4R4G4B4
  EXPECT_EQ(child(strategy.id, "tex_fmt2").data, le32(60));  // V8U8, the default
  EXPECT_EQ(child(strategy.id, "use_max_clamp").data, le32(1));
  EXPECT_EQ(child(strategy.id, "max_clamp_value").data, le32(256));
  EXPECT_EQ(std::string(child(strategy.id, "tex_fmt_name0").data.c_str()), "R5G6B5");

  // Opened, the scene's textures are built in its formats.
  CBaseWorld b;
  ASSERT_EQ(b.open_project(p.string()), 1);
  EXPECT_TRUE(b.core->tex_man->get_strategy().is_same(&chosen));
  EXPECT_FALSE(b.is_project_need_save());

  // A file without the node, as every file before the strategy was kept.
  const fs::path older = file("older.lfd");
  write_file(older, pak_with(dir.path(), [](CPakNode* root) {
               scene_header(root, 1);
               root->create_dir_node("models");
             }));
  ASSERT_EQ(b.open_project(older.string()), 1);
  const CTexStrategy defaults;
  EXPECT_TRUE(b.core->tex_man->get_strategy().is_same(&defaults));

  // Importing leaves the open scene's strategy alone; a new scene has the default.
  ASSERT_EQ(b.open_project(p.string()), 1);
  ASSERT_EQ(b.import_objs(older.string(), 1, 0), 1);
  EXPECT_TRUE(b.core->tex_man->get_strategy().is_same(&chosen));
  ASSERT_EQ(b.new_project(), 1);
  EXPECT_TRUE(b.core->tex_man->get_strategy().is_same(&defaults));
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(SceneFile, UiWorkAeraIsKeptWithTheScene) {
  CBaseWorld w;
  build_scene(w);
  w.ui_aera_cfg.set_auto_stretch_workaera(0);
  w.ui_aera_cfg.get_aspect_of_workaera_ref() = ISize(16, 9);
  w.ui_aera_cfg.set_color_outof_workaera(0xFF102030u);
  const fs::path p = file("ui.lfd");
  ASSERT_EQ(w.save_project(p.string(), nullptr), 1);

  CBaseWorld b;
  ASSERT_EQ(b.open_project(p.string()), 1);
  EXPECT_EQ(b.ui_aera_cfg.is_auto_stretch_workaera(), 0);
  EXPECT_EQ(b.ui_aera_cfg.get_aspect_of_workaera_ref(), ISize(16, 9));
  EXPECT_EQ(b.ui_aera_cfg.get_color_outof_workaera(), 0xFF102030u);
  // A new scene starts from the default work area again.
  ASSERT_EQ(b.new_project(), 1);
  EXPECT_EQ(b.ui_aera_cfg.is_auto_stretch_workaera(), 1);
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(SceneFile, FailedSaveLeavesNoFileAndLogsTheReason) {
  CBaseWorld w;
  build_scene(w);
  const fs::path target = dir.path() / "no-such-folder" / "x.lfd";
  EXPECT_EQ(w.save_project(target.string(), nullptr), 0);
  EXPECT_FALSE(fs::exists(target));
  const CLogItem* last = last_log(w);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->get_level(), log_error);
  EXPECT_TRUE(w.is_project_need_save());
}

// A disk that fills while the scene is written (here the file size limit,
// met inside the first model's mesh or further on) fails the save like any
// other: no file, the reason logged, whatever was still to be written.
TEST_F(SceneFile, ASaveTheDiskCutsShortFailsWhereverItStops) {
  CBaseWorld w;
  build_scene(w, dir.path() / "elsewhere");
  auto big = IModel::create_empty(&w, "big");
  big->set_main_mesh(textured(w, meshgen::make_sphere(5.0f, 160, 160), 0.5f, ""));
  w.model_scene.models.insert(w.model_scene.models.begin(), big);
  const fs::path target = file("cut.lfd");
  ASSERT_EQ(w.save_project(target.string(), nullptr), 1);
  const auto whole = fs::file_size(target);
  fs::remove(target);

  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  for (const std::uintmax_t limit : {std::uintmax_t(100 * 1024), std::uintmax_t(600 * 1024), whole - 1}) {
    SCOPED_TRACE(limit);
    rlimit small = old_limit;
    small.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const int saved = w.save_project(target.string(), nullptr);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    EXPECT_EQ(saved, 0);
    EXPECT_FALSE(fs::exists(target));
    const CLogItem* last = last_log(w);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->get_level(), log_error);
    EXPECT_NE(last->get_text().find("File too large"), std::string::npos) << last->get_text();
  }
  std::signal(SIGXFSZ, old_handler);
  boxes.clear();  // the pak layer's own word on the file it could not write
}

TEST_F(SceneFile, ScriptSideFileHoldsTheFunctions) {
  CBaseWorld w;
  build_scene(w);
  ASSERT_EQ(w.save_project(file("s.lfd").string(), nullptr), 1);
  const std::string script = read_file(file("s.script"));
  EXPECT_NE(script.find("function house_OnTrigLeave"), std::string::npos);
  // Text in the file code page: "离开" in GB18030.
  EXPECT_NE(script.find("\xC0\xEB\xBF\xAA"), std::string::npos);
}

// ---------------------------------------------------------------- undo

TEST(WorldUndo, DeletionIsUndoneAndRedoneInPlace) {
  CBaseWorld w;
  for (const char* n : {"a", "b", "c", "d"}) w.model_scene.models.push_back(IModel::create_empty(&w, n));
  IModel* b = w.model_scene.models[1];
  IModel* d = w.model_scene.models[3];
  w.selection.set_by_list({d, b});
  ASSERT_FALSE(w.is_project_need_save());

  ASSERT_EQ(w.api_del_sels(1), 1);
  EXPECT_EQ(model_names(w), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(w.selection.size(), 0);
  EXPECT_TRUE(w.is_project_need_save());
  ASSERT_EQ(w.undo_man.can_undo(), 1);
  EXPECT_EQ(w.undo_man.get_undo_list().back()->get_name(), "删除");

  w.api_sys_undo_redo(1);
  EXPECT_EQ(model_names(w), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(w.model_scene.models[1].get(), b);
  // Back where it was saved (a new scene): nothing to save.
  EXPECT_FALSE(w.is_project_need_save());

  w.api_sys_undo_redo(0);
  EXPECT_EQ(model_names(w), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(w.is_project_need_save());

  // A new operation after an undo: the old saved point is gone for good.
  w.api_sys_undo_redo(1);
  w.selection.set_item(w.model_scene.models[0], 1);
  ASSERT_EQ(w.api_del_sels(1), 1);
  w.selection.set_item(w.model_scene.models[0], 1);
  ASSERT_EQ(w.api_del_sels(1), 1);
  w.api_sys_undo_redo(1);
  EXPECT_TRUE(w.is_project_need_save());
  w.api_sys_undo_redo(1);
  EXPECT_FALSE(w.is_project_need_save());
  EXPECT_EQ(model_names(w), (std::vector<std::string>{"a", "b", "c", "d"}));
}

}  // namespace
