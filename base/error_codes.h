// Error numbers, as the error table (error_table.cc) knows them, and the
// file attribute masks of listings.
//
// Codes 1-183 are the operating system's result codes that the reports pass
// on; platform/result_codes.h names them (os2::kFileNotFound ...). The
// system's own numbers follow. New code names its errors here; old code
// gets the names where it is touched.
#pragma once

#include <cstdint>

#include "platform/result_codes.h"

namespace zelnor {

// Result codes without a name in os2:: that the reports use.
inline constexpr uint16_t kErrorWriteFault = 29;
// A path that would pass 255 bytes; it has no table text.
inline constexpr uint16_t kErrorPathTooLong = os2::kFilenameExceedRange;

// Statements, data definitions, message files, file names.
inline constexpr uint16_t kErrorNodeNumber = 300;
inline constexpr uint16_t kErrorMsgHeaderShort = 327;
inline constexpr uint16_t kErrorMsgHeaderWrite = 328;
inline constexpr uint16_t kErrorMsgNumberTooHigh = 329;
inline constexpr uint16_t kErrorUndefinedMethod = 340;
inline constexpr uint16_t kErrorPathMissing = 341;
inline constexpr uint16_t kErrorAreaNameMissing = 342;
inline constexpr uint16_t kErrorAreaNotDefined = 343;
inline constexpr uint16_t kErrorDataNameMissing = 345;
inline constexpr uint16_t kErrorDataNotDefined = 346;
inline constexpr uint16_t kErrorEndExpected = 347;
inline constexpr uint16_t kErrorUnexpectedEnd = 348;
inline constexpr uint16_t kErrorFileName = 349;
inline constexpr uint16_t kErrorUnexpectedData = 353;
inline constexpr uint16_t kErrorDataDefinition = 355;
inline constexpr uint16_t kErrorInvalidFilename = 366;
inline constexpr uint16_t kErrorNoTemporaryName = 367;
inline constexpr uint16_t kErrorInvalidPath = 370;

// Configuration, start-up and external programs.
inline constexpr uint16_t kErrorNoConfiguration = 500;
inline constexpr uint16_t kErrorConfig = 501;
inline constexpr uint16_t kErrorTokenFileDamaged = 505;
inline constexpr uint16_t kErrorNoMainAddress = 510;
inline constexpr uint16_t kErrorInitialization = 511;
inline constexpr uint16_t kErrorProgramNotFound = 512;
inline constexpr uint16_t kErrorDuringRun = 513;
inline constexpr uint16_t kErrorDuplicateName = 515;
inline constexpr uint16_t kErrorComspecNotSet = 516;
inline constexpr uint16_t kErrorInterpreterNotFound = 517;

inline constexpr uint16_t kErrorOutOfMemory = 1000;
inline constexpr uint16_t kErrorInternal = 1001;

// Warnings (Show_Error: they set no ErrorFlag).
inline constexpr uint16_t kWarningNoSystemList = 2000;
inline constexpr uint16_t kWarningNoTemplate = 2001;
inline constexpr uint16_t kWarningParameterNotInConfig = 2002;

// File attribute masks of listings and attribute changes (the bits are
// attr:: in platform/dir_search.h: 0x01 read-only, 0x02 hidden, 0x04 system,
// 0x10 directory, 0x20 archive).
inline constexpr uint16_t kFileReadOnly = 0x01;
inline constexpr uint16_t kFileArchive = 0x20;          // a plain, writable file
inline constexpr uint16_t kFileArchiveReadOnly = 0x21;  // a plain, protected file
inline constexpr uint16_t kListNormalFiles = 0x21;      // normal and read-only files
inline constexpr uint16_t kListEveryFile = 0x27;        // every file, hidden and system too
inline constexpr uint16_t kListEveryEntry = 0x37;       // directories too

}  // namespace zelnor
