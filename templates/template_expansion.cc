/*
 * Expands templates by mutual recursion. Expand_Template_Marked copies plain characters and hands
 * each "%" to Evaluate_Variable, which reads the arguments through Read_Template_Argument, and
 * that calls back for nested fields. Table_Value then answers built-in names and Named_Value the
 * others, whose unfinished values go through Expand_Template_Marked again. MarkedText carries the
 * message marks and the blank and cut flags along with each piece. TemplateDepth, CurrentStatement
 * and MacroList are program state shared by the nested calls.
 */
#include "templates/template_expansion.h"

#include <array>
#include <optional>

#include "base/date_text.h"
#include "base/error_codes.h"
#include "base/globals.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/strings.h"
#include "base/tokeniser.h"
#include "core/data_item.h"
#include "core/message.h"
#include "core/run_state.h"
#include "core/statement.h"
#include "core/statement_module.h"
#include "messages/via.h"
#include "platform/dir_search.h"
#include "platform/path_ops.h"
#include "templates/template_parts.h"
#include "templates/variable_statement.h"

namespace zelnor {

// PString takes only what fits, so the growth of the text tells which marks to set and whether
// something was lost. With 250 characters present and 10 appended, positions 250 to 254 are marked
// and cut is set, because 5 is less than 10.
void MarkedText::Append(std::string_view part, bool marked) {
  std::size_t start = text.size();
  text += part;
  for (std::size_t i = start; i < text.size(); ++i) from_message[i] = marked;
  cut = cut || text.size() - start < part.size();
}

void MarkedText::Append(char c, bool marked) {
  std::size_t start = text.size();
  text += c;
  if (text.size() > start)
    from_message[start] = marked;
  else
    cut = true;
}

void MarkedText::Append(const MarkedText& part) {
  std::size_t start = text.size();
  text += part.text;
  for (std::size_t i = start; i < text.size(); ++i) from_message[i] = part.from_message[i - start];
  // An empty message value adds no character and hence no mark, so this flag is the only trace it
  // leaves in the joined text. Both flags stay set once a piece has set them.
  blank_value = blank_value || part.blank_value;
  cut = cut || part.cut || text.size() - start < part.text.size();
}

bool Expanded_Name_Fits(const MarkedText& name) {
  if (!name.cut) return true;
  Report_Error(kErrorPathTooLong, name.text.view());
  return false;
}

bool MarkedText::Any_From_Message() const {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (from_message[i]) return true;
  return false;
}

bool Message_Parts_Safe(const MarkedText& text) {
  if (text.blank_value) return false;
  for (std::size_t i = 0; i < text.text.size(); ++i) {
    if (!text.from_message[i]) continue;
    char c = text.text[i];
    if (c == '/' || c == '\\') return false;
    if (c == '.' && i + 1 < text.text.size() && text.from_message[i + 1] && text.text[i + 1] == '.')
      return false;
    // The character before the "-" may be the operator's own: in "del %SUBJECT%" with the subject
    // "-r", the unmarked blank makes the "-" start a word, so it is refused, while "a-r" passes.
    if (c == '-' && (i == 0 || Is_Blank(static_cast<unsigned char>(text.text[i - 1])))) return false;
  }
  return true;
}

namespace {

// Ends the recursion of a VARIABLE or MACRO whose value names itself. Each Expand_Template_Marked
// in progress counts as one level; a field nested in an argument adds none by itself, as it is
// evaluated directly.
constexpr uint16_t kMaxTemplateDepth = 20;
constexpr uint16_t kOldFormOffset = 100;

// One field's arguments: texts with their marks and numbers.
struct FieldArguments {
  std::array<MarkedText, 3> text;
  std::array<int32_t, 3> number{};
};

bool All_Blank(std::string_view value) {
  for (char c : value)
    if (!Is_Blank(static_cast<unsigned char>(c))) return false;
  return true;
}

// A value that came from a message: marked, never expanded again.
MarkedText Message_Value(std::string_view value) {
  MarkedText out;
  out.Append(value, true);
  out.blank_value = All_Blank(value);
  return out;
}

MarkedText Plain_Value(std::string_view value) {
  MarkedText out;
  out.Append(value, false);
  return out;
}

// A value computed from the arguments: marked as a whole when any of the
// arguments it came from holds a message value.
MarkedText Derived_Value(std::string_view value, bool from_message) {
  MarkedText out;
  out.Append(value, from_message);
  out.blank_value = from_message && All_Blank(value);
  return out;
}

std::optional<PString> Line_Text(const HeapString* text) {
  if (text == nullptr || text->absent()) return std::nullopt;
  PString out;
  uint16_t pos = 1;
  Get_Rest_Of_Line(text->view(), pos, out);
  return out;
}

uint16_t Word16(int32_t n) { return static_cast<uint16_t>(n); }

PString Unsigned64_Text(uint64_t value) { return PString(std::to_string(value)); }

PString Attributes_Text(const Message& message) {
  PString out;
  for (uint16_t code = 1; code <= 32; ++code) {
    if (!message.attributes.has(code)) continue;
    out += Keyword_Name(code, kKindAttribute);
    out += ' ';
  }
  return out;
}

// Total size of the files every mask of the blank-separated list matches.
uint64_t Masks_Size(std::string_view list) {
  uint64_t total = 0;
  uint16_t pos = 1;
  PString mask;
  while (Get_Word(list, pos, mask, 255)) {
    DirSearch search;
    // A mask whose search fails adds 0, and a file matched by two masks is counted twice.
    if (search.First(mask.view(), 0x37) != 0) continue;
    for (const FoundEntry& e : search.Entries()) total += static_cast<uint64_t>(e.size);
  }
  return total;
}

// The value of a VARIABLE or MACRO of the name; nullopt when none.
std::optional<MarkedText> Named_Value(std::string_view name, Message& message) {
  // A VARIABLE that Find_Name reaches from the current statement hides a MACRO of the same name;
  // among macros the first match in the list wins.
  if (CurrentStatement != nullptr) {
    static const uint16_t kVariableCodes[] = {kStmtVARIABLE, 0};
    Statement* found = nullptr;
    if (CurrentStatement->Find_Name(found, name, kVariableCodes)) {
      if (auto* variable = dynamic_cast<VariableStatement*>(found)) {
        // A final value may hold message text, so it is handed out with its marks and not
        // expanded: a "%NAME%" inside it stays plain text.
        if (variable->value_is_final) {
          MarkedText out;
          out.text = variable->value;
          out.from_message = variable->value_marks;
          return out;
        }
        PString value = variable->value;  // the expansion may set the variable
        return Expand_Template_Marked(value.view(), message);
      }
    }
  }
  for (DataItem* item = MacroList; item != nullptr; item = item->Data_Item_Next()) {
    const HeapString* item_name = item->Get_Name();
    if (item_name == nullptr || !Keyword_Same_Text(item_name->view(), name)) continue;
    const HeapString* value = item->Get_Text();
    PString text = value != nullptr ? value->get() : PString();
    return Expand_Template_Marked(text.view(), message);
  }
  return std::nullopt;
}

// The value of a variable of the table; nullopt leaves the field as written.
std::optional<MarkedText> Table_Value(uint16_t code, Message& given, FieldArguments& args) {
  // The message has to be chosen before the offset is removed, since the next line takes away the
  // only sign of the old form. With kVarSUBJECT + 100 the subject of old_message is used; without
  // an old_message, the given message answers.
  Message& message = code >= kOldFormOffset && given.old_message != nullptr ? *given.old_message : given;
  if (code >= kOldFormOffset) code = static_cast<uint16_t>(code - kOldFormOffset);
  const MarkedText& a1 = args.text[0];
  const MarkedText& a2 = args.text[1];
  const MarkedText& a3 = args.text[2];
  int32_t n1 = args.number[0];
  int32_t n2 = args.number[1];
  int32_t n3 = args.number[2];
  auto words = [&](const HeapString* text, int32_t first, int32_t last) {
    std::string_view view = text != nullptr ? text->view() : std::string_view();
    return Message_Value(Text_Words(text != nullptr ? &view : nullptr, Word16(first), Word16(last)).view());
  };
  switch (code) {
    case kVarFROMNAME:
    case kVarTONAME:
    case kVarTIME: {
      const HeapString* text = code == kVarFROMNAME ? Message_Get_From_Name(message)
                               : code == kVarTONAME ? Message_Get_To_Name(message)
                                                    : Message_Get_Date(message);
      std::optional<PString> line = Line_Text(text);
      if (!line) return std::nullopt;
      return Message_Value(line->view());
    }
    case kVarFROM:
      return Plain_Value(Address_Part_Text(message.from_address, Word16(n1)).view());
    case kVarTO:
      return Plain_Value(Address_Part_Text(message.to_address, Word16(n1)).view());
    case kVarSUBJECT:
      return words(Message_Get_Subject(message), n1, n2);
    case kVarSYSOP:
      return Plain_Value(SysopName.view());
    case kVarSYSTEM:
      return Plain_Value(
          Address_Part_Text(message.system_address != nullptr ? *message.system_address : MainAddress,
                            Word16(n1))
              .view());
    case kVarINTLFROM:
    case kVarINTLTO: {
      // Shown with point 0; the message itself is left as it is.
      NetAddress address = code == kVarINTLFROM ? message.intl_origin : message.intl_destination;
      address.point = 0;
      return Plain_Value(Address_Part_Text(address, Word16(n1)).view());
    }
    case kVarLINE: {
      // Line number 0 leaves the field as written. A line that is not found becomes an empty
      // message value instead, and its blank_value makes Message_Parts_Safe refuse a file name
      // built with it.
      if (n1 == 0) return std::nullopt;
      const HeapString* line = Message_Get_Textline(message, Word16(n1));
      if (line == nullptr) return Message_Value("");
      return words(line, n2, n3);
    }
    case kVarPROGRAM:
      return Plain_Value(ProgramTitle);
    case kVarSYSTEMTIME:
      return Plain_Value(Date_Time_Text().view());
    case kVarLENGTH: {
      // The argument becomes a file mask for the disk search, so message text in it has to pass
      // the same test as a file name. A refused field stays as written.
      if (!Message_Parts_Safe(a1)) {
        PString line = "   Template field refused, message text in a file mask : ";
        line += a1.text;
        Log_Line(line.view(), '!');
        return std::nullopt;
      }
      return Plain_Value(Unsigned64_Text(Masks_Size(a1.text.view())).view());
    }
    case kVarMATCH:
    case kVarSEARCH:
    case kVarKLUDGE: {
      if (a1.text.empty()) return std::nullopt;
      PString pattern;
      if (code == kVarKLUDGE) pattern += '\x01';
      pattern += a1.text;
      const HeapString* line =
          Message_Find_Line(message, pattern.view(), code == kVarKLUDGE ? '\0' : '\x01', code == kVarSEARCH);
      if (line == nullptr) return Message_Value("");
      return words(line, n2, n3);
    }
    case kVarNODELIST:
      return Plain_Value(Nodelist_Names_Text(n1, n2).view());
    case kVarLOCALTIME:
      return Plain_Value(Time_Text().view());
    case kVarLOCALDATE:
      return Plain_Value(Date_Text().view());
    case kVarTONODESTR:
      return Message_Value(Nodelist_Node_Text(message.to_address, n1, n2).view());
    case kVarFROMNODESTR:
      return Message_Value(Nodelist_Node_Text(message.from_address, n1, n2).view());
    case kVarROUTENODESTR:
      return Message_Value(Nodelist_Node_Text(message.route_to, n1, n2).view());
    case kVarMSGLENGTH:
      return Plain_Value(Unsigned64_Text(Message_Text_Length(message)).view());
    case kVarATTRIBUTES: {
      MarkedText out = Plain_Value(Attributes_Text(message).view());
      out.Append(message.flags_text.view(), true);
      return out;
    }
    case kVarMSGIDFROM:
      return Plain_Value(Address_Part_Text(message.msgid_address, Word16(n1)).view());
    case kVarREPLYTO:
      return Plain_Value(Address_Part_Text(message.reply_address, Word16(n1)).view());
    case kVarROUTETO:
      return Plain_Value(Address_Part_Text(message.route_to, Word16(n1)).view());
    // Text_Substring returns bare text, so the origin of each character is lost and the result is
    // marked as a whole. Even a piece that holds only the operator's characters counts as message
    // text when a1 has a mark. The same holds for the next two cases.
    case kVarSUBSTR: {
      std::string_view text = a1.text.view();
      return Derived_Value(Text_Substring(&text, Word16(n2), Word16(n3)).view(), a1.Any_From_Message());
    }
    case kVarSUBTOKENS: {
      std::string_view text = a1.text.view();
      return Derived_Value(Text_Words(&text, Word16(n2), Word16(n3)).view(), a1.Any_From_Message());
    }
    case kVarFNSPLIT:
      return Derived_Value(Filename_Parts(a1.text.view(), Word16(n2), Word16(n3)).view(),
                           a1.Any_From_Message());
    // Only letters change and none moves, so the copy of a1 keeps marks that still fit, along with
    // its blank_value and cut. "A", 65, becomes "a", 97; characters outside A to Z stay.
    case kVarLOWER: {
      PString text = a1.text;
      for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] + 32);
      MarkedText out = a1;
      out.text = text;
      return out;
    }
    case kVarUPPER: {
      MarkedText out = a1;
      out.text = Str_Upper(a1.text.view());
      return out;
    }
    case kVarEVAL:
      return Plain_Value(Int_To_Str(Template_Eval(n1, a2.text.view(), n3)).view());
    case kVarERRORLEVEL:
      return Plain_Value(Int_To_Str(ErrorLevel).view());
    case kVarREPLACE: {
      // An empty first or second argument leaves the field as written, while an empty third one is
      // accepted. Message text in the first or the third marks the whole result.
      if (a1.text.empty() || a2.text.empty()) return std::nullopt;
      return Derived_Value(Template_Replace(a1.text.view(), a2.text.view(), a3.text.view()).view(),
                           a1.Any_From_Message() || a3.Any_From_Message());
    }
    case kVarLINECOUNT:
      return Plain_Value(Int_To_Str(Message_Count_Textlines(message)).view());
    case kVarDISKFREE: {
      // Every drive number answers for the file system of the current
      // directory; 0 when it cannot be queried.
      uint64_t total = 0;
      uint64_t free = 0;
      if (Platform_Disk_Space("", total, free) != 0) free = 0;
      return Plain_Value(Unsigned64_Text(free).view());
    }
    case kVarVIANODE: {
      NetAddress address;
      Message_Collect_Via(message, Word16(n1), address);
      return Plain_Value(Address_Part_Text(address, Word16(n2)).view());
    }
    case kVarUUDESTINATION: {
      if (n1 == 0) return std::nullopt;
      const HeapString* line = Message_Get_Textline(message, 1);
      if (line == nullptr || !Str_Match_At_Nocase("TO: ", line->view(), 1)) return Message_Value("");
      return words(line, n1, n2);
    }
    case kVarTODOMAIN:
    case kVarFROMDOMAIN: {
      uint16_t zone = code == kVarTODOMAIN ? message.to_address.zone : message.from_address.zone;
      std::optional<std::string_view> domain = Address_Domain(message.source_area, zone);
      return Plain_Value(domain ? *domain : std::string_view());
    }
    default:
      return std::nullopt;
  }
}

