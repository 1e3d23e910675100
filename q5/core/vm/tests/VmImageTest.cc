// The VM image: written, loaded back and written again; what does not
// survive an image; damaged images and images of another build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/TempFolder.h"
#include "q5/core/files/StringStreams.h"
#include "q5/core/host/Driver.h"
#include "q5/core/host/Exit.h"
#include "q5/core/vm/tests/VmTestSupport.h"

namespace q5::testing {
namespace {

namespace fs = std::filesystem;

void define_image_user(const char* key, const OBJ& value) {
  dict_put(roots.userdict, name_obj(name_lookup_or_add(key)), value, NEED_WRITE);
}

// An interpreter with a little of everything an image carries.
void populated_interpreter() {
  vm_interpreter();
  eval("/text (some text) def /nums [ 1 2.5 (x) [ /deep ] ] def /proc { text nums } def "
       "true setglobal globaldict begin /shared [ (global) ] def end false setglobal");
  OBJ d;
  dict_create(&d, 4, current_alloc_vm_byte());
  dict_put(d, name_obj("inner"), int_obj(42), NEED_WRITE);
  dict_set_access(dict_header(d), ACCESS_READONLY);
  define_image_user("ro1", d);
  define_image_user("ro2", d);
  OBJ text = make_string_from_bytes("abc", 3);
  define_image_user("file", make_obj(PSFILE, vm_ref(new_stream<STRINGSOURCE>(false, text)), 0, current_alloc_vm_byte()));
  // Garbage and a stack entry: neither belongs in the image.
  make_string(3000);
  ps_push(make_string_from_bytes("on the stack", 12));
}

fs::path temp_file(const char* name) { return platform::PrivateTempFolder() / name; }

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the load as a run does: a damaged image ends the run.
int load_status(const std::string& image, bool* loaded = nullptr) {
  return run_protected([&] {
    bool ok = load_vm_image_bytes(image);
    if (loaded) *loaded = ok;
    return 0;
  });
}

// The same through a file, as a start-up reads it.
int file_load_status(const std::string& image) {
  fs::path path = temp_file("loaded.VM");
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(image.data(), static_cast<std::streamsize>(image.size()));
  return run_protected([&] { return load_vm_image(path), 0; });
}

TEST(VmImage, WriteLoadWriteGivesTheSameImage) {
  populated_interpreter();
  fs::path path = temp_file("roundtrip.VM");
  write_vm_image(path);
  std::string first = read_file(path);
  EXPECT_EQ(build_vm_image(), first);  // writing is reproducible and leaves the VM usable

  ASSERT_TRUE(start_from_vm_image(path));
  EXPECT_EQ(op_count(), 0);
  EXPECT_EQ(vm_ps_on_current("text nums /proc load globaldict begin shared end"),
            "(some text) [1 2.5 (x) [/deep]] {text nums} [(global)]");
  // One dictionary under two keys comes back as one, with its access.
  OBJ ro1 = user_value("ro1"), ro2 = user_value("ro2");
  EXPECT_EQ(ro1.value, ro2.value);
  EXPECT_EQ(dict_header(ro1)->access, ACCESS_READONLY);
  EXPECT_EQ(dict_get_any(ro1, name_obj("inner"))->ivalue(), 42);
  // A file object does not survive an image.
  EXPECT_EQ(user_value("file").objtype(), NULLTYPE);
  // Names are one record per text again.
  EXPECT_EQ(name_find("deep", 4), name_record(array_elements(array_elements(user_value("nums"))[3])[0]));
  EXPECT_EQ(vm_ps_on_current("/later 7 def later"), "7");

  op_clear();
  fs::path again = temp_file("again.VM");
  ASSERT_TRUE(start_from_vm_image(path));
  write_vm_image(again);
  EXPECT_EQ(read_file(again), first);
}

// A loaded image counts as freshly collected: nothing in it is garbage, so
// the automatic collection waits for as much new allocation as the image
// holds, and the first collection ends that state.
TEST(VmImage, ALoadedImageCountsAsCollected) {
  populated_interpreter();
  fs::path path = temp_file("compact.VM");
  write_vm_image(path);
  ASSERT_TRUE(start_from_vm_image(path));
  EXPECT_TRUE(vm_modes.loaded_compact);
  EXPECT_GE(vm_modes.threshold, static_cast<std::int64_t>(fs::file_size(path)) / 2);
  EXPECT_EQ(vm_modes.local_count + vm_modes.global_count, 0);
  garbage_collect();
  EXPECT_FALSE(vm_modes.loaded_compact);
}

TEST(VmImage, MissingImageAndOtherBuild) {
  vm_interpreter();
  EXPECT_FALSE(load_vm_image(temp_file("no-such-image.VM")));
  std::string image = build_vm_image();
  image[8] ^= 1;  // the operator table's checksum
  bool loaded = true;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(load_status(image, &loaded), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("another build"), std::string::npos);
  EXPECT_FALSE(loaded);
}

TEST(VmImage, DamagedImagesEndTheRun) {
  vm_interpreter();
  const std::string good = build_vm_image();
  auto reseal = [](std::string s) {
    std::uint64_t sum = vm_image_checksum(s.data() + VM_IMAGE_STAMP_BYTES, s.size() - VM_IMAGE_STAMP_BYTES);
    std::memcpy(s.data() + 16, &sum, 8);
    return s;
  };
  const std::size_t first_block = VM_IMAGE_STAMP_BYTES + 8 + 4096;
  struct Case {
    const char* what;
    std::string image;
  } cases[] = {
      {"flipped byte", [&] { std::string s = good; s[s.size() / 2] ^= 0x40; return s; }()},
      {"cut short", good.substr(0, good.size() - 100)},
      {"cut in the stamp", good.substr(0, 10)},
      {"no magic", [&] { std::string s = good; s[0] = 'X'; return s; }()},
      {"end marker", reseal([&] { std::string s = good; s[s.size() - 3] = 'X'; return s; }())},
      {"trailing bytes", reseal(good + "xx")},
      {"root beyond its block", reseal([&] { std::string s = good; s[VM_IMAGE_STAMP_BYTES + 2] = 0x1F; return s; }())},
      {"block id 0", reseal([&] { std::string s = good; std::memset(&s[first_block], 0, 4); return s; }())},
      {"block length", reseal([&] { std::string s = good; s[first_block + 4] ^= 4; return s; }())},
  };
  for (const Case& c : cases) {
    for (bool from_file : {false, true}) {
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(from_file ? file_load_status(c.image) : load_status(c.image), kExitError) << c.what << from_file;
      EXPECT_NE(::testing::internal::GetCapturedStderr().find("VM file is damaged"), std::string::npos)
          << c.what << from_file;
    }
  }
  vm_interpreter();
  EXPECT_EQ(load_status(good), 0);
  vm_interpreter();
  EXPECT_EQ(file_load_status(good), 0);
}

// An image larger than the window the loader reads the records' headers
// through, with records of every size: loaded from a file, it comes back
// the same, and damage anywhere in it is found.
TEST(VmImage, LargeImageFromAFile) {
  vm_interpreter();
  eval("/big [ 0 1 400 { dup 37 mul 5000 mod 1 add string exch 1 index 0 3 -1 roll 256 mod put } for ] def "
       "/huge 60000 string def huge 59999 7 put");
  const std::string image = build_vm_image();
  ASSERT_GT(image.size(), std::size_t(3) << 18);
  fs::path path = temp_file("large.VM");
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(image.data(), static_cast<std::streamsize>(image.size()));
  ASSERT_TRUE(start_from_vm_image(path));
  EXPECT_EQ(build_vm_image(), image);
  EXPECT_EQ(vm_ps_on_current("huge 59999 get big 400 get length big 399 get 0 get"), "7 4801 143");
  for (std::size_t at : {image.size() / 3, image.size() - 30}) {
    std::string damaged = image;
    damaged[at] ^= 0x10;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(file_load_status(damaged), kExitError) << at;
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("VM file is damaged"), std::string::npos) << at;
  }
}

TEST(VmImage, OnlyAtLevelZero) {
  vm_interpreter();
  eval("save");
  EXPECT_EQ(run_framed([] { build_vm_image(); }), E_undefined);
}

TEST(VmImage, QuitWritesTheImageOnlyUnderSavevm) {
  vm_interpreter();
  EXPECT_EQ(run_protected([] { return eval("quit"), 0; }), kExitError);

  vm_interpreter();
  eval("/marker (from the image) def");
  fs::path path = vm_image_path();
  fs::remove(path);
  driver_flags.savevm = true;
  EXPECT_EQ(run_protected([] { return eval("quit"), 0; }), kExitOk);
  driver_flags.savevm = false;
  ASSERT_TRUE(start_from_vm_image(path));
  EXPECT_EQ(vm_ps_on_current("marker"), "(from the image)");
  fs::remove(path);
}

}  // namespace
}  // namespace q5::testing
