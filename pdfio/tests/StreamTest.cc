#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "platform/TempFolder.h"
#include "pdfio/Stream.h"

using namespace PDFIO;

namespace {

std::string WriteTempFile(const std::string& bytes) {
  auto path = platform::MakeTempFile("stream", ".bin");
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

std::string Hex(const std::uint8_t* digest) {
  std::string out;
  char buf[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", digest[i]);
    out += buf;
  }
  return out;
}

std::string WrittenReal(double value) {
  MemoryStream m;
  m.WriteReal(value);
  return std::string(reinterpret_cast<const char*>(m.Data()), m.Length());
}

}  // namespace

TEST(PdfioStream, ReadsAFileAcrossRefillsAndReportsTheEnd) {
  std::string bytes;
  for (int i = 0; i < 10000; ++i) bytes.push_back(static_cast<char>(i * 7));
  std::string path = WriteTempFile(bytes);
  std::unique_ptr<Stream> s(Stream::OpenFile(path.c_str(), 0));
  ASSERT_TRUE(s);
  std::string back;
  for (int c; (c = s->GetC()) >= 0;) back.push_back(static_cast<char>(c));
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(s->Tell(), 10000);
  EXPECT_EQ(s->GetC(), -1);

  s->Seek(4095);  // a short seek back is served from the buffer or refilled
  EXPECT_EQ(s->GetC(), static_cast<unsigned char>(bytes[4095]));
  s->Seek(10);
  char buf[5];
  EXPECT_EQ(s->Read(buf, 5), 5);
  EXPECT_EQ(std::string(buf, 5), bytes.substr(10, 5));
  EXPECT_EQ(s->Tell(), 15);
  EXPECT_EQ(Stream::OpenFile((path + ".missing").c_str(), 0), nullptr);
}

TEST(PdfioStream, PushBackAtABufferBoundaryIsPending) {
  std::string bytes(8192, 'a');
  bytes[4095] = 'X';
  bytes[4096] = 'Y';
  std::string path = WriteTempFile(bytes);
  std::unique_ptr<Stream> s(Stream::OpenFile(path.c_str(), 0));
  s->Seek(4095);
  int c = s->GetC();  // the last byte of the first block; the refill follows at once
  EXPECT_EQ(c, 'X');
  EXPECT_EQ(s->Tell(), 4096);
  s->Unget(c);  // the cursor is at the start of the new block: kept as pending
  EXPECT_EQ(s->Tell(), 4095);
  EXPECT_EQ(s->GetC(), 'X');
  EXPECT_EQ(s->GetC(), 'Y');
  s->Unget('Y');
  EXPECT_EQ(s->Tell(), 4096);
  EXPECT_EQ(s->GetC(), 'Y');
  s->Unget(-1);  // ignored
  EXPECT_EQ(s->Tell(), 4097);
}

TEST(PdfioStream, ReadBigEndianCountsBytesPastTheEndAsFF) {
  const char data[] = {0, 0, 1, 2, 0x12, 0x34};
  Stream s(data, 6);
  EXPECT_EQ(s.ReadBigEndian(4), 258u);
  EXPECT_EQ(s.ReadBigEndian(0), 0u);
  EXPECT_EQ(s.ReadBigEndian(4), 0x1234FFFFu);
}

TEST(PdfioStream, CallerBytesStreamReadsEveryByte) {
  Stream s("xyz", 3);
  EXPECT_EQ(s.GetC(), 'x');
  EXPECT_EQ(s.GetC(), 'y');
  EXPECT_EQ(s.GetC(), 'z');
  EXPECT_EQ(s.GetC(), -1);
  EXPECT_EQ(s.Tell(), 3);
  s.Seek(1);
  EXPECT_EQ(s.GetC(), 'y');
  EXPECT_THROW(s.PutC('a'), PDFIO_ERROR_CODE);
}

TEST(PdfioStream, WriteRealTable) {
  struct {
    double value;
    const char* text;
  } cases[] = {{1, "1.0"},        {0.25, "0.25"},      {-0.000000001, "-0.0"}, {100, "100.0"},
               {2.5, "2.5"},      {3, "3.0"},          {0.000000004, "0.0"},  {-12.125, "-12.125"},
               {0.123456789, "0.12345679"}, {1e-8, "0.00000001"}, {0, "0.0"}};
  for (auto& c : cases) EXPECT_EQ(WrittenReal(c.value), c.text) << c.value;

  // The user interface may set a comma-decimal locale; the text must not change.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  ASSERT_TRUE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
      << "the de_DE.UTF-8 locale is missing (package locales; scripts/setup generates it)";
  for (auto& c : cases) EXPECT_EQ(WrittenReal(c.value), c.text) << c.value;
  std::setlocale(LC_NUMERIC, saved.c_str());

  MemoryStream m;
  EXPECT_THROW(m.WriteReal(std::numeric_limits<double>::quiet_NaN()), PDFIO_ERROR_CODE);
  EXPECT_THROW(m.WriteReal(std::numeric_limits<double>::infinity()), PDFIO_ERROR_CODE);
}

TEST(PdfioStream, MemoryStreamDoublesAndReadsBack) {
  MemoryStream m;
  EXPECT_EQ(m.BufferSize(), 0u);
  for (int i = 0; i < 33; ++i) m.PutC('a' + (i % 26));
  EXPECT_EQ(m.BufferSize(), 64u);
  EXPECT_EQ(m.Tell(), 33);
  m.Seek(0);
  std::string back;
  for (int c; (c = m.GetC()) >= 0;) back.push_back(static_cast<char>(c));
  EXPECT_EQ(back.size(), 33u);
  EXPECT_EQ(back.back(), 'a' + 32 % 26);  // the last byte is not lost
  EXPECT_EQ(m.Tell(), 33);
  EXPECT_THROW(m.PutC('x'), PDFIO_ERROR_CODE);  // reading: the end flag is set
  EXPECT_EQ(m.SeekToEnd(), 33);
  m.WriteString("!");
  m.Seek(33);
  EXPECT_EQ(m.GetC(), '!');
  EXPECT_EQ(m.GetC(), -1);
}

TEST(PdfioStream, DigestOfACreatedFileMatchesMd5sum) {
  auto path = platform::MakeTempFile("digest", ".bin").string();
  std::unique_ptr<Stream> s(Stream::CreateFile(path.c_str()));
  ASSERT_TRUE(s);
  s->WriteString("abc");
  s->Flush();
  MD5Context copy = s->Digest();
  std::uint8_t digest[16];
  MD5Final(digest, &copy);
  EXPECT_EQ(Hex(digest), "900150983cd24fb0d6963f7d28e17f72");

  std::string big(100000, 'q');
  s->Write(big.data(), static_cast<std::int64_t>(big.size()));
  s->Printf("%d %s\n", 12, std::string(2000, 'x').c_str());  // longer than 1,024 bytes
  s->Flush();
  copy = s->Digest();
  MD5Final(digest, &copy);
  s->Close();
  EXPECT_THROW(s->PutC('x'), PDFIO_ERROR_CODE);

  std::string command = "md5sum '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe) << "md5sum (coreutils) is needed";
  char line[128] = {};
  ASSERT_TRUE(fgets(line, sizeof line, pipe));
  pclose(pipe);
  EXPECT_EQ(std::string(line, 32), Hex(digest));
}

TEST(PdfioStream, TwoStreamsShareOneDescriptor) {
  std::string path = WriteTempFile(std::string(10000, '.'));
  int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  Stream reader(fd);
  Stream writer(fd);
  writer.SeekToEnd();
  EXPECT_EQ(reader.GetC(), '.');
  writer.WriteString("tail");
  reader.Seek(5000);
  EXPECT_EQ(reader.GetC(), '.');
  writer.Flush();
  reader.Seek(10000);
  EXPECT_EQ(reader.GetC(), 't');
  EXPECT_EQ(reader.GetC(), 'a');
  writer.WriteString("more");
  writer.Close();  // closes the descriptor for both
  reader.SetDescriptor(-1);
  std::ifstream in(path, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all.substr(10000), "tailmore");
}

TEST(PdfioStream, ShortWriteRaisesIo) {
  int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "/dev/full is not available";
  Stream s(fd);
  s.WriteString("bytes");
  EXPECT_THROW(s.Flush(), PDFIO_ERROR_CODE);
}

namespace {

class CountingStream : public Stream {
public:
  using Stream::Stream;
  void Fill() override {
    ++fills;
    Stream::Fill();
  }
  int fills = 0;
};

}  // namespace

// The document's parser goes back to where it stopped after each object it
// loads, and reads nothing there before the next object: coming to the
// bytes the buffer still holds must not read them again (a 16,000-page
// walk read one buffer per page). What was written since is read anew.
TEST(PdfioStream, ASeekBackIntoTheBufferedBytesReadsNothingAgain) {
  std::string bytes;
  for (int i = 0; i < 65536; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
  const std::string path = WriteTempFile(bytes);
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  CountingStream s(fd);
  s.SetBuffer(nullptr, 16384);
  auto readAt = [&](std::int64_t at, std::size_t n) {
    s.Seek(at);
    std::string out(n, '\0');
    out.resize(static_cast<std::size_t>(s.Read(out.data(), static_cast<std::int64_t>(n))));
    return out;
  };
  EXPECT_EQ(readAt(40000, 20), bytes.substr(40000, 20));
  const int fills = s.fills;
  s.Seek(10);  // back where the parse stopped, reading nothing
  EXPECT_EQ(readAt(40100, 20), bytes.substr(40100, 20));
  EXPECT_EQ(readAt(37000, 8), bytes.substr(37000, 8));
  EXPECT_EQ(s.fills, fills);
  EXPECT_EQ(s.Tell(), 37008);

  // Elsewhere, then back with a read in between: the bytes are read again.
  EXPECT_EQ(readAt(5, 4), bytes.substr(5, 4));
  EXPECT_EQ(readAt(40200, 4), bytes.substr(40200, 4));
  EXPECT_EQ(s.fills, fills + 2);

  // A write over the buffered bytes: what is read there afterwards is it.
  s.Seek(10);
  s.Seek(40050);
  s.WriteString("WXYZ");
  s.Seek(0);
  EXPECT_EQ(readAt(40048, 8), bytes.substr(40048, 2) + "WXYZ" + bytes.substr(40054, 2));
  s.Seek(10);
  s.WriteString("1234");
  EXPECT_EQ(readAt(8, 8), bytes.substr(8, 2) + "1234" + bytes.substr(14, 2));
  EXPECT_EQ(readAt(40050, 4), "WXYZ");
}
