/*
 * Tests the stream layer. It covers string sources and targets, pushback and buffer refill, and
 * closing a stream into a `CLOSEDFILTER`. It covers decoding and encoding chains, built from two
 * small filters defined here, and garbage-collection marking and console output. It covers
 * `SUBFILE` file streams: positions, pushback, DOS EPS sections and files past 2^31 bytes. It ends
 * with file objects and the data source and target checks. Errors raised inside the interpreter
 * are caught with `run_framed`, which returns the error code.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "q5/core/files/FileObjects.h"
#include "q5/core/files/StringStreams.h"
#include "q5/core/files/SubFile.h"
#include "q5/core/filters/Filter.h"
#include "q5/core/host/Console.h"
#include "q5/core/tests/ScanTestSupport.h"

namespace q5::testing {
namespace {

namespace fs = std::filesystem;

class StreamTest : public ObjectsTest {
protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    // The folder name includes the process id so that concurrent test processes use separate
    // folders. `TearDown` removes it with everything in it.
    dir = fs::temp_directory_path() / ("q5-stream-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string file_with(const std::string& name, const std::string& bytes) {
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // A closed stream is a CLOSEDFILTER: look at it through the base class.
  static const char* class_of(FILTER* s) { return s->name(); }
  // Reads with `getc` until it returns a negative value. This drives the stream to its end, which
  // for some streams also closes them (see the `CLOSEDFILTER` checks).
  static std::string read_all(FILTER* s) {
    std::string out;
    for (int c; (c = s->getc()) >= 0;) out += static_cast<char>(c);
    return out;
  }

  fs::path dir;
};

// ---- Buffer discipline ----

TEST_F(StreamTest, LastByteOfAStringSourceEndsIt) {
  STRINGSOURCE* s = source_of("abc");
  // A string source reports all its unread bytes as available, and 0 once it has reached its end.
  EXPECT_EQ(s->bytesavailable(), 3);
  EXPECT_EQ(s->getc(), 'a');
  EXPECT_EQ(s->getc(), 'b');
  EXPECT_FALSE(s->at_end());
  EXPECT_EQ(s->getc(), 'c');
  EXPECT_TRUE(s->at_end());  // read ahead: the end is known at once
  EXPECT_EQ(s->bytesavailable(), 0);
  EXPECT_EQ(s->getc(), -1);
  EXPECT_STREQ(s->name(), "STRINGSOURCE");
}

TEST_F(StreamTest, PushedBackBytesComeBackInReverseOrder) {
  STRINGSOURCE* s = source_of("xyz");
  s->ungetc('1');
  s->ungetc('2');
  s->ungetc('3');
  // Pushback holds three bytes; a fourth raises ioerror. The pushed bytes are read back last-in
  // first-out, before the buffered data.
  EXPECT_EQ(run_framed([&] { s->ungetc('4'); }), E_ioerror);
  EXPECT_EQ(s->getc(), '3');
  EXPECT_EQ(s->getc(), '2');
  EXPECT_EQ(s->getc(), '1');
  EXPECT_EQ(read_all(s), "xyz");
  // Inside the buffer a byte goes back in place.
  STRINGSOURCE* t = source_of("pq");
  EXPECT_EQ(t->getc(), 'p');
  // The byte just read is restored into the buffer rather than taking a pushback slot, so the
  // order stays intact.
  t->ungetc('p');
  EXPECT_EQ(read_all(t), "pq");
}

TEST_F(StreamTest, ReadTakesPushbackThenBuffer) {
  STRINGSOURCE* s = source_of("cdef");
  s->ungetc('b');
  s->ungetc('a');
  char buf[8] = {};
  // `read` empties pushback first ("ab") and then the buffer ("cd"). Later reads return the
  // remaining 2 bytes and then 0.
  EXPECT_EQ(s->read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(s->read(buf, 8), 2u);
  EXPECT_EQ(std::string(buf, 2), "ef");
  EXPECT_EQ(s->read(buf, 8), 0u);
}

TEST_F(StreamTest, StringTargetWritesUntilFull) {
  OBJ str = make_string(4);
  auto* t = new_stream<STRINGTARGET>(false, str);
  // A target reports -1 available bytes.
  EXPECT_EQ(t->bytesavailable(), -1);
  t->write("ab", 2);
  t->putc('c');
  EXPECT_EQ(t->fileposition(), 3);
  // After "abc", writing "de" stores `d` in the last free byte and then raises ioerror, as the
  // check of the string's contents shows.
  EXPECT_EQ(run_framed([&] { t->write("de", 2); }), E_ioerror);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(string_bytes(str)), 4), "abcd");
  // Reading from a target is an ioerror.
  EXPECT_EQ(run_framed([&] { t->getc(); }), E_ioerror);
}

TEST_F(StreamTest, ClosingTurnsAStreamIntoAClosedFilter) {
  OBJ str = make_string(4);
  FILTER* t = new_stream<STRINGTARGET>(false, str);
  t->close();
  EXPECT_STREQ(t->name(), "CLOSEDFILTER");
  // A closed stream reads as end of data, raises ioerror on any write, and stays at its end.
  EXPECT_EQ(t->getc(), -1);
  EXPECT_EQ(run_framed([&] { t->putc('x'); }), E_ioerror);
  EXPECT_EQ(run_framed([&] { t->write("x", 1); }), E_ioerror);
  t->close();  // closing again does nothing
  EXPECT_TRUE(t->at_end());
}

// A decoder that upper-cases its source, and an encoder that writes its
// bytes to its target, to check the chain rules of the two base classes.
class UPPER : public DECODINGFILTER {
public:
  using DECODINGFILTER::DECODINGFILTER;
  void fill() override {
    // Produces one upper-cased byte per fill by resetting both pointers to the buffer start. When
    // the source ends it closes itself instead.
    get_ptr = put_ptr = buf_start;
    int c = source->getc();
    if (c < 0) return close();
    *put_ptr++ = static_cast<std::uint8_t>(std::toupper(c));
  }
};

class COPIER : public ENCODINGFILTER {
public:
  using ENCODINGFILTER::ENCODINGFILTER;
  void flush(int) override {
    // Hands bytes on only when `get_ptr` sits at `buf_end`, the state that marks this as a write
    // buffer. Afterwards it resets to an empty write buffer.
    if (get_ptr == buf_end && put_ptr > buf_start) target->write(buf_start, static_cast<std::size_t>(put_ptr - buf_start));
    put_ptr = buf_start;
    get_ptr = buf_end;
  }
};

TEST_F(StreamTest, DecodingChainsCloseTheirSourceWhenAsked) {
  STRINGSOURCE* src = source_of("abc");
  // The last constructor argument says whether closing this filter also closes its source. Here it
  // does, so reading to the end closes `up` and leaves `src` at its end.
  auto* up = new_stream<UPPER>(false, src, true);
  up->set_buffer(nullptr, 8);
  EXPECT_EQ(read_all(up), "ABC");
  EXPECT_STREQ(class_of(up), "CLOSEDFILTER");
  EXPECT_TRUE(src->at_end());

  STRINGSOURCE* kept = source_of("xyz");
  auto* up2 = new_stream<UPPER>(false, kept, false);
  up2->set_buffer(nullptr, 8);
  FILTER* chain = up2;
  EXPECT_EQ(chain->getc(), 'X');
  // With the source kept, `flushfile` drains it through the filter, and later reads see end of
  // data.
  chain->flushfile();  // reads the rest and drops it
  EXPECT_EQ(chain->getc(), -1);
}

TEST_F(StreamTest, EncodingChainsFlushOrCloseTheirTarget) {
  OBJ str = make_string(8);
  auto* target = new_stream<STRINGTARGET>(false, str);
  auto* enc = new_stream<COPIER>(false, target, false);
  enc->set_buffer(nullptr, 4);
  // Puts the buffer into the state `COPIER::flush` takes as a write buffer. Without it `flush`
  // would write nothing.
  enc->get_ptr = enc->buf_end;
  // Five bytes overflow the 4-byte buffer, yet all five reach the string once `close` flushes.
  enc->write("hello", 5);
  enc->close();
  EXPECT_STREQ(class_of(enc), "CLOSEDFILTER");
  EXPECT_STREQ(class_of(target), "STRINGTARGET");  // not closed: only flushed
  EXPECT_EQ(std::string(reinterpret_cast<char*>(string_bytes(str)), 5), "hello");

  // With the last argument true, closing the encoder closes its target too.
  FILTER* enc2 = new_stream<COPIER>(false, target, true);
  enc2->close();
  EXPECT_STREQ(class_of(target), "CLOSEDFILTER");
}

struct Marks : GC_MARKER {
  int ranges = 0;
  // Counts each range marked and answers true every time.
  bool mark_range(const void*, std::size_t) override { return ++ranges > 0; }
  void mark_object(const OBJ&) override {}
};

TEST_F(StreamTest, MarkingFollowsTheSourceChain) {
  STRINGSOURCE* src = source_of("abc");
  auto* up = new_stream<UPPER>(false, src, true);
  Marks m;
  up->gc_mark(m);
  EXPECT_EQ(m.ranges, 3);  // the decoder, then its source's object and bytes
  // `UPPER` must be big enough to hold a source pointer beyond the `FILTER` base.
  EXPECT_GE(sizeof(UPPER), sizeof(FILTER) + sizeof(FILTER*));
}

TEST_F(StreamTest, StandardOutputGoesThroughTheConsole) {
  RecordingHost host;
  set_host_link(&host);
  STDOUTFILE* out = stdout_stream();
  // The standard output stream is one shared object: each call returns the same pointer.
  EXPECT_EQ(out, stdout_stream());
  std::string long_text(100, 'z');
  stream_printf(out, "x=%d;", 5);
  out->puts(long_text.c_str());
  out->flushfile();
  set_host_link(nullptr);
  // The formatted text and the 100-byte string reach the host link, in order, by the time
  // `flushfile` returns.
  EXPECT_EQ(host.text, "x=5;" + long_text);
  EXPECT_EQ(run_framed([&] { out->getc(); }), E_ioerror);
}

// ---- Files ----

TEST_F(StreamTest, SubfileReadsWritesAndReportsPositions) {
  std::string path = (dir / "out.bin").string();
  auto* w = new_stream<SUBFILE>(false);
  ASSERT_TRUE(w->open_write(path.c_str()));
  // New output files are created readable and writable by the owner only.
  EXPECT_EQ((fs::status(path).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
  std::string data;
  for (int i = 0; i < 40000; ++i) data += static_cast<char>('a' + i % 26);
  w->write(data.data(), data.size());
  EXPECT_EQ(w->fileposition(), 40000);
  w->close();
  EXPECT_STREQ(class_of(w), "CLOSEDFILTER");

  auto* r = new_stream<SUBFILE>(false);
  ASSERT_TRUE(r->open_read(path.c_str(), false));
  EXPECT_EQ(r->getc(), 'a');
  EXPECT_EQ(r->getc(), 'b');
  EXPECT_EQ(r->fileposition(), 2);
  r->ungetc('b');
  r->ungetc('a');
  // Pushing back the two bytes just read moves the reported position back from 2 to 0.
  EXPECT_EQ(r->fileposition(), 0);
  r->setfileposition(39990);
  EXPECT_EQ(r->fileposition(), 39990);
  // Reading to the end of a stream opened by path closes it, as the next check shows.
  EXPECT_EQ(read_all(r), data.substr(39990));
  EXPECT_STREQ(class_of(r), "CLOSEDFILTER");
  auto* absent = new_stream<SUBFILE>(false);
  EXPECT_FALSE(absent->open_read((dir / "absent").c_str(), false));
}

TEST_F(StreamTest, PushbackAtTheBufferStartKeepsThePosition) {
  std::string path = file_with("p.bin", std::string(20000, 'q') + "tail");
  int fd = ::open(path.c_str(), O_RDONLY);
  auto* s = new_stream<SUBFILE>(false, fd);
  char buf[SUBFILE_BUFFER_SIZE];
  // Reading exactly one buffer's worth (16384 bytes, per the next check) makes the stream refill
  // at once, so the pushback below happens at the buffer's start.
  ASSERT_EQ(s->read(buf, SUBFILE_BUFFER_SIZE), SUBFILE_BUFFER_SIZE);  // the buffer refills at once
  EXPECT_EQ(s->fileposition(), 16384);
  s->ungetc('x');
  s->ungetc('y');
  // Two pushed-back bytes lower the position from 16384 to 16382. After reading them and one `q`,
  // the position is 16385.
  EXPECT_EQ(s->fileposition(), 16382);
  EXPECT_EQ(s->getc(), 'y');
  EXPECT_EQ(s->getc(), 'x');
  EXPECT_EQ(s->getc(), 'q');
  EXPECT_EQ(s->fileposition(), 16385);
  // Closing leaves the descriptor open, which is why the `::close` below succeeds.
  s->close();  // the stream does not own the handle
  EXPECT_EQ(::close(fd), 0);
}

TEST_F(StreamTest, EndOfAnUnownedFileCanBeLeftBySettingThePosition) {
  std::string path = file_with("again.ps", "12345");
  int fd = ::open(path.c_str(), O_RDONLY);
  SUBFILE* s = main_input_stream();
  s->attach(fd);
  EXPECT_EQ(read_all(s), "12345");
  // An attached main input stream stays a `SUBFILE` at its end instead of closing, so setting a
  // position can reopen reading.
  EXPECT_TRUE(s->at_end());
  EXPECT_STREQ(s->name(), "SUBFILE");
  EXPECT_EQ(s->setfileposition(2), 2);
  EXPECT_EQ(read_all(s), "345");
  s->flushfile();
  EXPECT_EQ(s->getc(), -1);
  // Detaching before `::close` stops the shared stream from holding a closed descriptor.
  s->attach(-1);
  ::close(fd);
}

// Unlike the one in `RunFilesTest`, this header is 12 bytes with no padding, so the section offset
// is 12 plus the length of `before`.
std::string dos_eps(const std::string& ps, const std::string& before, const std::string& after) {
  std::string h = "\xC5\xD0\xD3\xC6";
  auto le = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) h += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  le(static_cast<std::uint32_t>(12 + before.size()));
  le(static_cast<std::uint32_t>(ps.size()));
  return h + before + ps + after;
}

TEST_F(StreamTest, DosEpsFileIsReadFromItsPostScriptSection) {
  std::string path = file_with("fig.eps", dos_eps("%!PS-Adobe EPSF\nshowpage\n", "TIFF-ish preview", "trailing"));
  int fd = ::open(path.c_str(), O_RDONLY);
  SUBFILE* s = main_input_stream();
  s->attach(fd);
  // After `skip_dos_eps_header` the stream covers only the section, and positions count from its
  // start: position 3 of "%!PS-Adobe..." is `S`.
  skip_dos_eps_header(s);
  EXPECT_EQ(read_all(s), "%!PS-Adobe EPSF\nshowpage\n");
  EXPECT_EQ(s->setfileposition(3), 3);
  EXPECT_EQ(s->getc(), 'S');

  // A file object on the same handle reads the same section from where the
  // interpreter stands.
  OBJ f;
  make_file_object(&f, fd);
  FILTER* copy = file_stream(f);
  // The file object on the same descriptor continues at position 4, right after the `S` read
  // above. It stays inside the section and stops before the trailing bytes.
  EXPECT_EQ(read_all(copy), "-Adobe EPSF\nshowpage\n");

  std::string plain = file_with("plain.ps", "%!PS\n");
  int fd2 = ::open(plain.c_str(), O_RDONLY);
  s->attach(fd2);
  // Without the header bytes, skipping changes nothing and the whole file is read.
  skip_dos_eps_header(s);
  EXPECT_EQ(read_all(s), "%!PS\n");
  s->attach(-1);
  ::close(fd);
  ::close(fd2);
}

TEST_F(StreamTest, FilesBeyondTwoGigabytesReadToTheirEnd) {
  std::string path = (dir / "big.bin").string();
  // The size is 2^31 + 5000 bytes. Reading starts 100000 bytes below 2^31, so it crosses that
  // boundary and must return 105000 bytes ending in "END".
  const std::int64_t size = (std::int64_t{1} << 31) + 5000;
  {
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);  // sparse: no disk space taken
    ASSERT_EQ(::pwrite(fd, "END", 3, size - 3), 3);
    ::close(fd);
  }
  auto* s = new_stream<SUBFILE>(false);
  ASSERT_TRUE(s->open_read(path.c_str(), false));
  const std::int64_t start = (std::int64_t{1} << 31) - 100000;
  EXPECT_EQ(s->setfileposition(start), start);
  std::string rest;
  char buf[65536];
  for (std::size_t n; (n = s->read(buf, sizeof buf)) > 0;) rest.append(buf, n);
  EXPECT_EQ(static_cast<std::int64_t>(rest.size()), size - start);
  EXPECT_EQ(rest.substr(rest.size() - 3), "END");

  auto* t = new_stream<SUBFILE>(false);
  ASSERT_TRUE(t->open_read(path.c_str(), false));
  t->setfileposition(size - 10);
  EXPECT_EQ(t->fileposition(), size - 10);
  // A position past the 32-bit integer range raises rangecheck when converted. 2147483647 is still
  // accepted.
  EXPECT_EQ(run_framed([&] { position_to_int(t->fileposition()); }), E_rangecheck);
  EXPECT_EQ(position_to_int(2147483647), 2147483647);
  FILTER* tail = t;
  tail->flushfile();
  EXPECT_EQ(tail->getc(), -1);
}

// ---- File objects, sources and targets ----

TEST_F(StreamTest, FileObjectsAreRegisteredWithTheSaveLevel) {
  static std::vector<FILTER*> registered;
  registered.clear();
  // The hook records every stream given to a file object, in order: the opened descriptor's
  // stream, then the pushed source.
  open_stream_registry.record = [](FILTER* s) { registered.push_back(s); };
  std::string path = file_with("obj.ps", "data");
  int fd = ::open(path.c_str(), O_RDONLY);
  OBJ f;
  make_file_object(&f, fd);
  EXPECT_EQ(f.type, 0x6B);
  EXPECT_EQ(f.vm, current_alloc_vm_byte());
  FILTER* s = check_stream(f);
  EXPECT_EQ(read_all(s), "data");
  STRINGSOURCE* src = source_of("x");
  push_file_object(src);
  EXPECT_EQ(opnd(1)->type, 0x0B);
  EXPECT_EQ(file_stream(*opnd(1)), src);
  open_stream_registry.record = nullptr;
  ASSERT_EQ(registered.size(), 2u);
  EXPECT_EQ(registered[0], s);
  EXPECT_EQ(registered[1], src);
  // A file object whose stream reference is 0 raises ioerror.
  EXPECT_EQ(run_framed([] { check_stream(make_obj(PSFILE, 0)); }), E_ioerror);
}

TEST_F(StreamTest, DataSourcesAndTargets) {
  OBJ proc = make_array(0, current_alloc_vm_byte());
  proc.set_exec(true);
  ps_push(proc);
  ps_push(int_obj(1));
  // `check_data_source(n)` checks the operand n deep. The integer at 1 is a typecheck, the
  // executable array at 2 passes, and depth 3 underflows the stack.
  EXPECT_EQ(run_framed([] { check_data_source(1); }), E_typecheck);
  EXPECT_EQ(run_framed([] { check_data_source(2); }), 0);
  EXPECT_EQ(run_framed([] { check_data_source(3); }), E_stackunderflow);
  op_clear();
  ps_push(make_array(0, current_alloc_vm_byte()));  // a literal array is no procedure
  EXPECT_EQ(run_framed([] { check_data_source(1); }), E_typecheck);
  op_clear();

  FILTER* src = make_source(string_obj("hi"));
  EXPECT_EQ(read_all(src), "hi");
  OBJ file = make_obj(PSFILE, vm_ref(source_of("f")));
  // For a file object, source and target are the file's own stream, with no new filter in between.
  EXPECT_EQ(make_source(file), file_stream(file));
  EXPECT_EQ(make_target(file), file_stream(file));
  OBJ str = make_string(2);
  // A string target writes into the string's own bytes.
  FILTER* t = make_target(str);
  t->write("ok", 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(string_bytes(str)), 2), "ok");
  // Objects that are not strings, files or procedures raise typecheck.
  EXPECT_EQ(run_framed([] { make_source(int_obj(3)); }), E_typecheck);
  EXPECT_EQ(run_framed([] { make_target(bool_obj(true)); }), E_typecheck);
}

}  // namespace
}  // namespace q5::testing
