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
  path_ = path;
  keep_time_ = keep_time;
  changed_ = false;
  cuts_.clear();
  bytes_.clear();
  if (keep_time_) time_ = File_Time(path);
  // Packets, flow and request files come from the outside: only a plain
  // file is worked on, never what a link or a device stands for.
  if (!File_Open_Wait(file_, path, OpenReadWriteDenyAll | kOpenPlainOnly)) return false;
  int64_t size = 0;
  uint16_t code = File_Size(file_, size);
  bytes_.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  uint32_t done = 0;
  if (!bytes_.empty()) code = Block_Read(file_, bytes_.data(), static_cast<uint32_t>(bytes_.size()), done);
  if (code != 0 || done != bytes_.size()) {
    Report_Error(code != 0 ? code : 30, path_.view());
    File_Close(file_, path_.view());
    bytes_.clear();
    return false;
  }
  return true;
}

void LoadedFile::Cut(std::size_t start, std::size_t end) {
  if (end <= start || end > bytes_.size()) return;
  // Messages are cut front to back: the new range mostly lies behind the
  // others or joins the last.
  if (cuts_.empty() || start > cuts_.back().second) {
    cuts_.emplace_back(start, end);
    return;
  }
  if (start >= cuts_.back().first) {
    cuts_.back().second = std::max(cuts_.back().second, end);
    return;
  }
  cuts_.emplace_back(start, end);
  std::sort(cuts_.begin(), cuts_.end());
  std::vector<std::pair<std::size_t, std::size_t>> joined;
  for (const auto& range : cuts_) {
    if (!joined.empty() && range.first <= joined.back().second) {
      joined.back().second = std::max(joined.back().second, range.second);
    } else {
      joined.push_back(range);
    }
  }
  cuts_ = std::move(joined);
}

bool LoadedFile::Write_Byte(std::size_t offset, uint8_t value) {
  if (!file_.Is_Open() || offset >= bytes_.size()) return false;
  changed_ = true;
  if (uint16_t code = Block_Write_At(file_, static_cast<int64_t>(offset), &value, 1); code != 0) {
    Report_Error(code, path_.view());
    return false;
  }
  bytes_[offset] = value;
  return true;
}

uint16_t LoadedFile::Rename(std::string_view new_path) {
  if (!file_.Is_Open()) return 6;
  uint16_t code = Platform_Rename(path_.view(), new_path);
  if (code == 0) path_ = new_path;
  return code;
}

std::vector<uint8_t> LoadedFile::Kept() const {
  std::vector<uint8_t> kept;
  kept.reserve(bytes_.size());
  std::size_t from = 0;
  for (const auto& [start, end] : cuts_) {
    kept.insert(kept.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(from),
                bytes_.begin() + static_cast<std::ptrdiff_t>(start));
    from = end;
  }
  kept.insert(kept.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(from), bytes_.end());
  return kept;
}

bool LoadedFile::Apply_Cuts() {
  if (cuts_.empty()) return true;
  if (!file_.Is_Open()) return false;
  const std::size_t first = cuts_.front().first;
  std::vector<uint8_t> kept = Kept();
  cuts_.clear();
  changed_ = true;
  uint16_t code = File_Seek(file_, static_cast<int64_t>(first));
  if (kept.size() > first)
    code = Block_Write(file_, kept.data() + first, static_cast<uint32_t>(kept.size() - first));
  if (code == 0) code = File_Truncate(file_);
  if (code != 0) {
    PString detail = "Error Truncating Pkt ";
    detail += path_;
    Report_Error(code, detail.view());
    File_Seek(file_, static_cast<int64_t>(first));
    Block_Write(file_, bytes_.data() + first, static_cast<uint32_t>(bytes_.size() - first));
    File_Truncate(file_);
    return false;
  }
  bytes_ = std::move(kept);
  return true;
}

bool LoadedFile::Replace(std::vector<uint8_t> content) {
  if (!file_.Is_Open()) return false;
  cuts_.clear();
  changed_ = true;
  uint16_t code = File_Seek(file_, 0);
  if (!content.empty()) code = Block_Write(file_, content.data(), static_cast<uint32_t>(content.size()));
  if (code == 0) code = File_Truncate(file_);
  if (code != 0) {
    Report_Error(code, path_.view());
    File_Seek(file_, 0);
    if (!bytes_.empty()) Block_Write(file_, bytes_.data(), static_cast<uint32_t>(bytes_.size()));
    File_Truncate(file_);
    return false;
  }
  bytes_ = std::move(content);
  return true;
}

void LoadedFile::Close() {
  if (!file_.Is_Open()) return;
  File_Close(file_, path_.view());
  if (keep_time_ && changed_) File_Set_Time(path_.view(), time_);
}

}  // namespace zelnor
