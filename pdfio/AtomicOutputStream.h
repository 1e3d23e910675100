// The output stream of a saved document. Nothing it writes reaches the
// target path until Commit: the bytes go to a new file beside the target,
// which replaces it in one rename when the save is complete. A failed or
// cancelled save (Abandon, Close, an exception) leaves the target exactly as
// it was, or absent when it never existed.
//
// An incremental update appends to what the file holds: the stream starts
// out `keep` bytes long, and the first write copies those bytes of the
// target into the new file before anything is appended. The running digest
// covers only the bytes written through the stream, never the copied ones.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pdfio/Stream.h"

namespace platform {
class AtomicFileWriter;
}

namespace PDFIO {

class AtomicOutputStream : public Stream {
public:
  // Raises PDFIO_ERR_IO when the new file cannot be made beside the target
  // (only when `keep` is 0: an update makes its file at the first write).
  AtomicOutputStream(std::string target, std::int64_t keep);
  ~AtomicOutputStream() override;

  // Writes everything out and puts the new file in place of the target.
  // Raises PDFIO_ERR_IO on failure (the target is then untouched). Later
  // writes continue as an update of the committed file.
  void Commit();
  // Drops everything written since the last Commit.
  void Abandon() noexcept;
  bool HasPendingFile() const { return writer_ != nullptr; }
  const std::string& Target() const { return target_; }

  void Fill() override;
  void Flush() override;
  void Close() override;
  void Seek(std::int64_t position) override;
  std::int64_t SeekToEnd() override;

private:
  void Begin();

  std::string target_;
  std::int64_t keep_;  // bytes of the target that the new file starts with
  std::unique_ptr<platform::AtomicFileWriter> writer_;
  MD5Context committedDigest_;
};

// Why the last atomic output of this thread raised PDFIO_ERR_IO when the
// system or the target gave a reason ("No space left on device", "it is
// not a file"); "" when the last one to begin has not failed that way. For
// a message naming the file: PDFIO_ERR_IO alone says nothing of the cause.
const std::string& LastOutputFailure();

}  // namespace PDFIO
