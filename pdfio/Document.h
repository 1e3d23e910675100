// PDFIO::Document: one PDF file, opened for reading or update, or created.
//
// The document owns its cross-reference sections (newest first) and loads
// objects lazily when a reference is resolved; it also carries the state of
// the lexer that parses its objects. Members are public because the
// security handler, the filters and the writer work on the same record.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "pdfio/GuardedArray.h"
#include "pdfio/ImportMap.h"
#include "pdfio/Object.h"
#include "pdfio/Stream.h"
#include "pdfio/crypto/CryptState.h"

namespace PDFIO {

// Entry kinds held by an unloaded slot value (PDFOBJ_XREF_ENTRY).
enum XrefKind : std::int32_t {
  kXrefTableOrFree = 0,
  kXrefInUse = 1,
  kXrefCompressed = 2,  // in an object stream; the offset is minus its number
  kXrefLoading = 3,
};

struct XrefSlot {
  Object value = Object::XrefEntry(kXrefTableOrFree);
  std::int64_t offset = 0;
  std::int32_t generation = 0;
  std::uint32_t passMark = 0;  // the writer's import pass
};

// One run of consecutive object numbers.
struct XrefSection {
  XrefSection(std::int32_t first, std::int32_t count);
  ~XrefSection();
  XrefSection(const XrefSection&) = delete;
  XrefSection& operator=(const XrefSection&) = delete;

  bool Covers(std::int32_t number) const { return number >= first && number - first < count; }

  XrefSection* next = nullptr;
  Object trailer;  // of the batch this section heads, else null
  std::int32_t first;
  std::int32_t count;
  std::vector<XrefSlot> slots;
};

// Called while a document saves: (0, total) first, then (done, total) per
// cross-reference slot and (total, total) at the end; 0 cancels the save.
using SaveProgressCallback = std::function<int(std::int32_t done, std::int32_t total)>;

// A streaming match of a fixed text, one byte at a time.
struct TextMatcher {
  explicit TextMatcher(const char* text);
  // 1 when the byte completes a match (the match then starts over).
  int Feed(int byte);

  const char* text;
  int length;
  int matched = 0;
};

// True for NUL, TAB, LF, FF, CR, space and "%".
bool IsWhiteOrComment(int c);

class Document {
public:
  Document();
  virtual ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Opens an existing file (read-write when `update` is non-zero). Null when
  // the file cannot be opened; errors while reading its structure or its
  // security are raised after the document has been destroyed.
  static Document* Open(const char* path, int update, const char* password);

  void Close();
  void Discard();
  void Reset();

  // The trailer of the newest section (null Object when there is none).
  const Object& Trailer() const;

  // Loading objects. Returns the slot's value, or null when the object does
  // not exist.
  const Object* LoadObject(const Object& reference);
  XrefSlot* FindXrefSlot(std::int32_t number, std::int32_t generation);

  // Lexer and parsers: they push onto the operand stack.
  int NextToken();
  void ParseDirectObject();
  void ParseIndirectObject(std::int32_t number, std::int32_t generation);
  void BeginStreamData(std::int32_t number, std::int32_t generation);
  void PushParsed(const char* text);
  void SkipWhitespace();
  void ReadToken(bool isName);
  void ReadLiteralString();
  void ReadHexString();
  void PushStringBuffer();
  void AppendStringByte(int byte);
  static PDFIO_OBJECT_TYPE CheckStackType(int depth, PDFIO_OBJECT_TYPE type);

  // Reading the file structure.
  int SearchBackwards(std::int64_t position, const char* text);
  std::int64_t ReadUnsigned();
  void ReadStructure();
  void DetectXrefStream(std::int64_t offset);
  XrefSection* ReadXrefTable(std::int64_t offset);
  XrefSection* ReadXrefStream(std::int64_t offset);
  void LoadObjectStream(std::int32_t number);
  void ExpandObjectStream(std::int32_t number);
  void RebuildXref();
  void ReadSectionChain();
  bool ReconstructXref();
  // The file's own cross-reference data: "startxref", the chain of sections
  // and a trailer whose /Root is a reference; raises when they cannot be used.
  void ReadCrossReference();
  // The trailer's keys that opening keeps: the section flavour, /Root and /ID.
  void ReadTrailerKeys();
  // Run after the security handler is set up (an encrypted catalog may lie
  // in an object stream): the root, found again by reconstruction when the
  // file's entries do not lead to it.
  void FindRoot();
  // Entries for the objects of the object streams a reconstruction found.
  void IndexObjectStreams();

