// The configuration reader: the one token source every statement constructor
// reads its line from.
//
// `current_reader` is the reader in use. A constructor is entered just after
// its keyword, reads its arguments with the Get operations in a fixed order
// and ends its line with NextStatement. Each operation answers false at the
// end of the line or of the configuration. The same calls work on the
// configuration text (TextConfigReader, which writes the token file while it
// reads), on the token file of an earlier run (CompiledConfigReader) and on
// a text held in memory (InternalConfigReader).
//
// The base class is the interface: its reading operations (MatchBlockEnd to
// GetYesNo) answer false, as a reader with no text must. The readers of a text line
// (config/line_config_reader.h) and of the token file give them their
// meaning. Its own Done, Resume and Suspend do nothing, and its
// NextStatement only clears the block-line flags, so `dummy_reader`, the
// bottom of the stack, is safe to call after the end of the configuration.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/pstring.h"
#include "base/types.h"

namespace zelnor {

class ConfigReader {
 public:
  // Pushes the reader (previous := current_reader,
  // current_reader := this, line number 0) and stores the name.
  explicit ConfigReader(std::string_view name);
  virtual ~ConfigReader();

  ConfigReader(const ConfigReader&) = delete;
  ConfigReader& operator=(const ConfigReader&) = delete;

  // Closes the reader's file, if it has one. Destruction calls it.
  virtual void Done() {}
  // Continue this reader after the included file above it ended.
  virtual void Resume() {}
  // Leave this reader while an included file is read.
  virtual void Suspend() {}
  // End the current line and move to the next statement line.
  virtual void NextStatement();
  // The pending block line closes (isElse false) or continues
  // (isElse true) the statement of this code.
  virtual bool MatchBlockEnd(uint16_t code, bool& isElse);
  // A statement keyword whose code is in `allowed`.
  virtual bool GetKeyword(CodeList allowed, uint16_t& code);
  // The word 2D or 4D.
  virtual bool Get2D4D(bool& is2D);
  // One attribute name, `!` in front puts it in the negated set.
  virtual bool GetAttribute(AttributeSet& set, AttributeSet& negatedSet, bool& atEnd);
  // One word, upper-cased, at most max characters.
  virtual bool GetWord(PString& text, uint16_t max);
  // One word, case kept.
  virtual bool GetString(PString& text, uint16_t max);
  // One network address.
  virtual bool GetAddress(NetAddress& address, bool& atEnd);
  // One dotted pattern day.month.year.
  virtual bool GetDottedPattern(DatePattern& pattern);
  // Every remaining word, joined by single blanks.
  virtual bool GetRestOfLine(PString& text);
  // A time hh:mm, in minutes.
  virtual bool GetTime(uint16_t& minutes);
  // A weekday name, 0 = Sunday.
  virtual bool GetDayOfWeek(uint32_t& day, bool& atEnd);
  // The raw rest of the line.
  virtual bool GetRemainder(PString& text);
  // One 16-bit number.
  virtual bool GetNumber(int16_t& n, bool& atEnd);
  // One number after a separator character (1,2,3 or 10/20).
  virtual bool GetNumberAfterSeparator(int16_t& n, bool& atEnd);
  // One signed 32-bit number.
  virtual bool GetLongNumber(int32_t& n, bool& atEnd);
  // How many numbers follow, without reading them.
  virtual bool CountNumbers(uint16_t& count);
  // How many words follow, without reading them.
  virtual bool CountWords(uint16_t& count);
  // A yes or no word.
  virtual bool GetYesNo(bool& yes);

  // The reader that was current when this one was made (none for the
  // compiled reader, which starts a stack of its own).
  ConfigReader* previous = nullptr;
  // The full path of the text file, "Internal", "Dummy" or the token file.
  PString name;
  // The current line of this reader's source; for the compiled reader the
  // line carried by the last statement token.
  uint16_t line_number = 0;

 protected:
  struct NotPushed {};
  // A reader that does not join the stack (the compiled reader).
  ConfigReader(std::string_view name, NotPushed);

  // False while a block line is pending or the configuration has ended.
  static bool Reading_Blocked();
};

// The shared tokeniser state. One for the program; every reader works on it.
// ConfigReadToEnd lives in base/globals.h: the main program reads it too.
struct TokeniserState {
  ConfigReader* current_reader = nullptr;
  PString current_line;
  uint16_t line_position = 1;       // 1-based, the next unread character
  bool block_line_pending = false;  // NextStatement stopped at #END#, #ELSE# or #ORIG#
  bool else_line_pending = false;   // the pending block line is #ELSE# or #ORIG#
  bool token_output_off = false;    // while set, no token is written
  // The bottom of the reader stack, named "Dummy"; current after the end of
  // the configuration. None until Dummy_Reader_Init.
  ConfigReader* dummy_reader = nullptr;
};
extern TokeniserState Tokeniser;

inline ConfigReader*& CurrentReader = Tokeniser.current_reader;
inline PString& CurrentLine = Tokeniser.current_line;
inline uint16_t& LinePosition = Tokeniser.line_position;
inline bool& BlockLinePending = Tokeniser.block_line_pending;
inline bool& ElseLinePending = Tokeniser.else_line_pending;
inline bool& TokenOutputOff = Tokeniser.token_output_off;
inline ConfigReader*& DummyReader = Tokeniser.dummy_reader;

// Makes an internal reader over the text (it becomes current_reader; its
// NextStatement ends it and makes the previous reader current again, then
// the caller deletes it). Without `expand_environment` its words keep any
// %NAME% as written: text that came with a message must not read the
// environment. The configuration module installs it; nullptr until then.
// A hook: the reader interface is core/'s, and only config/, above it, builds readers.
using InternalReaderMaker = ConfigReader* (*)(std::string_view text, bool expand_environment);
extern InternalReaderMaker New_Internal_Reader;

// Drops the half-written compiled files of a compile that cannot go on; the
// configuration module installs it. Nothing while none is installed.
// A hook: the compile runs through core/'s statements, and only config/, above it, owns the files.
extern void (*Abandon_Compiled_Files)();

// Constructs dummy_reader (in static storage) and makes it current.
void Dummy_Reader_Init();

// True when the reader is one of the configuration's own (neither none nor
// dummy_reader).
bool Is_Configuration_Reader(const ConfigReader* reader);

// The next word of the current line as written, without reading it: what an
// error names when a statement cannot read its line. Empty at the end.
PString Next_Line_Word();

// GetWord for a word that must not be cut (a directory or file name,
// `max` below 255): a word longer than `max` as written (error 206 with the
// word as written), or once its %NAME% parts are expanded (error 206 with
// the expansion, as far as it goes), is reported and leaves `word` as it
// was. kNone: no word follows. With `keep_case` the word keeps the case
// the configuration wrote it in (GetString), else it is upper-cased.
enum class NameWord : uint8_t { kNone, kRead, kTooLong };
NameWord Read_Name_Word(PString& word, uint16_t max, bool keep_case = false);
// Read_Name_Word, true only for kRead.
bool Get_Whole_Word(PString& word, uint16_t max);

// The configuration module's initialiser: clears ConfigReadToEnd, the block
// flags and CompilingConfiguration, sets current_reader to none.
void Config_Reader_State_Reset();

}  // namespace zelnor
