/*
 * Builds a block of text lines from a template and puts it into a message. The template is read
 * line by line from the operator's file or a built-in one, and each line is expanded for the
 * message. The new lines form a separate chain that is linked in only after the last line has been
 * read, so running out of memory on the way leaves the message's lines as they were.
 */
#include "templates/text_header.h"

#include <memory>
#include <new>

#include "base/file_access.h"
#include "base/log.h"
#include "base/pstring.h"
#include "base/streams.h"
#include "core/message.h"
#include "platform/file_io.h"
#include "templates/template_expansion.h"

namespace zelnor {

namespace {

constexpr uint16_t kTemplateBufferSize = 2048;

bool Is_Line_End_Char(char c) { return c == '\r' || c == '\n'; }

// The line expanded for the message; a result over 255 characters is cut
// before the line end, which it keeps.
PString Expand_Line(const PString& line, Message& message) {
  std::size_t body = line.size();
  if (body > 0 && Is_Line_End_Char(line[body - 1])) --body;
  PString expanded = Expand_Template(line.view().substr(0, body), message);
  if (body < line.size()) {
    // One place is kept free for the line end, which a full PString couldn't take.
    expanded.truncate(PString::kMax - 1);
    expanded += line[body];
  }
  return expanded;
}

std::unique_ptr<BufferedStream> Open_Template(const HeapString* file_name, uint16_t kind, bool no_follow) {
  if (file_name != nullptr && file_name->size() > 0 && File_Exists(file_name->view(), 0x37, 0)) {
    auto file = std::make_unique<FileReadStream>();
    const uint16_t mode =
        no_follow ? static_cast<uint16_t>(OpenReadDenyNone | kOpenNoFollow) : OpenReadDenyNone;
    // A file that exists but can't be opened doesn't end the search: the built-in template is
    // tried next, unless `kind` is 0.
    if (file->FileStream_Open(kTemplateBufferSize, file_name->view(), mode, 0, false)) return file;
  }
  if (kind != 0) {
    auto builtin = std::make_unique<TemplateStream>();
    if (builtin->TemplateStream_Init(kTemplateBufferSize, kind)) return builtin;
  }
  return nullptr;
}

}  // namespace

void Add_Text_Header(Message& message, const HeapString* file_name, uint16_t kind, uint16_t position,
                     bool no_follow) {
  std::unique_ptr<BufferedStream> stream = Open_Template(file_name, kind, no_follow);
  if (!stream) return;
  TextLine* first = nullptr;
  TextLine* last = nullptr;
  PString line;
  bool saw_nul = false;
  uint16_t err = 0;
  try {
    while (stream->Buffered_Read_Line(line, saw_nul)) {
      if (line.size() == 1 && line[0] == '\n') continue;
      // The node has an owner until its text is set, because expanding or copying may throw; after
      // release() the chain from `first` owns it, and the handler frees that chain.
      auto node = std::make_unique<TextLine>();
      node->text = New_Str(Expand_Line(line, message).view());
      TextLine* added = node.release();
      if (first == nullptr)
        first = added;
      else
        last->next = added;
      last = added;
    }
  } catch (const std::bad_alloc&) {
    Text_Lines_Free(first);
    stream->Done(err);
    Report_Error(1000, " in Adding TextHeader ");
    return;
  }
  // With no lines read, `first` and `last` are null and there is nothing to link in.
  if (first != nullptr) Message_Insert_Lines(message, first, last, position);
  stream->Done(err);
}

void Add_Text_Header_To_Message(Message& source, Message& target, const HeapString* file_name, uint16_t kind,
                                uint16_t position) {
  // The header goes in before the content moves, so its fields and `position` refer to the target
  // without the source's lines.
  Add_Text_Header(target, file_name, kind, position);
  Message_Move_Content(source, target);
}

}  // namespace zelnor
