// Work files for the tests: the builder's standard set and variants of it,
// and small files written byte by byte for damage the builder cannot make.
// Every test process writes into a folder of its own.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace tessel::test {

// A new empty folder below the process's private temporary folder.
std::filesystem::path NewFixtureFolder();

// Writes `file` as folder/name.pdf and returns the path.
std::string WriteWorkFixture(const std::filesystem::path& folder, const std::string& name,
                             const workfile_fixtures::WorkFile& file);
// One of the builder's standard fixtures, by name.
workfile_fixtures::WorkFile StandardFixture(const std::string& name);

// A one-page work file in PDF text, object by object. Tests replace the
// objects they need to damage.
struct RawWorkFile {
  std::map<int, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"},
      {4, "<< /Count 1 /TrimInfo (none) /Pages [5 0 R 1 (C)] >>"},
      {5, "<< /PageSize [200 100] /PageOffset [1 0 0 1 0 0] /TrimInfo [0 0 0 0 0] /BBox [0 0 200 100]"
          " /UsedSeparations [/Cyan] >>"},
  };
  // Stream objects: number -> (dictionary entries, data).
  std::map<int, std::pair<std::string, std::string>> streams;
  std::string trailer = "/WQ5DocInfo 4 0 R";
  bool stamp = true;
};
std::string WriteRawWorkFile(const std::filesystem::path& folder, const std::string& name, const RawWorkFile& file);

// The folder of outside PDF files, or empty when there is none.
std::filesystem::path CorpusPdfFolder();

// Deflated bytes (zlib format) for stream data.
std::string Deflate(const std::string& bytes);

}  // namespace tessel::test
