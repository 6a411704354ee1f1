#include "data/nodelist_lookup.h"

#include <string_view>

#include "base/file_access.h"
#include "base/streams.h"
#include "base/strings.h"
#include "base/tokeniser.h"
#include "core/statement_module.h"
#include "data/nodelist_item.h"

namespace zelnor {

namespace {

constexpr uint16_t kLookupBuffer = 2048;
constexpr uint16_t kEntryBuffer = 32768;

enum class LineRole { kNode, kHub, kPoint, kEndOfNet };

struct LineKind {
  LineRole role = LineRole::kNode;
  uint16_t number = 0;
};

// The role of a raw nodelist line and its number. Comment lines are node
// lines numbered 0; with `point_as_node` a Point line is one too.
LineKind Classify(std::string_view line, bool point_as_node) {
  LineKind k;
  uint16_t pos = 1;
  if (!line.empty() && line[0] == ';') {
    pos = 1;
  } else if (!line.empty() && line[0] == ',') {
    pos = 2;
  } else if (Str_Match_At_Nocase("HUB", line, 1)) {
    k.role = LineRole::kHub;
    pos = 5;
  } else if (Str_Match_At_Nocase("PVT", line, 1)) {
    pos = 5;
  } else if (Str_Match_At_Nocase("DOWN", line, 1) || Str_Match_At_Nocase("HOLD", line, 1)) {
    pos = 6;
  } else if (Str_Match_At_Nocase("HOST", line, 1) || Str_Match_At_Nocase("REGION", line, 1) ||
             Str_Match_At_Nocase("ZONE", line, 1)) {
    k.role = LineRole::kEndOfNet;
    return k;
  } else if (Str_Match_At_Nocase("POINT", line, 1)) {
    if (point_as_node) {
      pos = 1;
    } else {
      k.role = LineRole::kPoint;
      pos = 7;
    }
  }
  k.number = Parse_Int(line, pos);
  return k;
}

// Walks the index records of the address's zone in order, calling
// step(record, zone, region) until it answers true. `region` follows the
// Region records for the region search: the zone number from the seek of
// a Zone record, 0 when the scan meets one.
template <class Step>
void Zone_Walk(const NodelistItem& item, uint16_t address_zone, Step step) {
  const std::vector<NodelistIndexRecord>& r = item.records;
  const std::size_t n = r.size();
  uint16_t zone = item.default_zone;
  uint16_t region = 0;
  // The default zone holds only before the first Zone record: a list that
  // opens with one has that zone from its first record on.
  if (n > 0 && r[0].kind == kNodelistZoneRecord) {
    zone = r[0].number;
    region = zone;
  }
  std::size_t i = 0;
  while (i < n) {
    while (address_zone != zone && i < n) {
      if (r[i].kind == kNodelistZoneRecord) {
        zone = r[i].number;
        region = zone;
        if (zone != address_zone) ++i;
      } else {
        ++i;
      }
    }
    while (address_zone == zone && i < n) {
      if (step(r[i], zone, region)) return;
      ++i;
      if (i < n && r[i].kind == kNodelistZoneRecord) {
        zone = r[i].number;
        region = 0;
      }
    }
  }
}

// The text of the list's file `file` (1-based), read once a run: the
// lookups follow the index, which is read once too. Null when the record
// names no file of the list or the file cannot be read (the open reported
// it; the next lookup tries again).
void Close_Raw(BufferedStream& in);

const std::string* File_Text(const NodelistItem& item, uint8_t file) {
  if (file == 0 || file > item.files.size()) return nullptr;
  if (item.file_texts.size() != item.files.size()) item.file_texts.assign(item.files.size(), std::nullopt);
  std::optional<std::string>& text = item.file_texts[file - 1];
  if (text) return &*text;
  PString path = item.directory;
  path += item.files[file - 1].name;
  FileReadStream in;
  if (!in.FileStream_Open(kEntryBuffer, path.view(), OpenReadDenyWrite, 0, false)) return nullptr;
  std::string all;
  uint8_t block[kEntryBuffer];
  uint16_t done = 0;
  for (;;) {
    const bool more = in.Buffered_Read(block, sizeof block, done);
    all.append(reinterpret_cast<const char*>(block), done);
    if (!more || done == 0) break;
  }
  Close_Raw(in);
  text = std::move(all);
  return &*text;
}

// The record's file at the record's line. False when File_Text has none.
bool Open_Raw(const NodelistItem& item, const NodelistIndexRecord& record, uint16_t bufsize,
              MemoryReadStream& in) {
  const std::string* text = File_Text(item, record.file);
  return text != nullptr && in.MemoryStream_Init(bufsize, *text, static_cast<int32_t>(record.offset));
}

void Close_Raw(BufferedStream& in) {
  uint16_t err = 0;
  in.Done(err);
}

// The next line of the net, with its line end, or without it when
// `with_end` is false (then the LF of a CR LF pair is no line of its own,
// nor is an empty LF-ended line). A line holding NUL is passed over whole,
// as the index passes it over. False at the end of the text.
bool Next_Line(BufferedStream& in, PString& line, bool with_end) {
  for (;;) {
    bool saw_nul = false;
    const bool got = in.Buffered_Read_Line(line, saw_nul);
    if (saw_nul) {
      Nodelist_Skip_Rest_Of_Line(in);
      continue;
    }
    if (!got) return false;
    if (with_end) return true;
    const char last = line[line.size() - 1];
    if (last == '\n' && line.size() == 1) continue;
    if (last == '\r' || last == '\n') line.truncate(line.size() - 1);
    return true;
  }
}

}  // namespace

void Nodelist_Skip_Rest_Of_Line(BufferedStream& in) {
  PString rest;
  bool saw_nul = false;
  for (;;) {
    const bool got = in.Buffered_Read_Line(rest, saw_nul);
    if (!got && !saw_nul) return;
    if (!rest.empty() && (rest[rest.size() - 1] == '\r' || rest[rest.size() - 1] == '\n')) return;
  }
}

bool Nodelist_Lookup(const NodelistItem& item, const NetAddress& address, uint8_t mode) {
  bool found = false;
  Zone_Walk(item, address.zone, [&](const NodelistIndexRecord& record, uint16_t, uint16_t) {
    if (record.number != address.net) return false;
    if (address.node == 0) return found = true;
    MemoryReadStream in;
    if (!Open_Raw(item, record, kLookupBuffer, in)) return false;
    PString line;
    Next_Line(in, line, false);  // the record's own line
    uint16_t last_node = 0;
    while (!found && Next_Line(in, line, false)) {
      LineKind k = Classify(line, false);
      if (k.role == LineRole::kEndOfNet) break;
      if (k.role == LineRole::kPoint) {
        if (item.is_4d && last_node == address.node && k.number == address.point) found = true;
        continue;
      }
      last_node = k.number;
      if (k.number == address.node && (!item.is_4d || address.point == 0 || mode != 0)) found = true;
    }
    Close_Raw(in);
    return found;
  });
  return found;
}

bool NodelistItem::Match(uint8_t mode, DataItem& key) {
  if (disabled) return policy == kDisable;
  const NetAddress* address = key.Get_Address();
  if (address == nullptr) return true;
  if (address->zone == 0) return false;
  if (!Nodelist_Lookup(*this, *address, mode)) return false;
  const NetAddress* second = key.Get_Second_Address();
  if (second == nullptr || second->zone == address->zone) return true;
  return Nodelist_Lookup(*this, *second, mode);
}

void Nodelist_Region_Of_Net(const NetAddress& address, uint16_t& region, const NodelistItem& item) {
  region = kAnyWord;
  Zone_Walk(item, address.zone, [&](const NodelistIndexRecord& record, uint16_t, uint16_t& current) {
    if (record.kind == kNodelistRegionRecord) current = record.number;
    if (record.number != address.net) return false;
    region = current;
    return true;
  });
}

void Nodelist_Hub_Of_Node(const NetAddress& address, uint16_t& hub, const NodelistItem& item) {
  hub = kAnyWord;
  Zone_Walk(item, address.zone, [&](const NodelistIndexRecord& record, uint16_t, uint16_t) {
    if (record.number != address.net) return false;
    if (address.node == 0) {
      hub = 0;
      return true;
    }
    MemoryReadStream in;
    if (!Open_Raw(item, record, kLookupBuffer, in)) return false;
    PString line;
    Next_Line(in, line, true);  // the record's own line
    uint16_t current_hub = 0;
    bool found = false;
    while (!found && Next_Line(in, line, true)) {
      LineKind k = Classify(line, true);
      if (k.role == LineRole::kEndOfNet) break;
      if (k.role == LineRole::kHub) current_hub = k.number;
      if (k.number == address.node) {
        hub = current_hub;
        found = true;
      }
    }
    Close_Raw(in);
    return found;
  });
}

void Nodelist_Entry_Text(const NetAddress& address, PString& text, const NodelistItem& item) {
  text.clear();
  Zone_Walk(item, address.zone, [&](const NodelistIndexRecord& record, uint16_t zone, uint16_t) {
    if (record.number != address.net) return false;
    MemoryReadStream in;
    if (!Open_Raw(item, record, kEntryBuffer, in)) return false;
    PString line;
    bool first = true;
    bool found = false;
    while (!found && Next_Line(in, line, true)) {
      if (Str_Match_At_Nocase("HOST", line, 1) || Str_Match_At_Nocase("REGION", line, 1)) {
        if (address.node == 0) {
          found = true;
        } else if (!first) {
          break;
        }
      } else if (Str_Match_At_Nocase("ZONE", line, 1)) {
        if (address.node == 0 && address.net == zone) {
          found = true;
        } else if (!first) {
          break;
        }
      } else if (Classify(line, true).number == address.node) {
        found = true;
      }
      if (found) text = line;
      first = false;
    }
    Close_Raw(in);
    return found;
  });
}

PString Nodelist_File_Names(const NodelistItem& item) {
  PString names;
  if (item.disabled) return names;
  for (const NodelistFileRecord& file : item.files) {
    names += file.name;
    names += ' ';
  }
  return names;
}

PString NodelistItem::Nodelist_Entry_Text(const NetAddress& address) {
  PString text;
  zelnor::Nodelist_Entry_Text(address, text, *this);
  return text;
}

PString NodelistItem::Nodelist_File_Names() { return zelnor::Nodelist_File_Names(*this); }

}  // namespace zelnor
