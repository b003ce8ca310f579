/*
 * Brings texture files into a folder under names that are free there, by copying an existing file
 * or by letting a callback write a new one. Both place and make_new first consult m_done, so the
 * same request for the same folder gets its earlier name back, and then try numbered names; place
 * also accepts an entry that already holds the same picture. Neither creates the folder, so
 * prepare_folder has to come first when it may be missing. What was made on disk is listed in
 * m_created and m_made_folders, from which remove_created undoes it.
 */
#include "render/texture/texplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/file/filefun.h"
#include "platform/folders/besidename.h"
#include "platform/userfile/userfile.h"
#include "render/texture/texanim.h"
#include "render/texture/texman.h"

namespace {

namespace fs = std::filesystem;

// Names tried before a folder counts as full of clashes.
constexpr int kNameTries = 100000;

// The key a file is known by: its absolute, normalised name, letter case
// folded the way texture files are shared.
std::string file_key(const std::string& path) {
  // With /p as the current folder, "Tex/../Wood.PNG" and "wood.png" both end as "/p/wood.png". If
  // no absolute path can be formed, the path as passed is used.
  std::error_code ec;
  const fs::path abs = fs::absolute(fs::path(filefun::normalize_path(path)), ec);
  return tex_name_key((ec ? fs::path(path) : abs).lexically_normal().generic_string());
}

// Compares blocks of 65536 bytes once the sizes agree. A file that cannot be opened or read counts
// as different, so place goes on to another name instead of sharing it.
bool same_bytes(const std::string& a, const std::string& b) {
  platform::userfile::File fa(a), fb(b);
  if (!fa.is_open() || !fb.is_open() || fa.size() != fb.size()) return false;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  for (std::uint64_t at = 0;;) {
    const long long na = fa.read_at(at, ba.data(), ba.size());
    const long long nb = fb.read_at(at, bb.data(), bb.size());
    if (na < 0 || na != nb) return false;
    if (na == 0) return true;
    if (!std::equal(ba.begin(), ba.begin() + na, bb.begin())) return false;
    at += static_cast<std::uint64_t>(na);
  }
}

// Looks at a symbolic link itself, so a dangling link still occupies its name; following it would
// make the name seem free.
bool lexists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// The entry a name in the folder would meet: the name itself, or an entry
// spelled with other letter cases (a stored name finds either). "" when
// the name is free.
std::string entry_of(const std::string& target) {
  if (lexists(target)) return target;
  return filefun::find_real_path(target);
}

// "stem.ext", "stem_1.ext", "stem_2.ext" ... (a stem with no room left for
// the number shortened to fit).
std::string candidate(const std::string& name, int n) {
  if (n == 0) return name;
  const std::string stem = filefun::get_pure_filename(name, 0);
  const std::string ext = filefun::get_file_ext(name, 1);
  return platform::folders::name_beside(stem, "_" + std::to_string(n) + ext);
}

bool is_animated(const std::string& path) { return filefun::get_file_ext(path, 1) == ".atx"; }

}  // namespace

void CTexPlacer::reserve_name(const std::string& name) {
  if (!name.empty()) m_reserved.insert(tex_name_key(name));
}

bool CTexPlacer::reserved(const std::string& name) const { return m_reserved.count(tex_name_key(name)) != 0; }

CTexPlacer::Outcome CTexPlacer::fail(int error, const std::string& file, const std::string& folder) {
  Outcome out;
  // An error of 0 becomes EIO, so a failure never carries the code for success.
  out.error = error ? error : EIO;
  m_failures.push_back({file, folder, out.error});
  return out;
}

int CTexPlacer::folder_error(const std::string& folder_in) const {
  const std::string folder = filefun::as_folder(folder_in);
  if (folder.empty()) return ENOENT;
  std::error_code ec;
  // The closing separator is cut off because "a/b/" does not resolve when b is a plain file, and
  // ENOTDIR could then not be told from ENOENT.
  const fs::file_status st = fs::status(folder.substr(0, folder.size() - 1), ec);
  if (fs::is_directory(st)) return 0;
  if (fs::exists(st)) return ENOTDIR;
  // For an absent folder, the reason prepare_folder noted, such as EACCES, says more than ENOENT.
  const auto known = m_folder_errors.find(file_key(folder));
  return known != m_folder_errors.end() ? known->second : ENOENT;
}

