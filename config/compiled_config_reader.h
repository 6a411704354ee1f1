// The compiled reader: answers the reader calls of the statement
// constructors from the token file of an earlier run, exactly as the text
// reader answered them while it wrote that file.
//
// It reads one token ahead. Included files are already inlined in the
// stream, so it does not join the reader stack (its previous reader is
// none), and Resume and Suspend do nothing. The end-of-configuration token
// retires it: the configuration has then been read to its end and
// dummy_reader becomes current.
//
// A damaged token file (a short read, or a string longer than the caller
// takes) is closed and deleted, reported as error 505 with its path, and
// the program ends with exit code 3. A token of an unexpected kind is not
// damage: the operation answers false, as the text reader would.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "config/config_file_stream.h"
#include "core/config_reader.h"

namespace zelnor {

class CompiledConfigReader : public ConfigReader {
 public:
  ~CompiledConfigReader() override;

  void Done() override;
  void NextStatement() override;
  bool MatchBlockEnd(uint16_t code, bool& isElse) override;
  bool GetKeyword(CodeList allowed, uint16_t& code) override;
  bool Get2D4D(bool& is2D) override;
  bool GetAttribute(AttributeSet& set, AttributeSet& negatedSet, bool& atEnd) override;
  bool GetWord(PString& text, uint16_t max) override;
  bool GetString(PString& text, uint16_t max) override;
  bool GetAddress(NetAddress& address, bool& atEnd) override;
  bool GetDottedPattern(DatePattern& pattern) override;
  bool GetRestOfLine(PString& text) override;
  bool GetTime(uint16_t& minutes) override;
  bool GetDayOfWeek(uint32_t& day, bool& atEnd) override;
  bool GetRemainder(PString& text) override;
  bool GetNumber(int16_t& n, bool& atEnd) override;
  bool GetNumberAfterSeparator(int16_t& n, bool& atEnd) override;
  bool GetLongNumber(int32_t& n, bool& atEnd) override;
  bool CountNumbers(uint16_t& count) override;
  bool CountWords(uint16_t& count) override;
  bool GetYesNo(bool& yes) override;

 private:
  friend CompiledConfigReader* Compiled_Reader_Init(std::string_view path);
  explicit CompiledConfigReader(std::string_view path) : ConfigReader(path, NotPushed{}) {}

  // Reads the next token into current_token_ (consumes the current one).
  bool Next_Token();
  // Reads a payload; false after a damaged file was handled.
  bool Read_Payload(void* buffer, uint16_t count);
  bool Read_String(PString& raw, uint16_t max);
  void Damaged();
  bool Find_In_List(CodeList allowed, uint16_t& code);
  bool Read_Number(uint16_t token, uint16_t end_token, uint16_t size, uint32_t& value, bool& atEnd);

  uint16_t list_index = 0;
  uint16_t current_token = 0;
  std::unique_ptr<ConfigFileStream> file;
};

// Opens the token file and reads its first token; the reader becomes
// current. When the file cannot be opened (another copy holds it while
// compiling) error 511 is reported and the program ends with exit code 11.
// The reader stays owned by this module until Compiled_Reader_Free, also
// after it retired.
CompiledConfigReader* Compiled_Reader_Init(std::string_view path);

bool Is_Compiled_Reader(const ConfigReader* reader);
void Compiled_Reader_Free();

}  // namespace zelnor
