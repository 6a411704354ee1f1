// What a stamped SCAN remembers between runs, kept in its ".TIM" file.
//
// The file's time stamp alone (2-second steps, the write time) cannot say
// which messages a run has seen: a message that arrives in the same step as
// the stamp, or that was written before it and renamed into the folder
// after it (a rename keeps the write time), would never count as newer. So
// the file also holds, as text only this program reads:
//   "ZLNR SCAN 1"                  the format
//   "<seconds>.<nanoseconds>"      the mark: the change time (ctime) after
//                                  which a message is offered again
//   "<number> <nanoseconds>" ...   messages the last runs treated whose
//                                  change time lies after the mark; each is
//                                  not offered while it keeps that time
//   "<number> again" ...           messages the last run left for later (a
//                                  file that may still be being written):
//                                  offered whatever their time
// The mark lies a little before the start of the run that wrote it, so a
// message that arrives while a run works is offered by the next run unless
// this run treated it; a run that breaks off writes nothing, so its
// messages are offered again. A stamp file without this text (left by an
// older version) counts by its time stamp.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace zelnor {

struct ScanMark {
  // A message is offered when its change time is after this. The lowest
  // value offers every message.
  int64_t after_ns = INT64_MIN;
  // Treated messages: number -> the change time they had when treated.
  std::map<int32_t, int64_t> done;
  // Messages left for a later run.
  std::set<int32_t> again;

  // True when a message of that number and change time is to be offered.
  bool Offers(int32_t number, int64_t changed_ns) const;
};

// Reads the text of a stamp file into mark. False when the text is not of
// this format (the mark is then left as it was).
bool Scan_Mark_Parse(std::string_view text, ScanMark& mark);

// The text of a stamp file for mark.
std::string Scan_Mark_Text(const ScanMark& mark);

}  // namespace zelnor
