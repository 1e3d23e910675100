// The VM image: the interpreter's initial PostScript world, built once by a
// run with "/savevm" and loaded by every ordinary run instead of building it.
//
// The image is a file beside the program ("q5" gives "q5.VM"), written by
// the build right after the program and rebuilt with every build. It holds
// the blocks of level-0 VM that the root object and the name table reach,
// with every VM reference in a position-independent stored form (block id
// << 21 + offset within the block), the 1024 name chains and the root
// object. Its stamp names the build: the format version, the operator
// table's checksum (operator objects are indexes into that table) and a
// checksum of the object layout and the built-in names; an image of another
// build is refused. A checksum over the contents catches damage before any
// of it is trusted, and every stored reference is bounds-checked as it is
// turned back into an address.
//
// Layout (32-bit little-endian words):
//   stamp        "Q5VM", format version, operator checksum, layout checksum,
//                64-bit FNV-1a checksum of everything after the stamp
//   root object  8 bytes, stored form
//   name table   1024 chain heads, stored form (0 for an empty chain)
//   blocks       {id, used length | arena << 30, data}..., then 0xFFFFFFFF
//   next dictionary id
//   end marker   "END_OF_VM_IMAGE" 0x1A 0x00
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "q5/core/vm/Obj.h"

namespace q5 {

constexpr std::uint32_t VM_IMAGE_FORMAT = 2;
constexpr std::size_t VM_IMAGE_STAMP_BYTES = 24;

// The program's path with the extension of its file name replaced by ".VM".
std::filesystem::path vm_image_path();

// The image of the current VM, at save level 0 (undefined above it). Runs a
// collection first; the VM stays usable.
std::string build_vm_image();
// build_vm_image written to the file (replaced only when complete);
// invalidfileaccess when it cannot be written.
void write_vm_image(const std::filesystem::path& path);

// Loads an image into an empty VM: every block is freed first. False, after
// a message, when the file cannot be opened or comes from another build; a
// damaged image prints "VM file is damaged" and ends the run (status 1).
// The root object comes back as roots.system_names.
bool load_vm_image(const std::filesystem::path& path);
bool load_vm_image_bytes(std::string_view image);

// What an ordinary run does instead of building the interpreter: a fresh
// VM, the image loaded, the root objects taken from it and every name made
// permanent. False as load_vm_image.
bool start_from_vm_image(const std::filesystem::path& path);

// The start of an ordinary run (the driver's image loader): the image beside
// the program, with stdinbuf defined again. Without an image file there (a
// program copied on its own, a build that has not written one yet) the VM
// is built from the start-up PostScript instead. False as load_vm_image.
bool start_run_from_image();

// The checksum the stamp carries over the bytes after it.
std::uint64_t vm_image_checksum(const void* data, std::size_t n);

// quit: under "/savevm" writes the image and ends the run with status 0;
// otherwise ends it with status 1.
void op_quit(OBJ*);

// Registers quit, the image loader of the run and its job finisher.
void register_vm_image();

}  // namespace q5
