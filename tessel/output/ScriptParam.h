// The parameters of a converter script (".pre"): the definitions in the
// script's header, the values substituted for their tokens in the body, and
// the lines that carry those values in a converter preset's script block.
//
// A definition is a line such as
//   %%INT SIZE "Size" [1,10] 5 W40 (USESIZE)
// whose first word is the token replaced in the body and whose remaining
// tokens (quoted texts, a number, a range, TRUE or FALSE, a control width
// W<digits>, an enabling identifier in parentheses) may come in any order.
#pragma once

#include <array>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::output {

// A definition that does not follow the grammar.
class ScriptSyntaxError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// One token of a definition.
struct ScriptToken {
  enum Kind { kEnd, kWord, kQuoted, kRange, kIdentifier, kNumber, kTruth, kWidth };
  Kind kind = kEnd;
  std::string text;        // word, quoted text or identifier
  double number = 0;       // number; range minimum
  double maximum = 0;      // range maximum
  bool truth = false;      // TRUE / FALSE
  int width = 0;           // W<digits>
};

// Reads the next token of `text` from `pos` (advanced past it). With
// `keywords` set, TRUE/FALSE (any case) are truth values and W<digits> a
// control width; otherwise they are plain words. Throws ScriptSyntaxError.
ScriptToken NextScriptToken(std::string_view text, std::size_t& pos, bool keywords);

// Number readers for preset values, as the C conversions "%d" and "%lf"
// read them (blanks skipped, the longest number prefix taken) but without
// the locale and refusing values out of range. False when there is none.
bool ScanPresetInt(std::string_view text, std::size_t& pos, std::int32_t& out);
bool ScanPresetDouble(std::string_view text, std::size_t& pos, double& out);

// A control of the parameter page that shows a parameter; the page makes
// them, the parameter owns them and switches them on and off.
class ScriptControl {
public:
  virtual ~ScriptControl() = default;
  virtual void Enable(bool on) = 0;
};

// The controls of one parameter. A copied parameter has none of its own:
// controls belong to the page that shows the original.
struct ScriptControls {
  std::array<std::unique_ptr<ScriptControl>, 3> items;
  ScriptControls() = default;
  ScriptControls(const ScriptControls&) {}
  ScriptControls& operator=(const ScriptControls&) { return *this; }
};

class CScriptParam {
public:
  enum Kind : std::int32_t {
    kNone = 0,
    kInt = 1,
    kFloat = 2,
    kString = 3,
    kStringPS = 4,
    kBool = 5,
    kList = 6,
    kRadio = 7,
    kNewLine = 8,
    kSkipPixel = 9,
    kFolder = 10,
    kFile = 11,
  };

  virtual ~CScriptParam() = default;

  // Appends the parameter's preset line (with its '\n') to `out`; layout
  // items write nothing. Throws std::invalid_argument for a text value that
  // no preset line can carry (a double quote, a line break or a zero byte):
  // it would read back as something else.
  virtual void WritePresetLine(std::string& out) const = 0;
  // Reads token and value from the text after a preset line's keyword.
  // False when they do not convert; the parameter is then left as it was.
  virtual bool ReadPresetLine(std::string_view text) = 0;
  virtual std::unique_ptr<CScriptParam> Clone() const = 0;
  // The text substituted for the token; false when there is none.
  virtual bool GetValueText(std::string& out) const = 0;
  virtual void EnableControls(bool on);
  // Same token (case-sensitive), kind and value.
  virtual bool IsEqual(const CScriptParam& other) const;

  // Reads the definition text after the header keyword; throws
  // ScriptSyntaxError when it is not valid.
  virtual void Define(std::string_view text);

  bool IsLayoutItem() const { return kind == kNewLine || kind == kSkipPixel; }

  std::string token;
  std::string label;
  std::int32_t kind = kNone;
  std::string enablingId;
  int controlWidth = 0;
  // Made by the parameter page; not copied with the parameter.
  ScriptControls controls;

protected:
  explicit CScriptParam(std::int32_t k) : kind(k) {}
  CScriptParam(const CScriptParam&) = default;
  CScriptParam& operator=(const CScriptParam&) = default;
  // One token after the first; false when the class does not take it.
  virtual bool TakeToken(const ScriptToken& token) = 0;
  // After the last token: checks and sets the value from the default.
  virtual void FinishDefinition() = 0;
};

std::unique_ptr<CScriptParam> MakeScriptParam(std::int32_t kind);

class CScriptLayoutItem : public CScriptParam {
public:
  explicit CScriptLayoutItem(std::int32_t k = kNone) : CScriptParam(k) {}
  void WritePresetLine(std::string&) const override {}
  bool ReadPresetLine(std::string_view) override { return true; }
  std::unique_ptr<CScriptParam> Clone() const override;
  bool GetValueText(std::string&) const override { return false; }
  bool IsEqual(const CScriptParam& other) const override;
  void Define(std::string_view text) override;