CTexPlacer::Outcome CTexPlacer::place(const std::string& src_in, const std::string& folder_in) {
  const std::string src = filefun::normalize_path(src_in);
  const std::string folder = filefun::as_folder(folder_in);
  Outcome out;
  if (!filefun::file_exist(src)) {
    // Returned without fail, so a missing source is not entered in m_failures.
    out.error = ENOENT;
    return out;
  }
  const std::string key = file_key(src);
  const auto done = m_done.find(key);
  // There is one record per source: placing it in a second folder replaces the record of the
  // first.
  if (done != m_done.end() && done->second.folder == file_key(folder)) {
    out.name = filefun::get_pure_filename(done->second.file, 1);
    return out;
  }
  if (folder.empty() || !filefun::path_exist(folder)) return fail(folder_error(folder), src, folder);
  if (is_animated(src)) return place_animated(src, folder, key);

  const std::string name = filefun::get_pure_filename(src, 1);
  for (int n = 0; n < kNameTries; ++n) {
    const std::string cand = candidate(name, n);
    // A reserved name is passed over before the disk is looked at, even if the file there would
    // match.
    if (reserved(cand)) continue;
    const std::string target = folder + cand;
    const std::string there = entry_of(target);
    if (!there.empty()) {
      // The file itself, or the same picture under that name: shared.
      if (filefun::is_same_file(src, there) || same_bytes(src, there)) {
        // Keeps the entry's own spelling, which may differ from cand in letter case. It stays out
        // of m_created, since remove_created must not delete a file that was already there.
        m_done[key] = {file_key(folder), there};
        out.name = filefun::get_pure_filename(there, 1);
        return out;
      }
      continue;  // another file: never written over
    }
    std::error_code ec;
    if (filefun::copy_file_as_new(src, target, ec)) {
      m_created.push_back(target);
      m_done[key] = {file_key(folder), target};
      out.name = cand;
      return out;
    }
    if (ec == std::errc::file_exists) continue;  // taken meanwhile
    return fail(ec.value(), src, folder);
  }
  return fail(EEXIST, src, folder);
}

CTexPlacer::Outcome CTexPlacer::place_animated(const std::string& src, const std::string& folder,
                                               const std::string& key) {
  // The frames are named inside the file: everything keeps its own name.
  std::vector<std::string> files{src};
  for (const std::string& f : get_tex_animation()->companion_files(src)) files.push_back(filefun::normalize_path(f));
  std::vector<std::pair<std::string, std::string>> copies;
  // Every target is checked before the first copy, so a clash on the last frame leaves the folder
  // as it was. Files already there with the same content are simply not copied.
  for (const std::string& f : files) {
    const std::string name = filefun::get_pure_filename(f, 1);
    const std::string target = folder + name;
    if (reserved(name)) return fail(EEXIST, f, folder);
    const std::string there = entry_of(target);
    if (there.empty()) {
      copies.emplace_back(f, target);
    } else if (!filefun::is_same_file(f, there) && !same_bytes(f, there)) {
      return fail(EEXIST, f, folder);
    }
  }
  for (const auto& [from, to] : copies) {
    std::error_code ec;
    // Copies made before a failure stay on disk, listed in m_created for remove_created.
    if (!filefun::copy_file_as_new(from, to, ec)) return fail(ec.value(), from, folder);
    m_created.push_back(to);
  }
  const std::string placed = filefun::find_real_path(folder + filefun::get_pure_filename(src, 1));
  m_done[key] = {file_key(folder), placed.empty() ? folder + filefun::get_pure_filename(src, 1) : placed};
  Outcome out;
  out.name = filefun::get_pure_filename(m_done[key].file, 1);
  return out;
}

