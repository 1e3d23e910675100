// q5-make-upgrade: turns a PostScript file into an upgrade file for the
// interpreter's installupgrade operator, and prints the digest that the
// setting UpgradeDigests must list before the upgrade will run.
//
//   q5-make-upgrade <program.ps> <upgrade.bin> [seed]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "common/Numbers.h"
#include "platform/AtomicFile.h"
#include "q5/core/host/UpgradeFormat.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: q5-make-upgrade <program.ps> <upgrade.bin> [seed]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream program;
  program << in.rdbuf();
  std::uint32_t seed = std::random_device{}();
  if (argc == 4) {
    auto s = common::ParseInt64(argv[3]);
    if (!s) {
      std::cerr << "the seed must be a number\n";
      return 2;
    }
    seed = static_cast<std::uint32_t>(*s);
  }
  std::string text = program.str();
  try {
    platform::WriteFileAtomically(argv[2], q5::encode_upgrade(text, seed));
  } catch (const std::exception& e) {
    std::cerr << "cannot write " << argv[2] << ": " << e.what() << "\n";
    return 1;
  }
  std::cout << "UpgradeDigests must list: " << q5::md5_hex(text) << "\n";
  return 0;
}
