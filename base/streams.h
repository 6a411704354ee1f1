// Buffered streams: a buffer in memory over a file (or over bytes in memory
// or a built-in template), with line and block reading, block writing,
// positions and seeking.
//
// Life of a stream: the caller makes the object of the class it needs and
// calls one opener (FileStream_Open, _Attach, _Create, _Create_Temp,
// _Create_Unnamed, MemoryStream_Init or TemplateStream_Init). An opener that answers false has
// released what it took; the object is then dropped without Done. Otherwise
// the caller reads or writes, calls Done(err) once and drops the object.
// Streams report their own read and write errors.
//
// A line is at most 254 characters; a longer one comes in pieces.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/file_access.h"
#include "base/file_ops.h"
#include "base/heap_string.h"
#include "base/pstring.h"

namespace zelnor {

class BufferedStream {
 public:
  BufferedStream() = default;
  BufferedStream(const BufferedStream&) = delete;
  BufferedStream& operator=(const BufferedStream&) = delete;
  virtual ~BufferedStream();

  // Brings the next bytes into the buffer (valid of them, from index 0).
  // True with valid 0 at the end of the data; false on an error.
  virtual bool Fill() = 0;
  // Writes the buffer's pending bytes; afterwards the buffer is empty.
  virtual bool Flush() = 0;
  // Ends the stream: err is set to 18 when pending bytes could not be
  // written (the write streams), otherwise left alone. Closes the file.
  virtual void Done(uint16_t& err) = 0;

  // One line with its line end (CR or LF) kept; bytes with bit 7 set are
  // characters. A NUL is consumed, not stored, ends the line and sets saw_nul.
  // False when nothing was read.
  bool Buffered_Read_Line(PString& s, bool& saw_nul);
  // One line without its end: CR ends a line (an empty one too); LF ends a
  // line that has characters and is skipped at the start of a line; every
  // other byte but NUL is kept; a NUL ends the line. False when nothing was
  // read.
  bool Buffered_Read_Text_Line(PString& s);
  // count bytes; false when the data ends first (done tells how many came).
  bool Buffered_Read(void* buffer, uint16_t count, uint16_t& done);
  // Writes count bytes at the stream position; false when a flush failed.
  bool Buffered_Write(const void* buffer, uint16_t count, uint16_t& done);
  int32_t Buffered_Position() const { return start + index; }
  // Inside the buffer only the index moves; elsewhere pending bytes are
  // written and the file is positioned. False when the place is not reached.
  bool Buffered_Seek(int32_t position);

 protected:
  // The base part of every opener: false when the buffer cannot be had.
  bool Buffered_Init(uint16_t bufsize);
  // Gives the buffer up (it is kept for the next stream of its size).
  void Buffered_Done();

  // Hooks of the kinds of stream for the shared operations.
  virtual bool Holds_Write_Data() const { return false; }
  // Turns read data into an empty write buffer at the stream position.
  virtual void Drop_Read_Data() {}
  // Moves the underlying position for a seek outside the buffer.
  virtual bool Reposition(int32_t position) = 0;

  // The next byte, or -1 when the data has ended.
  int Next_Byte();

  std::unique_ptr<uint8_t[]> io_buffer;
  int32_t start = 0;   // position of the buffer's first byte
  uint16_t size = 0;   // capacity
  uint16_t valid = 0;  // bytes in use
  uint16_t index = 0;  // next byte to read or write
};

// A stream over a file. The read, write and update streams differ only in
// what Done does with pending bytes.
class FileStream : public BufferedStream {
 public:
  // A stream dropped without Done gives its file back through the file
  // record, which closes itself; pending bytes are not written.

  // Opens an existing file (a writing mode creates a missing one) and places
  // the stream at `position`. keep_time restores the file's time stamp when
  // the stream is done.
  // `not_plain` as for File_Open_Wait (file_access.h).
  bool FileStream_Open(uint16_t bufsize, std::string_view name, uint16_t mode, int32_t position,
                       bool keep_time, bool* not_plain = nullptr);
  // A stream over the caller's open file, from its present position; Done
  // closes it. On failure f stays open, the caller's.
  // `position`: where f stands, when the caller knows it (-1: asked).
  bool FileStream_Attach(uint16_t bufsize, FileRec& f, std::string_view name, bool keep_time,
                         int64_t position = -1);
  // Creates the file (an existing one is replaced).
  bool FileStream_Create(uint16_t bufsize, std::string_view name, uint16_t mode);
  // Creates a new temporary file "ZLNRTMP.<n>" in dir; name receives it.
  bool FileStream_Create_Temp(uint16_t bufsize, std::string_view dir, PString& name, uint16_t mode,
                              bool keep_time);
  // Creates a new file without a name in dir (Platform_Create_Unnamed): it
  // appears only when Platform_Link_Unnamed names it, and is gone when the
  // stream is dropped before. False with `unsupported` set (nothing
  // reported) where such a file cannot be made: FileStream_Create_Temp then.
  bool FileStream_Create_Unnamed(uint16_t bufsize, std::string_view dir, uint16_t mode, bool keep_time,
                                 bool& unsupported);

  bool Fill() override;
  bool Flush() override;

  std::string_view name() const { return file_name.view(); }
  // The file gets this time stamp (packed) when the stream is done.
  void Set_Time_At_Done(uint32_t stamp) {
    keeps_time = true;
    saved_time = stamp;
  }
  // Writes what the buffer holds and sets the time stamp of Set_Time_At_Done
  // now, keeping the file open: a new file can then be renamed while the
  // stream still holds it, and Done only closes it. 0, or 18 when the write
  // failed (reported), 6 when no file is open.
  uint16_t Complete();
  // The descriptor of the open file, -1 when none.
  int Handle() const;

 protected:
  bool Holds_Write_Data() const override { return !read_buffer; }
  void Drop_Read_Data() override;
  bool Reposition(int32_t position) override;

  // The shared end of Done: the time stamp, the close, the buffer.
  void Close_File();

 private:
  // `position`: where the file stands, when the caller knows (-1: asked).
  bool FileStream_Init(uint16_t bufsize, FileRec& f, bool keep_time, int64_t position = -1);
  bool Seek_File(int32_t position);
  // Releases what a failed opener took.
  void Abandon();

  FileRec own_file;
  FileRec* file = nullptr;
  HeapString file_name;
  bool read_buffer = true;
  uint32_t saved_time = 0;
  bool keeps_time = false;
};

// Reading: never writes the buffer.
class FileReadStream : public FileStream {
 public:
  void Done(uint16_t& err) override;
};

// New files: writes the buffer first.
class FileWriteStream : public FileStream {
 public:
  void Done(uint16_t& err) override;
};

// Reads bytes the caller holds in memory (and keeps while the stream lives)
// with the line readers, from `position` on. It cannot be written.
class MemoryReadStream : public BufferedStream {
 public:
  bool MemoryStream_Init(uint16_t bufsize, std::string_view data, int32_t position);

  bool Fill() override;
  bool Flush() override;
  void Done(uint16_t& err) override;

 protected:
  bool Reposition(int32_t position) override;

  std::string_view contents;

 private:
  std::size_t next = 0;  // the first byte not yet in the buffer
};

// Reads a built-in template with the line readers. It cannot be written,
// nor positioned beyond the template's end.
class TemplateStream : public MemoryReadStream {
 public:
  bool TemplateStream_Init(uint16_t bufsize, uint16_t kind);

 protected:
  bool Reposition(int32_t position) override;
};


}  // namespace zelnor
