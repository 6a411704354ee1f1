/*
 * Cuts a long message into parts and stores them in the area it came from. Execute works in two
 * passes: the first only walks the source lines and notes where each part begins, the second
 * builds each part as a new message, runs the statement's body on it and then stores it. The
 * copies made on the way are collected in one list, which is used to take them back when a part is
 * not placed and is otherwise handed to the source message before the else list runs.
 */
#include "actions/split_statement.h"

#include <memory>
#include <vector>

#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/progress_word.h"
#include "base/pstring.h"
#include "base/strings.h"
#include "core/config_reader.h"
#include "core/message.h"
#include "messages/message_area.h"

namespace zelnor {

namespace {

constexpr std::string_view kWord = " Create ";
// What a part holds before its kludge lines, header and text.
constexpr uint32_t kPartOverhead = 100;

// The length varies with the digits of both numbers, so the plan must pass the same n and parts as
// the later build. Part 2 of 3 gives 42 bytes.
PString Part_Header(uint32_t n, uint16_t parts) {
  PString header = "\r Message split by Zelnor part : ";
  header += Int_To_Str(static_cast<int32_t>(n));
  header += " of ~";
  header += Int_To_Str(parts);
  header += "\r\r";
  return header;
}

uint32_t Length_Of(const TextLine* line) { return static_cast<uint32_t>(line->text.size()); }

void Log_Not_Possible() { Log_Line("   split not possible ", '!'); }

}  // namespace

bool SplitStatement::Split_Init(uint16_t statement_code, Statement* scope) {
  if (!Branch_Init(statement_code, scope)) return false;
  int32_t size = 0;
  bool at_end = false;
  // A null reader counts as a missing number.
  if (CurrentReader == nullptr || !CurrentReader->GetLongNumber(size, at_end)) {
    Report_Error(345, Keyword_Name(statement_code, kKindStatement));
    return false;
  }
  if (size <= 0) {
    PString detail = Keyword_Name(statement_code, kKindStatement);
    detail += " <size>";
    Report_Error(87, detail.view());
    return false;
  }
  // Set only after the check for a positive value; Execute relies on that when it converts the
  // size to unsigned.
  split_size = size;
  CurrentReader->NextStatement();
  return true;
}

bool SplitStatement::Execute(Message& message) {
  const uint32_t total = Message_Text_Length(message);
  // The sign is tested before the cast, since a negative size would become a huge unsigned number.
  if (split_size <= 0 || static_cast<uint32_t>(split_size) >= total) return true;
  const uint32_t size = static_cast<uint32_t>(split_size);
  // An estimate, shown with "~": 40030 bytes at 16000 give 40030 / 16000 + 1 = 3. It ignores the
  // kludge lines and header repeated in each part, so the plan may need more parts than announced.
  const auto parts = static_cast<uint16_t>(total / size + 1);

  TextLine* first_body = message.kludge_end != nullptr ? message.kludge_end->next : message.first_line;
  const TextLine* to_line = nullptr;
  // Only the first line after the kludge lines is looked at, in any letter case, and the blank is
  // required: "to: bert" matches, "To:Bert" stays body text. A match leaves the body and is
  // repeated in every part.
  if (first_body != nullptr && Str_Match_At_Nocase("To: ", first_body->text.view(), 1)) {
    to_line = first_body;
    first_body = first_body->next;
  }
  uint32_t kludge_length = 0;
  if (message.kludge_end != nullptr) {
    for (const TextLine* l = message.first_line; l != nullptr; l = l->next) {
      kludge_length += Length_Of(l);
      if (l == message.kludge_end) break;
    }
  }

  // The plan: the first body line of every part. A line that cannot go
  // into a part stops the split before anything is stored.
  std::vector<const TextLine*> starts;
  for (const TextLine* p = first_body; p != nullptr;) {
    const auto n = static_cast<uint32_t>(starts.size() + 1);
    uint32_t len = kPartOverhead + kludge_length + static_cast<uint32_t>(Part_Header(n, parts).size());
    // Every part must hold at least its first line. This check guarantees it, and with it that the
    // loop moves forward.
    if (size <= len + Length_Of(p)) {
      Log_Not_Possible();
      return false;
    }
    starts.push_back(p);
    len += Length_Of(p);
    p = p->next;
    if (p != nullptr) len += Length_Of(p);
    // len already includes p, which is not yet taken, so the loop ends with p as the first line of
    // the next part. With size 600, 30 bytes of kludge lines and a 42-byte header, the start is
    // 172; lines of 40 bytes give 572 after ten and 612 with the eleventh, so ten go in.
    while (p != nullptr && len < size) {
      p = p->next;
      if (p != nullptr) len += Length_Of(p);
    }
  }
  MessageArea* const area = message.source_area;
  // starts is empty when the message has no body lines. Nothing has been stored yet, so there is
  // nothing to take back.
  if (starts.empty() || area == nullptr) {
    Log_Not_Possible();
    return false;
  }

  // The parts stored so far: all of them or none stay.
  std::vector<StoredCopy> stored;
  // Newest first, and through the area each copy names, because the body may have stored copies in
  // other areas.
  auto take_back = [&]() {
    for (auto it = stored.rbegin(); it != stored.rend(); ++it) it->area->Take_Back(*it);
  };
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const auto n = static_cast<uint32_t>(i + 1);
    const TextLine* const end = i + 1 < starts.size() ? starts[i + 1] : nullptr;
    auto part = std::make_unique<Message>();
    Message_Derive(*part, message);
    part->text_parent = nullptr;
    // The packed dates of the stored header have no fallback on the source.
    part->date_written = message.date_written;
    part->date_arrived = message.date_arrived;
    Show_Progress_Word(kWord);

    bool built = true;
    if (message.kludge_end != nullptr) {
      for (const TextLine* l = message.first_line; l != nullptr && built; l = l->next) {
        built = Message_Append_Textline(*part, l->text.view());
        if (l == message.kludge_end) break;
      }
      // Must be set before the next append: at this moment last_line is the last kludge line, and
      // later it would be a "To: ", header or body line.
      part->kludge_end = part->last_line;
    }
    if (built && to_line != nullptr) built = Message_Append_Textline(*part, to_line->text.view());
    if (built) built = Message_Append_Textline(*part, Part_Header(n, parts).view());
    for (const TextLine* l = starts[i]; l != end && built; l = l->next)
      built = Message_Append_Textline(*part, l->text.view());
    if (!built) {
      Report_Error(1000, Keyword_Name(code, kKindStatement));
      Message_Clear(*part);
      Erase_Progress_Word(kWord);
      return false;
    }

    PString text = "   created split Message part ";
    text += Int_To_Str(static_cast<int32_t>(n));
    text += " in ";
    text += area->Get_Name().view();
    Log_Line(text.view(), '|');

    bool placed = false;
    // The body runs before the part is stored, so its changes are in the stored text and it can
    // still kill the part.
    const bool body_ok = Execute_Children(*part);
    // What the part's body stored goes with the parts.
    stored.insert(stored.end(), part->stored_elsewhere.begin(), part->stored_elsewhere.end());
    if (body_ok) {
      // A part killed by the body counts as placed without being added to the area. A failing body
      // leaves placed false, as a refused store does.
      placed = part->killed || area->Add_Message(*part);
      if (!part->killed && placed && area->last_added.number != 0) stored.push_back(area->last_added);
    }
    Message_Clear(*part);
    part.reset();
    Erase_Progress_Word(kWord);
    if (!placed) {
      // The message stays whole, and the parts stored so far go again:
      // the next run splits it anew.
      take_back();
      PString failed = "   split part ";
      failed += Int_To_Str(static_cast<int32_t>(n));
      failed += " not stored in ";
      failed += area->Get_Name().view();
      Log_Line(failed.view(), '!');
      return false;
    }
  }
  // Should the scanned message not go after all, its parts go.
  message.stored_elsewhere.insert(message.stored_elsewhere.end(), stored.begin(), stored.end());
  // The answer of the else list becomes the answer of the split.
  return Execute_Else(message);
}

}  // namespace zelnor