  // Security: set up after the structure is read; strings of encrypted
  // documents are decrypted as they are parsed.
  void SetupSecurity();
  void ResetSecurity();
  bool DecryptsStrings() const;
  // Decrypts the current token (a string) of object number/generation.
  void DecryptString(std::int32_t number, std::int32_t generation);
  // Wraps the raw data stream of an encrypted document's stream in its
  // decryption stream; takes ownership of `raw` (also on an error).
  Stream* WrapDecryption(Stream* raw, const StreamInfo& info);
  // The Crypt filter: decryption with the embedded-file state, or null.
  Stream* WrapCryptFilter(Stream* source, const StreamInfo& info);
  void ReadCryptFilters(const Object& encrypt);

  // Pages. The references of all pages come from one walk of the tree,
  // made on first use and kept until the writer adds or replaces objects
  // or the catalog or its /Pages node is another; a caller that edits a
  // tree in place (a /Kids array, say) drops the index itself.
  Object& GetPage(Object& out, int index);
  void DropPageIndex();

  // Writing (pdfio/Writer.cc, pdfio/Import.cc). A created document is
  // written whole; a document opened for update gets its new objects
  // appended. Either way nothing reaches the file on disk until a save has
  // completed: see AtomicOutputStream.
  static Document* Create(const char* path);
  XrefSlot* NewObjectSlot(std::int32_t& number);
  void CloseNewSection();
  Object& AddObject(Object& reference, const Object& value);
  void Save(Stream* out);
  bool HasWorkFileStamp();
  // Whether the newest update of the file is whole as it was written: the
  // cross-reference data read as it stands (not rebuilt from a scan), and
  // every object its sections list in use found at its offset and parsed
  // to its "endobj" or "stream". Reads each of those objects once more. An
  // object past one of the library's limits raises PDFIO_ERR_LIMIT.
  bool NewestUpdateIntact();
  bool StreamEndsAtItsLength(const Object& object);
  void WriteObject(const Object& object, Stream* out);
  void WriteIndirectObject(XrefSlot& slot, std::int32_t number, Stream* out);
  void WriteHeader(Stream* out);
  int WriteNewObjects(Stream* out);
  int WriteXrefTableAndTrailer(Stream* out);
  int WriteXrefStream(Stream* out);
  void WriteStringObject(std::string_view bytes, Stream* out);
  void WriteNameText(const Name* atom, Stream* out);
  void WriteStreamBody(const Object& dictionary, Stream* out);
  void ImportAll();
  bool ImportObject(Object& object);
  // Raises now the error that a save would raise in copying what `value`
  // reaches in other documents: a reference chain that does not end (a
  // loop), an object that does not parse, a stream whose /Length is no
  // integer, a walk deeper than the save's. A writer calls it on what it
  // takes from another file, so that the damage is met where the writer
  // can still say whose it is. Stream data is not read. Each object of
  // another document is checked once per document: what a later call
  // reaches again costs a lookup. (The save meets a value a few levels
  // below its catalog, so a walk within those levels of the depth bound
  // can pass here and still fail there.)
  void CheckImport(const Object& value);
  bool LookupImported(const Object& reference, Object& out) const;
  void RecordImported(const Object& reference, std::int32_t number, Object& out);

