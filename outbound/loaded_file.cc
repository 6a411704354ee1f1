/*
 * Holds one file open while a copy of it in memory is worked on, and keeps the two in step. After
 * a successful Open, Cut only notes ranges as offsets into the copy, and Apply_Cuts brings them to
 * disk with one write and one truncation. Write_Byte and Replace go to disk at once, and the copy
 * changes only when the disk did. Close does not write noted cuts, so Apply_Cuts has to run before
 * it.
 */
#include "outbound/loaded_file.h"

#include <algorithm>

#include "base/file_info.h"
#include "base/file_ops.h"
#include "base/log.h"
#include "platform/file_io.h"
#include "platform/path_ops.h"

namespace zelnor {

bool LoadedFile::Open(std::string_view path, bool keep_time) {
  Close();
  file_path = path;
  keeps_time = keep_time;
  changed = false;
  cuts.clear();
  contents.clear();
  // Read before the file is opened, so no write of this object can have touched the stamp.
  if (keeps_time) time = File_Time(path);
  // Packets, flow and request files come from the outside: only a plain
  // file is worked on, never what a link or a device stands for.
  if (!File_Open_Wait(file, path, OpenReadWriteDenyAll | kOpenPlainOnly)) return false;
  int64_t size = 0;
  uint16_t code = File_Size(file, size);
  contents.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  uint32_t done = 0;
  if (!contents.empty()) code = Block_Read(file, contents.data(), static_cast<uint32_t>(contents.size()), done);
  // A read that ends short without a code counts as a failure too and is reported as 30; a partial
  // copy would make Apply_Cuts drop the rest of the file.
  if (code != 0 || done != contents.size()) {
    Report_Error(code != 0 ? code : 30, file_path.view());
    File_Close(file, file_path.view());
    contents.clear();
    return false;
  }
  return true;
}

// Keeps the ranges sorted and apart, which Kept relies on. With [10, 20) noted, Cut(20, 30) widens
// it to [10, 30), and Cut(5, 12) then takes the slow way below and leaves [5, 30). An empty range,
// or one reaching past the copy, is ignored.
void LoadedFile::Cut(std::size_t start, std::size_t end) {
  if (end <= start || end > contents.size()) return;
  // Messages are cut front to back: the new range mostly lies behind the
  // others or joins the last.
  if (cuts.empty() || start > cuts.back().second) {
    cuts.emplace_back(start, end);
    return;
  }
  if (start >= cuts.back().first) {
    cuts.back().second = std::max(cuts.back().second, end);
    return;
  }
  cuts.emplace_back(start, end);
  std::sort(cuts.begin(), cuts.end());
  std::vector<std::pair<std::size_t, std::size_t>> joined;
  for (const auto& range : cuts) {
    if (!joined.empty() && range.first <= joined.back().second) {
      joined.back().second = std::max(joined.back().second, range.second);
    } else {
      joined.push_back(range);
    }
  }
  cuts = std::move(joined);
}

bool LoadedFile::Write_Byte(std::size_t offset, uint8_t value) {
  if (!file.Is_Open() || offset >= contents.size()) return false;
  // Set before the write, so Close restores the stamp after a failed attempt as well.
  changed = true;
  if (uint16_t code = Block_Write_At(file, static_cast<int64_t>(offset), &value, 1); code != 0) {
    Report_Error(code, file_path.view());
    return false;
  }
  contents[offset] = value;
  return true;
}

uint16_t LoadedFile::Rename(std::string_view new_path) {
  if (!file.Is_Open()) return 6;
  uint16_t code = Platform_Rename(file_path.view(), new_path);
  // Close, the error reports and the restoring of the time stamp go by this name, so it has to
  // follow the file.
  if (code == 0) file_path = new_path;
  return code;
}

std::vector<uint8_t> LoadedFile::Kept() const {
  std::vector<uint8_t> kept;
  kept.reserve(contents.size());
  std::size_t from = 0;
  for (const auto& [start, end] : cuts) {
    kept.insert(kept.end(), contents.begin() + static_cast<std::ptrdiff_t>(from),
                contents.begin() + static_cast<std::ptrdiff_t>(start));
    from = end;
  }
  kept.insert(kept.end(), contents.begin() + static_cast<std::ptrdiff_t>(from), contents.end());
  return kept;
}

bool LoadedFile::Apply_Cuts() {
  if (cuts.empty()) return true;
  if (!file.Is_Open()) return false;
  // Bytes before the first cut stay where they are. For 10 bytes with cuts [2, 4) and [6, 7), 7
  // bytes are kept: 5 are written at offset 2 and the file is truncated at 7. A single cut that
  // reaches the end needs the truncation alone.
  const std::size_t first = cuts.front().first;
  std::vector<uint8_t> kept = Kept();
  cuts.clear();
  changed = true;
  // Every write names its place: none lands elsewhere after a failed
  // positioning.
  uint16_t code = 0;
  if (kept.size() > first)
    code = Block_Write_At(file, static_cast<int64_t>(first), kept.data() + first,
                          static_cast<uint32_t>(kept.size() - first));
  if (code == 0) code = File_Truncate_At(file, static_cast<int64_t>(kept.size()));
  if (code != 0) {
    PString detail = "Error Truncating Pkt ";
    detail += file_path;
    Report_Error(code, detail.view());
    // The copy still has the old bytes, as Kept built a new vector. The marks are already gone, so
    // a later call does not try these cuts again.
    if (Block_Write_At(file, static_cast<int64_t>(first), contents.data() + first,
                       static_cast<uint32_t>(contents.size() - first)) == 0)
      File_Truncate_At(file, static_cast<int64_t>(contents.size()));
    return false;
  }
  contents = std::move(kept);
  return true;
}

bool LoadedFile::Replace(std::vector<uint8_t> content) {
  if (!file.Is_Open()) return false;
  // The noted offsets belong to the old content and would cut the wrong bytes of the new one.
  cuts.clear();
  changed = true;
  uint16_t code = 0;
  if (!content.empty()) code = Block_Write_At(file, 0, content.data(), static_cast<uint32_t>(content.size()));
  // Needed when the new content is shorter: the old tail would otherwise stay behind it.
  if (code == 0) code = File_Truncate_At(file, static_cast<int64_t>(content.size()));
  if (code != 0) {
    Report_Error(code, file_path.view());
    if (contents.empty() ||
        Block_Write_At(file, 0, contents.data(), static_cast<uint32_t>(contents.size())) == 0)
      File_Truncate_At(file, static_cast<int64_t>(contents.size()));
    return false;
  }
  contents = std::move(content);
  return true;
}

void LoadedFile::Close() {
  if (!file.Is_Open()) return;
  File_Close(file, file_path.view());
  // Done by name after closing, so that no later write through this handle can alter the stamp
  // again.
  if (keeps_time && changed) File_Set_Time(file_path.view(), time);
}

}  // namespace zelnor
