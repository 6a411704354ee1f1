// TEXTAREA: a write-only area that puts the text of every message stored in
// it into a plain text file for people to read, optionally wrapped.
//
// A message adds its text lines as they are, without a header and without
// anything between two messages; kludge lines and the Via line (first byte
// 1) are left out. An LF is added behind every line that ends in CR, and an
// LF that starts the line after it is dropped, so lines end in CR LF once.
//
// The file is opened for each message and closed behind it, held
// read-write deny-write meanwhile. A file whose name part is "#" stands for
// numbered files: each message goes into a new one, the lowest free number
// from 1 to 32765 with the configured extension ("#.TXT" -> 1.txt, 2.txt).
//
// A message is written whole or not at all: when any of its writes fails,
// the file is cut back to its length before the message (a numbered file
// made for it is removed), no `W` line is logged and the store answers
// false.
//
// It cannot be scanned or read: those operations keep the area defaults.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/file_access.h"
#include "base/heap_string.h"
#include "base/pstring.h"
#include "messages/message_area.h"

namespace zelnor {

// The numbers a "#" file name is given.
constexpr int32_t kTextAreaNumberLimit = 32765;

class TextArea : public MessageArea {
 public:
  TextArea() = default;
  ~TextArea() override;

  // TEXT_Area_Init: "TEXTAREA <file> <area name> [<SYSTEM data>] [<width>]".
  // The file name (at most 254 characters) is not tested here. No file
  // name: error 341 with the keyword, false.
  bool Text_Area_Init(uint16_t statement_code, Statement* scope);

  void Done() override;

  // TEXT_Begin_Write: opens the file (or a new numbered one) for appending.
  // False when it cannot be opened (reported) or no number is free (329).
  bool Begin_Write(Message& message) override;
  // TEXT_Write_Header: nothing is written.
  bool Write_Header(Message& message) override { return open_file.Is_Open(); }
  bool Write_Textline(std::string_view line) override;
  // TEXT_End_Write_New: closes the file and logs `W` "   written to file :
  // <name>  in Area : <area>"; after a failed write undoes the message.
  bool End_Write_New(Message& message) override;

  // Takes a message End_Write_New stored in this run out of its file
  // again: the file is cut back to its length before the message, a
  // numbered file made for it is removed. Refused, reported, when the file
  // has changed since (another message written behind it).
  bool Take_Back(const StoredCopy& copy) override;
  // TEXT_Write_textline: writes one piece with the LF rule and keeps
  // Column. A failed write: error 101 "TEXT_Write_textline", false.
  bool Text_Write_Textline(std::string_view piece);

  // Splits a path into directory (through the last separator), name and
  // extension (from the last "." of the name on).
  static void Split_Name(std::string_view path, std::string_view& dir, std::string_view& name,
                         std::string_view& ext);

  // The configured file.
  PString file_name;
  // The file of the message being written; empty between messages.
  HeapString written_name = New_Str("");
  // The open file of the message being written.
  FileRec open_file;
  // The last piece ended in CR and an LF was written behind it.
  bool cr_written = false;
  // Characters written behind the last line end, as the wrapper counts.
  uint16_t column = 0;
  // Wrapping width; 0 does not wrap.
  uint16_t wrap_width = 0;

 private:
  // Finds the lowest free numbered name with one listing and creates it
  // new; a number another program took meanwhile makes it try the next.
  bool Create_Numbered(std::string_view dir, std::string_view ext);
  bool Write_Bytes(std::string_view bytes);
  bool Flush_Pending();
  // Cuts the file back to where this message began, or removes a file made
  // for it, and closes it.
  void Undo_Message();

  // Bytes not yet written, and the size of the file before this message.
  std::string pending;
  int64_t start_size = 0;
  bool made_new = false;
  bool failed = false;
  // The messages stored in this run that may still be taken back, by the
  // number their StoredCopy carries; the oldest are forgotten.
  struct Stored {
    std::string path;
    int64_t size_before = 0;
    int64_t size_after = 0;
    bool made_new = false;
  };
  std::map<int32_t, Stored> kept_messages;
  int32_t stored_count = 0;
};

}  // namespace zelnor