CTexPlacer::Outcome CTexPlacer::make_new(const std::string& key_in, const std::string& wanted,
                                         const std::string& folder_in,
                                         const std::function<bool(const std::string&)>& write) {
  const std::string folder = filefun::as_folder(folder_in);
  // The prefix keeps made files apart from placed ones with the same source name; placed_file
  // looks up the bare key and does not find them.
  const std::string key = "made:" + file_key(key_in);
  Outcome out;
  const auto done = m_done.find(key);
  if (done != m_done.end() && done->second.folder == file_key(folder)) {
    out.name = filefun::get_pure_filename(done->second.file, 1);
    return out;
  }
  if (folder.empty() || !filefun::path_exist(folder)) return fail(folder_error(folder), key_in, folder);

  // The temporary file lies in the target folder itself, so its final name is given by a rename
  // within one folder and a half-written picture never appears under the wanted name.
  std::string templ = folder + ".~lfmake-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  const int fd = ::mkstemp(buf.data());
  if (fd < 0) return fail(errno, key_in, folder);
  ::close(fd);
  const std::string temp(buf.data());
  auto drop_temp = [&temp]() {
    std::error_code ec;
    fs::remove(temp, ec);
  };
  if (!write || !write(temp)) {
    // Nothing made: the caller may keep the file another way.
    drop_temp();
    out.error = EIO;
    return out;
  }
  for (int n = 0; n < kNameTries; ++n) {
    const std::string cand = candidate(wanted, n);
    if (reserved(cand) || !entry_of(folder + cand).empty()) continue;
    std::error_code ec;
    if (filefun::rename_file_as_new(temp, folder + cand, ec)) {
      m_created.push_back(folder + cand);
      m_done[key] = {file_key(folder), folder + cand};
      out.name = cand;
      return out;
    }
    if (ec == std::errc::file_exists) continue;
    drop_temp();
    return fail(ec.value(), key_in, folder);
  }
  drop_temp();
  return fail(EEXIST, key_in, folder);
}

bool CTexPlacer::prepare_folder(const std::string& folder_in) {
  const std::string folder = filefun::as_folder(folder_in);
  if (folder.empty()) return false;
  if (filefun::path_exist(folder)) return true;
  // The levels that are missing, outermost first.
  std::vector<std::string> missing;
  // The closing separator makes the first parent_path the folder itself. For "/x/y/z/" with only
  // /x present, the walk meets /x/y/z, then /x/y, and inserting at the front leaves /x/y first.
  for (fs::path p = fs::path(folder).parent_path(); !p.empty(); p = p.parent_path()) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(p, ec))) break;
    missing.insert(missing.begin(), p.string());
    if (p == p.parent_path()) break;
  }
  // Level by level, so that the level that cannot be made says why.
  int error = 0;
  for (const std::string& m : missing) {
    if (::mkdir(m.c_str(), 0777) == 0) {
      m_made_folders.push_back(m);
      continue;
    }
    if (errno == EEXIST && filefun::path_exist(m)) continue;  // made meanwhile
    // EEXIST with no folder there means something else holds the name, hence ENOTDIR.
    error = errno == EEXIST ? ENOTDIR : errno;
    break;
  }
  if (filefun::path_exist(folder)) return true;
  m_folder_errors[file_key(folder)] = error ? error : ENOENT;
  return false;
}

// Empty for a source not placed; otherwise the file from its latest placing, which may be a shared
// one.
std::string CTexPlacer::placed_file(const std::string& src) const {
  const auto it = m_done.find(file_key(src));
  return it == m_done.end() ? std::string() : it->second.file;
}

void CTexPlacer::remove_created() {
  for (auto it = m_created.rbegin(); it != m_created.rend(); ++it) {
    std::error_code ec;
    fs::remove(*it, ec);
  }
  m_created.clear();
  // Without this, place would hand back names of files just deleted.
  m_done.clear();
  // Backwards, so /x/y/z goes before /x/y, and after the files, since a folder must be empty to be
  // removed.
  for (auto it = m_made_folders.rbegin(); it != m_made_folders.rend(); ++it) {
    std::error_code ec;
    fs::remove(*it, ec);  // only while empty
  }
  m_made_folders.clear();
}
