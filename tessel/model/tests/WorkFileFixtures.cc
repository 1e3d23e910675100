/*
 * Writes test work files into a per-process folder, and supplies two helpers for the tests.
 * WriteWorkFixture writes a builder-made fixture. WriteRawWorkFile assembles PDF text object by
 * object. CorpusPdfFolder finds a folder of outside PDFs, and Deflate compresses stream data. Each
 * writer returns the path folder/name.pdf. WriteRawWorkFile sets the trailer's /Size and /ID
 * itself, so a test only chooses the objects, the extra trailer entries and whether the stamp is
 * present.
 */
#include "tessel/model/tests/WorkFileFixtures.h"

#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "pdfio/Stack.h"
#include "pdfio/crypto/WorkFileStamp.h"
#include "pdfio/tests/PdfBuilder.h"
#include "platform/AtomicFile.h"
#include "platform/TempFolder.h"

namespace tessel::test {

std::filesystem::path NewFixtureFolder() {
  // Numbers the folders of one process in call order, "fixtures-1", then "fixtures-2", so no two
  // calls share a folder.
  static int counter = 0;
  std::filesystem::path folder = platform::PrivateTempFolder() / ("fixtures-" + std::to_string(++counter));
  std::filesystem::create_directories(folder);
  return folder;
}

std::string WriteWorkFixture(const std::filesystem::path& folder, const std::string& name,
                             const workfile_fixtures::WorkFile& file) {
  const std::string path = (folder / (name + ".pdf")).string();
  workfile_fixtures::WriteWorkFile(path, file);
  // Empties PDFIO's operand stack after writing, because WorkFileTest's TearDown expects
  // StackCount() to be 0.
  PDFIO::ClearStack();
  return path;
}

workfile_fixtures::WorkFile StandardFixture(const std::string& name) {
  for (auto& [fixtureName, file] : workfile_fixtures::StandardFixtures())
    if (fixtureName == name) return file;
  throw std::invalid_argument("no standard fixture " + name);
}

namespace {

std::string Hex(const std::uint8_t* bytes, int n) {
  // Two uppercase digits per byte, high nibble first: the byte 0x3A becomes "3A".
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

}  // namespace

std::string WriteRawWorkFile(const std::filesystem::path& folder, const std::string& name, const RawWorkFile& file) {
  pdfio_test::PdfBuilder b;
  // Starts at 1 so that /Size is at least 1 when there are no objects. The default objects 1 to 5
  // give /Size 6.
  int size = 1;
  for (const auto& [number, body] : file.objects) {
    b.Obj(number, body);
    size = std::max(size, number + 1);
  }
  for (const auto& [number, stream] : file.streams) {
    b.StreamObj(number, stream.first, stream.second);
    size = std::max(size, number + 1);
  }
  std::uint8_t id[16];
  // The seed comes from the size and the name length, so the same layout and name give the same ID
  // on every run.
  std::mt19937 random(static_cast<unsigned>(size * 7919 + name.size()));
  for (auto& byte : id) byte = static_cast<std::uint8_t>(random());
  // A random ID can come out stamped by chance. For a file asked to be unstamped, its last byte is
  // flipped so that the stamp check refuses it.
  if (file.stamp)
    PDFIO::StampId(id);
  else if (PDFIO::IsStampedId(id, 16))
    id[15] ^= 1;
  const std::string idText = "<" + Hex(id, 16) + ">";
  // Both /ID entries get the same text. /Root 1 0 R expects object 1 to be the catalog.
  b.Table("/Size " + std::to_string(size) + " /Root 1 0 R /ID [" + idText + idText + "] " + file.trailer);
  const std::string path = (folder / (name + ".pdf")).string();
  platform::WriteFileAtomically(path, b.data);
  return path;
}

std::filesystem::path CorpusPdfFolder() {
  namespace fs = std::filesystem;
  fs::path folder;
  if (const char* env = std::getenv("TESSEL_CORPUS"))
    folder = fs::path(env) / "pdf";
  else if (const char* source = std::getenv("TESSEL_SOURCE_DIR"))
    folder = fs::path(source) / ".." / "shared" / "corpus" / "pdf";
  // TESSEL_CORPUS wins over TESSEL_SOURCE_DIR. A path that is not an existing directory yields an
  // empty path, just like an unset variable.
  return !folder.empty() && fs::is_directory(folder) ? folder : fs::path();
}

std::string Deflate(const std::string& bytes) {
  // compressBound gives the worst-case output size. compress then lowers size to the bytes it
  // wrote, and the string is trimmed to that.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
               static_cast<uLong>(bytes.size())) != Z_OK)
    throw std::runtime_error("compress failed");
  out.resize(size);
  return out;
}

}  // namespace tessel::test
