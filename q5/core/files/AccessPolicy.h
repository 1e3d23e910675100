// What a PostScript program may reach outside the interpreter.
//
// Input programs come from customers, so by default they may read only the
// input files' folders, the program's own folder (start-up PostScript and
// resources), the font folders and the private temporary folder; write,
// create and write only in the output folder and the temporary folder;
// delete, rename and write to only files of the temporary folder and files
// the run itself created in the output folder (a customer's program must not
// remove or empty what is already there); read only a short list of environment variables;
// and never write the settings file, whatever folder it is in. Every operator that touches
// the file system by name asks here first and gets invalidfileaccess
// before anything is touched.
//
// The switch "/trusted" lifts the file and environment limits for a run
// whose program the operator vouches for.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace q5 {

enum class FILE_USE {
  read,  // open for reading, status, enumerate a folder
  // Open for writing or appending, create, the new name of a rename. A file
  // that is already there is written only where it could be removed:
  // emptying it destroys it as surely as deleting it.
  write,
  remove,  // delete, the old name of a rename
  // The run's own output files and their temporaries, named by the writers:
  // created, or replaced when already there, in the write folders.
  output,
};

struct ACCESS_POLICY {
  bool enforced = true;
  std::vector<std::filesystem::path> read_folders;   // besides the write folders
  std::vector<std::filesystem::path> write_folders;  // readable too
  // Any file in them may be removed; in the other write folders only the
  // files the run created.
  std::vector<std::filesystem::path> remove_folders;
  std::vector<std::filesystem::path> protected_files;  // never written or removed
};

// The policy in force. Unless one was set, it is derived from the run each
// time: the folders of the input files named so far, the program folder,
// the font folders and the temporary folder for reading; the folder of the
// output base name and the temporary folder for writing; the temporary
// folder for removing; the settings file protected.
ACCESS_POLICY current_access_policy();
// Replaces the derived policy (a host or a test); reset goes back to it.
void set_access_policy(ACCESS_POLICY policy);
void reset_access_policy();
// Lifts or restores the limits (the "/trusted" switch).
void set_access_enforced(bool enforced);

// Whether the path (relative paths count from the working folder) may be
// used so. The path is resolved the way the operation would resolve it:
// symbolic links in the folders are followed; the last component is
// followed for reading and writing but not for removal (which removes the
// link itself).
bool file_access_allowed(std::string_view path, FILE_USE use);
// invalidfileaccess unless file_access_allowed.
void check_file_access(std::string_view path, FILE_USE use);

// The files the run brought into being (opened for writing where nothing
// was, or the new name of a rename), which it may remove again: recorded
// and forgotten by the file operators.
void note_file_created(std::string_view path);
void note_file_removed(std::string_view path);

// The folders of the FontResourcePath setting, in order, relative ones
// within the program's folder. Programs may read them.
std::vector<std::filesystem::path> font_resource_folders();
// The same for the CMapResourcePath and CIDFontResourcePath settings.
std::vector<std::filesystem::path> cmap_resource_folders();
std::vector<std::filesystem::path> cidfont_resource_folders();

// Whether a PostScript program may read the environment variable.
bool environment_variable_allowed(std::string_view name);

// Registers the "/trusted" switch and the reset hook (limits back on).
void register_access_policy();

}  // namespace q5