  int count = 1;

protected:
  bool TakeToken(const ScriptToken&) override { return false; }
  void FinishDefinition() override {}
};

class CScriptIntParam : public CScriptParam {
public:
  CScriptIntParam() : CScriptParam(kInt) {}
  void WritePresetLine(std::string& out) const override;
  bool ReadPresetLine(std::string_view text) override;
  std::unique_ptr<CScriptParam> Clone() const override;
  bool GetValueText(std::string& out) const override;
  bool IsEqual(const CScriptParam& other) const override;

  std::int32_t value = 0;
  std::int32_t minimum = INT32_MIN;
  std::int32_t maximum = INT32_MAX;
  std::int32_t defaultValue = 0;
  bool slider = false;

protected:
  bool TakeToken(const ScriptToken& token) override;
  void FinishDefinition() override;
};

class CScriptFloatParam : public CScriptParam {
public:
  CScriptFloatParam() : CScriptParam(kFloat) {}
  void WritePresetLine(std::string& out) const override;
  bool ReadPresetLine(std::string_view text) override;
  std::unique_ptr<CScriptParam> Clone() const override;
  bool GetValueText(std::string& out) const override;
  bool IsEqual(const CScriptParam& other) const override;

  double value = 0;
  double minimum = -DBL_MAX;
  double maximum = DBL_MAX;
  double defaultValue = 0;
  bool slider = false;

protected:
  bool TakeToken(const ScriptToken& token) override;
  void FinishDefinition() override;
};

// STRING, STRING_PS, FOLDER and FILE: a text value.
class ScriptTextParam : public CScriptParam {
public:
  void WritePresetLine(std::string& out) const override;
  bool ReadPresetLine(std::string_view text) override;
  std::unique_ptr<CScriptParam> Clone() const override;
  bool GetValueText(std::string& out) const override;
  bool IsEqual(const CScriptParam& other) const override;

  std::string value;
  std::string defaultValue;
  int maxLength = 0;

protected:
  ScriptTextParam(std::int32_t k, int maxLen) : CScriptParam(k), maxLength(maxLen) {}
  bool TakeToken(const ScriptToken& token) override;
  void FinishDefinition() override { value = defaultValue; }

private:
  bool labelTaken_ = false;
};

class CScriptStringParam : public ScriptTextParam {
public:
  CScriptStringParam() : ScriptTextParam(kString, 0) {}
};
class CScriptStringPSParam : public ScriptTextParam {
public:
  CScriptStringPSParam() : ScriptTextParam(kStringPS, 0) {}
};
class CScriptFolderParam : public ScriptTextParam {
public:
  CScriptFolderParam() : ScriptTextParam(kFolder, 260) {}
};
class CScriptFileParam : public ScriptTextParam {
public:
  CScriptFileParam() : ScriptTextParam(kFile, 260) {}
};

class CScriptBoolParam : public CScriptParam {
public:
  CScriptBoolParam() : CScriptParam(kBool) {}
  void WritePresetLine(std::string& out) const override;
  bool ReadPresetLine(std::string_view text) override;
  std::unique_ptr<CScriptParam> Clone() const override;
  bool GetValueText(std::string& out) const override;
  bool IsEqual(const CScriptParam& other) const override;

  bool value = false;
  bool defaultValue = false;
  bool wordForm = false;

protected:
  bool TakeToken(const ScriptToken& token) override;
  void FinishDefinition() override { value = defaultValue; }
};

class CScriptListParam : public CScriptParam {
public:
  CScriptListParam() : CScriptParam(kList) {}
  void WritePresetLine(std::string& out) const override;
  bool ReadPresetLine(std::string_view text) override;
  std::unique_ptr<CScriptParam> Clone() const override;
  bool GetValueText(std::string& out) const override;
  bool IsEqual(const CScriptParam& other) const override;

  std::vector<std::string> options;
  int selected = 0;
  int defaultIndex = 0;

protected:
  bool TakeToken(const ScriptToken& token) override;
  void FinishDefinition() override;

private:
  bool labelTaken_ = false;
};

class CScriptRadioParam : public CScriptParam {
public:
  CScriptRadioParam() : CScriptParam(kRadio) {}
  void WritePresetLine(std::string& out) const override;
  bool ReadPresetLine(std::string_view text) override;
  std::unique_ptr<CScriptParam> Clone() const override;
  bool GetValueText(std::string& out) const override;
  bool IsEqual(const CScriptParam& other) const override;

  std::string groupCaption;
  bool hasCaption = false;
  bool groupStart = false;
  bool defaultSelected = false;
  bool selected = false;
  bool wordForm = false;

protected:
  bool TakeToken(const ScriptToken& token) override;
  void FinishDefinition() override { selected = defaultSelected; }

private:
  int quotedSeen_ = 0;
};

}  // namespace tessel::output