// Read_Template_Argument: from the position up to the next "," or "]" (not
// taken) or the end. Escaped and plain characters go into the argument and
// the field text; nested fields into the argument only.
MarkedText Read_Template_Argument(std::size_t& position, std::string_view source, Message& message,
                                  PString& field_text) {
  MarkedText argument;
  while (position < source.size() && source[position] != ',' && source[position] != ']') {
    char c = source[position];
    if (c == '%') {
      // The nested value stays out of field_text, because that text is returned unmarked when the
      // field stays as written, and message text in it would lose its marks.
      argument.Append(Evaluate_Variable(position, source, message));
    } else if (c == '\\' && position + 1 < source.size()) {
      // The escape lets an argument hold a separator: "a\,b" becomes "a,b" instead of two
      // arguments. A backslash at the very end of the source has nothing to escape and is kept by
      // the last branch.
      argument.Append(source[position + 1], false);
      field_text += source[position + 1];
      position += 2;
    } else {
      argument.Append(c, false);
      field_text += c;
      ++position;
    }
  }
  return argument;
}

}  // namespace

MarkedText Evaluate_Variable(std::size_t& position, std::string_view source, Message& message) {
  // Every evaluation keeps its own state on the stack, so nested fields in
  // arguments and values leave the caller's alone.
  PString name;
  PString field_text = "%";
  FieldArguments args;
  ++position;
  while (position < source.size() && source[position] != '%' && source[position] != '[') {
    name += Char_Upper(source[position]);
    field_text += source[position];
    ++position;
  }
  if (position < source.size() && source[position] == '[') {
    // Each round takes the "[" or "," in front of an argument. In "%SUBJECT[1,2]%" two rounds read
    // 1 and 2, and the third test stops at "]". In "[1,2,3,4]" the loop ends at the third comma,
    // no "%" follows it, and the text so far is returned as written.
    for (int i = 0; i < 3 && position < source.size() && source[position] != ']'; ++i) {
      field_text += source[position];
      ++position;
      args.text[i] = Read_Template_Argument(position, source, message, field_text);
      args.number[i] = Template_Number(args.text[i].text.view());
    }
    if (position < source.size()) {
      field_text += source[position];
      ++position;
    }
  }
  // The position is not moved back for a field that never closes, so the caller goes on behind
  // what was read. "50% of" gives "50" and then "% of" as one plain piece.
  if (position >= source.size() || source[position] != '%') return Plain_Value(field_text.view());
  field_text += '%';
  ++position;

  uint16_t code = 0;
  // The table comes first, so a VARIABLE or MACRO with the name of a built-in field is not asked,
  // even when Table_Value has no value to give.
  if (Keyword_Find(name.view(), kKindVariable, code)) {
    std::optional<MarkedText> value = Table_Value(code, message, args);
    if (!value) return Plain_Value(field_text.view());
    // A value computed from an argument that was cut is cut as well.
    for (const MarkedText& argument : args.text) value->cut = value->cut || argument.cut;
    return *value;
  }
  // An empty name between two signs is the way to write one "%": "100%%" becomes "100%".
  if (field_text.view() == "%%") return Plain_Value("%");
  std::optional<MarkedText> value = Named_Value(name.view(), message);
  return value ? *value : Plain_Value(field_text.view());
}

MarkedText Expand_Template_Marked(std::string_view source, Message& message) {
  if (TemplateDepth >= kMaxTemplateDepth) return Plain_Value(source);
  ++TemplateDepth;
  MarkedText result;
  std::size_t position = 0;
  // Stops when 255 characters are reached, even with source left, and that rest sets cut below. A
  // plain source of 300 characters stops at position 255 and is cut; one of exactly 255 is not.
  while (position < source.size() && result.text.size() < PString::kMax) {
    if (source[position] == '%') {
      result.Append(Evaluate_Variable(position, source, message));
    } else {
      result.Append(source[position], false);
      ++position;
    }
  }
  if (position < source.size()) result.cut = true;
  --TemplateDepth;
  return result;
}

// Marks and flags are dropped here, so a caller that needs Message_Parts_Safe or
// Expanded_Name_Fits has to use Expand_Template_Marked.
PString Expand_Template(std::string_view source, Message& message) {
  return Expand_Template_Marked(source, message).text;
}

}  // namespace zelnor
