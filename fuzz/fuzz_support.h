// What the fuzz targets share: the program state a run starts from, a
// private temporary folder for readers that take a file, and a way to
// survive the readers' fatal ends (Halt) inside one process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelnor::fuzz {

// Thrown by the exit procedure Fuzz_Start chains: a reader that ends the
// program (Halt) returns to the target instead, which catches it.
struct HaltCaught {
  int code = 0;
};

// Once per process: every statement registered, the screen silenced, the
// temporary folder made, and its "work/" made the working folder. Before each input: the run state of a fresh run.
void Fuzz_Start();

// The private temporary folder, with a trailing separator; removed at exit.
const std::string& Fuzz_Dir();

// Writes (replaces) the file `name` of the folder through the platform
// layer; its full path.
std::string Fuzz_Write(std::string_view name, std::span<const uint8_t> bytes);
std::string Fuzz_Write(std::string_view name, std::string_view text);
// Reads a file of the folder whole; empty when it is missing.
std::string Fuzz_Read(std::string_view name);
// Deletes every file of the folder; an empty "work/" is the working folder.
void Fuzz_Clear();

// Cuts the input at the first occurrence of `mark`: the part before it goes
// to `first`, the rest to `rest` (all of it to `first` without a mark).
void Fuzz_Split(std::string_view input, std::string_view mark, std::string_view& first,
                std::string_view& rest);

// Cuts the input into at most `count` files: each but the last is a
// length (two bytes, low byte first, cut to what is left) and that many
// bytes; the last file is the rest. Fewer parts when the input runs out
// (a missing part: no such file).
std::vector<std::string_view> Fuzz_Split_Files(std::string_view input, std::size_t count);

// Runs `attempt` once with leak detection off; when it answers false (it
// did not end in Halt), runs it again with leak detection on. A reader that
// ends the program leaves what it built to the process's end, which is no
// leak; any other run must free everything.
void Fuzz_Leak_Checked(bool (*attempt)());

// False when the text could name a file outside the folders of the run: a
// "/" that follows no letter or digit (a path from the root), "..", "\\"
// or "%" (an environment name).
bool Fuzz_Stays_Inside(std::string_view text);

}  // namespace zelnor::fuzz
