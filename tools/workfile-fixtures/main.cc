// workfile-fixtures FOLDER: writes the standard set of work files (good ones
// of every shape and the damaged variants) into FOLDER as NAME.pdf.
#include <cstdio>
#include <filesystem>

#include "pdfio/Error.h"
#include "pdfio/Stack.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  std::filesystem::path folder(argv[1]);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  for (const auto& [name, file] : workfile_fixtures::StandardFixtures()) {
    std::string path = (folder / (name + ".pdf")).string();
    try {
      workfile_fixtures::WriteWorkFile(path, file);
      PDFIO::ClearStack();
    } catch (PDFIO_ERROR_CODE code) {
      std::fprintf(stderr, "%s: PDFIO Error: %s\n", path.c_str(), PDFIO::ErrorText(code));
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