  // The record.
  Object currentToken;
  Object root;
  Object rootReference;
  Object fileIdentifier;
  Object extraTrailer;  // entries the writer adds to a new trailer; kept by Reset
  Object separationListReference;
  Object separationList;
  std::int32_t separationSheet = 0;
  // Resource dictionaries of placed pages that the sheet writer has had
  // CheckImport pass, each held so that its address stays its own.
  std::map<const DictData*, Object> checkedResources;
  std::string path;
  Stream* fileStream = nullptr;
  Stream* lexerStream = nullptr;
  Stream* appendStream = nullptr;
  std::int32_t majorVersion = 1;
  std::int32_t minorVersion = 3;
  CGuardedArray stringBuffer{1};
  int tokenTerminator = -1;
  XrefSection* sections = nullptr;
  std::int64_t startxref = 0;
  std::int32_t size = 0;
  std::int32_t failedWindows = 0;
  XrefSection* openSection = nullptr;
  std::int32_t nextObjectNumber = 0;
  std::int32_t usesXrefStreams = 0;
  char password[40] = {};
  CryptState stringCrypt;
  CryptState streamCrypt;
  CryptState fileCrypt;
  bool metadataInClear = false;  // the file key says metadata streams are not encrypted
  std::uint32_t importOptions = 0;  // bit 0: keep references to scalars
  bool writerSpace = false;         // a token was written that needs a space before the next
  std::int32_t objectsToWrite = 0;
  std::int32_t objectsWritten = 0;
  SaveProgressCallback progressCallback;
  ImportMap importMap;
  // Objects of other documents that CheckImport has passed, by owner,
  // number and generation.
  std::set<std::tuple<const Document*, std::int32_t, std::int32_t>> checkedImports;
  // Sections of objects not yet saved, in number order; a save makes them old.
  std::vector<XrefSection*> newSections;
  std::int64_t fileLength = 0;  // when opened; an update's new file starts with these bytes

  // Brackets open in the object being parsed (bounded by kMaxNesting).
  int nesting = 0;
  // Bytes that searches for misplaced objects may still examine.
  std::int64_t searchBudget = 0;
  // Object streams expanded, and being expanded (a stream that contains
  // itself must fail, not recurse).
  std::set<std::int32_t> expandedStreams;
  std::set<std::int32_t> expandingStreams;
  // Object streams that could not be expanded, with the error they raised.
  std::map<std::int32_t, PDFIO_ERROR_CODE> failedStreams;
  // The sections come from a scan of the whole file, not from its tables.
  bool reconstructed = false;
  // Object streams the scan met (number and generation, in file order),
  // whose objects IndexObjectStreams enters once strings can be decrypted.
  std::vector<std::pair<std::int32_t, std::int32_t>> foundObjectStreams;
  // Words that are no keyword inside brackets read as strings (set while a
  // damaged file's trailer is parsed: its other entries are still good).
  bool lenientWords = false;
  // Set while NewestUpdateIntact parses: a missing "endobj" is an error.
  bool strictObjects = false;
  // Set by a reader of files that our own programs wrote, where every
  // object a cross-reference section lists in use exists: one whose header
  // is not where the section points (nor near it) is damage, a
  // PDFIO_ERR_SYNTAX at each load, not a null read once and kept. Without
  // it such an object reads as null, as the PDF readers of the world read
  // a damaged file.
  bool lostObjectsFail = false;
  // Set when a name longer than kMaxTokenChars bytes stopped a parse with
  // PDFIO_ERR_LIMIT: the one limit of the library that PDF writers are
  // bound to keep, so a user of the library can say what the file broke.
  bool longNameMet = false;
  // Slots of objects that no section holds, by number and generation,
  // made when they are first referenced (a miss costs one lookup, and many
  // dangling references cost no more than as many lookups).
  std::map<std::pair<std::int32_t, std::int32_t>, XrefSlot> missingObjects;
  // The page index (see GetPage): the pages, or the error of the walk.
  std::vector<Object> pageIndex;
  bool pageIndexBuilt = false;
  int pageIndexError = 0;
  Object pageIndexCatalog;
  Object pageIndexNode;

private:
  bool ImportObject(Object& object, int depth);
  const Object* LoadForImport(Object& reference, Document*& owner);
  void CheckImport(const Object& value, int depth);
  void BuildPageIndex(const Object& node, const Object& entry);
  void WriteValue(const Object& object, Stream* out, int depth);
  void WriteStreamData(std::string_view data, Stream* out);
  void WriteTrailerId(bool stamped, Stream* out);
  bool ReadObjectHeader(std::int32_t& number, std::int32_t& generation);
  bool RootResolves(PDFIO_ERROR_CODE& error);
  void ResetForReconstruction();
  bool PushKeywordValue(int keyword, bool references);
  void MakeReference();
  void CheckObjectHeader(std::int32_t& number, std::int32_t& generation);
  void FreeSections();
  bool CloseStreams();
};

}  // namespace PDFIO
