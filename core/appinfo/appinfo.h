// The folders of an installation and of the system's working files, and a
// little information about the machine.
//
// The installation folder is lfcore's own folder (build/bin/ in a build), so
// every program that links lfcore finds the same data tree. Every folder
// ends with '/'; none is created unless said so.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class appinfo {
 public:
  static std::string get_install_path();  // lfcore's folder
  // Test seam: another installation folder ("" puts lfcore's folder back).
  // Returns the previous setting.
  static std::string set_install_path(const std::string& folder);

  // Where the editor writes its libraries and settings: the installation
  // folder while it may be written; else (an installed copy its user cannot
  // write, or a folder without any write permission) the user's data folder
  // $XDG_DATA_HOME/lumenfield/ (~/.local/share/lumenfield/). In that case
  // each writable file or folder below is copied there from the installation
  // on first use, whole or not at all, and the installation's copies are
  // only read. While a copy cannot be made, its getter gives the
  // installation's own (see set_copy_failure_hook); a writer asks
  // get_place_to_write instead.
  static std::string get_writable_data_path();

  // Who hears of a copy into the user's data folder that could not be made:
  // the file or folder it was to make (without a trailing '/') and the
  // system's reason. Nothing of the copy is left; the getter gives the
  // installation's own instead, and the next call tries again. Called on
  // the thread that asked, once per failed try. Without a hook the failure
  // goes to the standard error. Returns the previous hook.
  using copy_failure_hook = std::function<void(const std::string& target, const std::string& why)>;
  static copy_failure_hook set_copy_failure_hook(copy_failure_hook hook);

  // Where a writer changes a file or folder of the installation's writable
  // part (one a getter below gave, or one inside it, named below the
  // installation or below the user's data folder). While the installation
  // is only read, that place is in the user's data folder, and the
  // first-use copy holding it is made first when it is missing: each call
  // tries again. The installation's own is never a writer's: when the copy
  // cannot be made, `err` holds the system's reason and `copy` the copy's
  // place (without a trailing '/'), and nothing is to be written; `place`
  // then only names what the writer could not write. Any other path is its
  // own place. A failure here is the writer's to tell: the hook hears
  // nothing of it.
  struct WritePlace {
    std::string place;  // ends with '/' when the path did
    std::string copy;
    int err = 0;
  };
  static WritePlace get_place_to_write(const std::string& path);
  // The same place for a reader: the copy's when it is there or can be made
  // now; else the installation's own, the failure reported as the getters
  // report theirs.
  static std::string get_place_to_read(const std::string& path);

  static std::string get_edit_time_path();         // "SysDataE/"
  static std::string get_preset_ini();             // "SysDataE/preset.ini" (a file; writable)
  static std::string get_edit_time_model_path();   // "SysDataE/models/"
  static std::string get_edit_time_matlib_path();  // "SysDataE/matlib/" (writable)
  static std::string get_edit_time_skybox_path();  // "SysDataE/skybox/" (writable)
  static std::string get_edit_time_ui_path();      // "SysDataE/uidesign/" (writable)
  static std::string get_edit_time_sun_path();     // "SysDataE/sun/" (writable)
  static std::string get_icon_path();              // "SysDataE/Icons/"
  static std::string get_runtime_data_path();      // "SysDataR/"
  static std::string get_help_path();              // "help/"
  // "Userdata/" (writable), created when missing; "" when it can be neither
  // found nor made.
  static std::string get_user_data_path();
  // get_user_data_path() + "matlib/", created when missing; "" on failure.
  // With `why` a writer asks: the place is never the installation's own
  // (get_place_to_write), and a failure sets `why` to the folder that could
  // not be made (the user data folder's copy, or the library folder) and
  // the system's reason.
  static std::string get_user_matlib_path(std::string* why = nullptr);
  // The sweeper program of the installation.
  static std::string get_sweeper_program();

  // This process's own folder in the system's temporary working folder
  // "~pmetdfl/" inside the private per-user folder
  // (platform::folders::private_work_folder): "<pid>-XXXXXX/", made when
  // missing and held for as long as the process runs
  // (platform/folders/processfolder.h). "" when it cannot be made.
  static std::string get_lfd_temp_path();
  // Removes this process's folder of get_lfd_temp_path with everything in
  // it (at the end of the editor).
  static void remove_lfd_temp_path();
  // Removes what runs that no longer run left in the temporary folder: their
  // folders of get_lfd_temp_path (a build's staging of a killed editor) and
  // the fresh private folders made in place of a name that could not be
  // trusted. Folders that a running copy holds stay.
  static void remove_abandoned_lfd_temp_paths();
  // The folder beside a scene (or preset) file that holds its textures: the
  // file's long name without its extension, followed by "_textures/"; a
  // name too long for that is shortened, the same way each time it is
  // asked (platform::folders::name_beside).
  static std::string get_lfd_texture_path(const std::string& scene);

  // Removes the working copy of a project unpacked in the working folder:
  // the sub-folder directly below the working folder that holds it is handed
  // to the sweeper. 0 when the project does not lie in a strict sub-folder
  // of the working folder (decided on resolved real paths); else 1 whatever
  // the sweeper's start answered.
  static int delete_project_if_in_lfd_temp_path(const std::string& sweeper_program, const std::string& project);
};

// The processor's name ("未知Cpu" when unknown). The text lives in one buffer,
// overwritten by each call.
const char* GetCpuType();
// The processor clock as "%d.%d MHz", measured over a 100 ms wait. One
// buffer, overwritten by each call.
const char* GetCpuMainFrequency();
// The GL renderer's description ("" when no GL context can be had: without
// a QGuiApplication, off the UI thread, or without a display).
std::string GetVideoCardType();

// The video memory recorded by GpuProbe in the Windows folder's
// "gpuprobe.ini" ([video_card] total_mem, a 64-bit number); 32000000 when
// the file or the key is missing.
std::int64_t get_total_video_mem_in_bytes();
inline std::int64_t get_vram_size() { return get_total_video_mem_in_bytes(); }

// Starts GpuProbe ("gpuprobe.dll" of the installation folder) without
// waiting. Nothing happens when it is not there; nothing is reported.
void invoke_gpuprobe_info_app();
