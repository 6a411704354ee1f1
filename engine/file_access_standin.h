// TEMPORARY stand-in for the file access layer (open modes, lock waits,
// file operations, time stamps) until that layer lands; the configuration
// module is written against these names and switches by dropping this file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "base/pstring.h"

namespace zelnor {
namespace standin {

struct FileRecord {
  std::FILE* fp = nullptr;
  PString name;
  bool is_open() const { return fp != nullptr; }
};

inline constexpr uint16_t OpenReadDenyNone = 0x40;
inline constexpr uint16_t OpenWriteDenyAll = 0x11;

uint16_t IO_Result();
bool File_Exists(std::string_view name, uint16_t allowed, uint16_t required);
uint32_t File_Time(std::string_view name);
bool File_Open_Wait(FileRecord& f, std::string_view name, uint16_t mode);
bool File_Create_Wait(FileRecord& f, std::string_view name, uint16_t mode);
void Block_Read(FileRecord& f, void* buffer, uint16_t count, uint16_t& done);
void Block_Write(FileRecord& f, const void* buffer, uint16_t count);
bool File_Seek(FileRecord& f, int32_t position);
bool File_Truncate(FileRecord& f);
bool File_Close(FileRecord& f, std::string_view name);
bool File_Delete_Wait(std::string_view name);
PString Program_File_Path();

}  // namespace standin
}  // namespace zelnor
