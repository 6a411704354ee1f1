// What a stamped SCAN remembers between runs, kept in its ".TIM" file.
//
// The file's time stamp alone (2-second steps, the write time) cannot say
// which messages a run has seen: a message that arrives in the same step as
// the stamp, or that was written before it and renamed into the folder
// after it (a rename keeps the write time), would never count as newer, and
// a clock that was ahead when the stamp was written hides everything that
// arrives after it is put back. So the file also holds, as text only this
// program reads:
//   "ZLNR SCAN 2"                  the format
//   "<seconds>.<nanoseconds>"      the mark: a little before the start of
//                                  the run that wrote the file, by the clock
//                                  of that run
//   "<number> <nanoseconds>" ...   the done list: every message the scans
//                                  dealt with that was still there, with the
//                                  change time (ctime) it had then; it is
//                                  not offered while it keeps that time
//   "<number> again" ...           messages the last run left for later (a
//                                  file that may still be being written):
//                                  offered whatever their time
// The done list decides what is offered; the mark only shows that the clock
// went back (a mark ahead of the clock). The older format "ZLNR SCAN 1"
// listed only the messages treated after its mark and offered by the mark;
// such a file, and one without text (left by an older version), counts by
// its mark or time stamp until the next run writes the new format.
//
// While a run works, every message it has dealt with is appended to the
// journal beside the stamp file ("<name>.tij"): "<number> <nanoseconds>"
// lines behind the line "ZLNR SCAN JOURNAL 1". The run folds it into the
// stamp file at its end and removes it; a run that was killed leaves it,
// and the next run reads it with the stamp, so it repeats at most the
// message that was under way.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelnor {

// A message the scans dealt with: its number and change time.
using DoneEntry = std::pair<int32_t, int64_t>;

struct ScanMark {
  // The mark. The lowest value: no mark (every message is offered).
  int64_t after_ns = INT64_MIN;
  // True when the done list names every message the scans dealt with (the
  // format of today): then it alone decides, whatever the mark says.
  bool complete = false;
  // Dealt-with messages, sorted by number, one entry a number.
  std::vector<DoneEntry> done;
  // Messages left for a later run.
  std::set<int32_t> again;
  // Noted by Offer: hit[i] for done[i] met unchanged; messages the mark hid.
  std::vector<bool> hit;
  std::vector<DoneEntry> kept;

  // True when a message of that number and change time is to be offered.
  bool Offers(int32_t number, int64_t changed_ns) const;
  // Offers, for a walk: what it does not offer is noted as still there
  // and dealt with (`hit` for an entry of the done list, `kept` for a
  // message the older format's mark hides).
  bool Offer(int32_t number, int64_t changed_ns);
  // The change time the done list gives the number; nullptr when none.
  const int64_t* Done_Time(int32_t number) const;
  // Puts the entries into the done list (a later entry of a number wins)
  // and sorts it.
  void Add_Done(const std::vector<DoneEntry>& entries);
};

// Reads the text of a stamp file into mark. False when the text is not of
// a known format (the mark is then left as it was).
bool Scan_Mark_Parse(std::string_view text, ScanMark& mark);

// The text of a stamp file for mark, in today's format.
std::string Scan_Mark_Text(const ScanMark& mark);

// The first line of a journal.
inline constexpr std::string_view kScanJournalHeading = "ZLNR SCAN JOURNAL 1\n";

// One line of a journal.
std::string Scan_Journal_Line(int32_t number, int64_t changed_ns);

// The entries of a journal's text, in the order written. A text that does
// not start with the heading gives none; a line that is not whole (a run
// killed while writing it, or two runs writing at once) is passed over.
std::vector<DoneEntry> Scan_Journal_Parse(std::string_view text);

}  // namespace zelnor
