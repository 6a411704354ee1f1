/*
 * Moves the files named in a message's subject into the directory of a matching file area and,
 * when a description is configured, adds a line to that area's list. Filemove_Init resolves the
 * data definition and reads the area name and description, which Execute later expands for the
 * message. Execute checks all subject words first, then handles each file separately, so trouble
 * with one does not stop the next.
 */
#include "actions/filemove_statement.h"

#include <string>
#include <vector>

#include "base/error_codes.h"
#include "base/file_access.h"
#include "base/file_info.h"
#include "base/file_ops.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/tokeniser.h"
#include "base/wildcard.h"
#include "core/config_reader.h"
#include "core/data_definition.h"
#include "core/message.h"
#include "data/attach_names.h"
#include "data/data_reference.h"
#include "data/message_file_name.h"
#include "templates/template_expansion.h"

namespace zelnor {

namespace {

constexpr uint16_t kAreaCodes[] = {kStmtFILEAREAS, 0};
constexpr std::size_t kListNameWidth = 13;

// Gives null both for a null statement and for one of another type, so callers need a single test.
DataDefinition* Definition(Statement* statement) { return dynamic_cast<DataDefinition*>(statement); }

bool Read_Line(HeapString& target) {
  PString line;
  if (!CurrentReader->GetRemainder(line)) return false;
  target = New_Str(line.view());
  CurrentReader->NextStatement();
  return true;
}

}  // namespace

bool Filemove_Free_Name(PString& path) {
  const std::string_view name = Path_Name_Part(path.view());
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::size_t extension = name.size() - dot - 1;  // letters after the dot
  if (extension > 3) return false;
  const std::string_view fill = extension == 0 ? "__1" : extension == 1 ? "_1" : extension == 2 ? "1" : "";
  if (extension == 3)
    path[path.size() - 1] = '1';
  else
    path += fill;
  const std::size_t last = path.size() - 1;
  while (File_Exists(path.view(), 0x37, 0) && path[last] != '9')
    path[last] = static_cast<char>(path[last] + 1);
  // The loop also stops at 9 without knowing whether that name is taken, hence this last test.
  return !File_Exists(path.view(), 0x37, 0);
}

bool FileMoveStatement::Filemove_Init(uint16_t statement_code, Statement* scope) {
  if (!Action_Init(statement_code, scope)) return false;
  DataReferenceFlags flags;
  Statement* found = nullptr;
  if (!Parse_Data_Reference(kAreaCodes, found, flags, scope) || Definition(found) == nullptr) {
    if (found == nullptr) Report_Error(kErrorDataNotDefined, Keyword_Name(statement_code, kKindStatement));
    Done();
    return false;
  }
  data_reference = found;
  CurrentReader->NextStatement();
  if (!Read_Line(area_name)) {
    Done();
    return false;
  }
  // The result is ignored because the description is optional; when absent, files are moved but
  // not listed.
  Read_Line(description);
  return true;
}

void FileMoveStatement::Done() {
  area_name = HeapString();
  description = HeapString();
  Statement::Done();
}

bool FileMoveStatement::Execute(Message& message) {
  DataDefinition* data = Definition(data_reference);
  const HeapString* subject = Message_Get_Subject(message);
  if (subject == nullptr || subject->absent() || subject->view().empty() ||
      !message.attributes.has(kAttrFILE) || data == nullptr || area_name.absent())
    return true;

  // Every name is checked before any file moves.
  std::vector<std::pair<PString, AttachSource>> words;
  {
    std::string text = std::string(subject->view());
    uint16_t pos = 1;
    PString word;
    while (Get_Word(text, pos, word, 254)) {
      AttachSource source = Attach_Source(message, word.view());
      // Returning here, before the moving loop, means one refused word leaves every file where it
      // was.
      if (source.state == AttachName::kRefused) {
        Log_Refused_Name(code, source.path.view());
        return false;
      }
      words.emplace_back(word, source);
    }
  }

  const PString pattern = Expand_Template(area_name.view(), message);
  PString described;
  if (description.present()) {
    described = Expand_Template(description.view(), message);
    // Control characters become blanks so that a line break in an expanded value cannot split the
    // list entry. The cast keeps bytes from 0x80 up from comparing as negative where char is
    // signed.
    for (std::size_t i = 0; i < described.size(); ++i)
      if (static_cast<unsigned char>(described[i]) < 0x20 || described[i] == 0x7F) described[i] = ' ';
  }

  for (const auto& [word, source] : words) {
    if (source.state != AttachName::kUse || !File_Exists(source.path.view(), 0x20, 0)) continue;
    DataItem* area = nullptr;
    // The first item whose name matches wins, so the order of the items matters.
    for (DataItem* item = data->First_Item(); item != nullptr && area == nullptr;
         item = item->Data_Item_Next()) {
      const HeapString* name = item->Get_Name();
      if (name != nullptr && SharedWildcardMatcher.Match(MatchText(pattern.view()), Match_Text_Of(*name)))
        area = item;
    }
    if (area == nullptr) {
      Log_Line(PString("   Moving ") + word + " -> " + pattern + " failed", '&');
      continue;
    }
    const HeapString* directory = area->Get_Text();
    if (directory == nullptr || directory->absent() || directory->view().empty()) {
      Log_Line("   Moving - Path not defined", '&');
      continue;
    }
    // File names are appended to this directly, so it has to end in a separator.
    const PString area_dir = Real_Directory(directory->view());
    Log_Line(PString("   Moving ") + word, '&');
    PString target = area_dir;
    target += Path_Name_Part(source.path.view());
    if (File_Exists(target.view(), 0x27, 0) && !Filemove_Free_Name(target)) {
      Log_Line(PString("   already exists : ") + target, '&');
      continue;
    }
    Log_Line(PString("   To ") + target, '&');
    if (!File_Move(source.path.view(), target.view()) || description.absent()) continue;

    message.attributes.add(kAttrRECEIVED);
    PString list;
    const HeapString* list_name = area->Get_Second_Name();
    if (list_name != nullptr && list_name->present() && !list_name->view().empty()) {
      // A list name without a directory part is placed in the area's directory; one with a
      // directory is used as it stands.
      list = Path_Directory_Part(list_name->view()).empty() ? area_dir + list_name->view()
                                                            : PString(list_name->view());
    } else {
      list = area_dir + "FILES.BBS";
    }
    list = New_Name_Case(list.view());
    // Padding lines up the descriptions: A.ZIP has 5 characters and gets 8 blanks. The name comes
    // from target, so a renamed file is listed under its new name.
    PString line = Path_Name_Part(target.view());
    while (line.size() < kListNameWidth) line += ' ';
    line += described;
    if (File_Append_Line(list.view(), line.view())) Log_Line(PString("   Descr.: ") + line, '&');
  }
  return true;
}

}  // namespace zelnor
