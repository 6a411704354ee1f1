/*
 * Keeps the texts as compile-time string literals and picks one by number. The STARS and
 * OLD_HEADER macros stand between adjacent literals, so the compiler joins the pieces into one
 * constant and no text is assembled at run time. The returned views point at static storage and
 * stay valid for the whole run.
 */
#include "base/builtin_templates.h"

namespace zelnor {
namespace {

// Has to be a macro: the compiler joins adjacent literals, but not a literal and a constexpr
// string_view. With its CR LF the row is 71 bytes.
#define STARS "*********************************************************************\r\n"

// The original header block shared by kinds 2 to 6.
#define OLD_HEADER                          \
  " Original Message Header\r\n"            \
  " Time    : %OLDTime%\r\n"                \
  " From    : %OLDFROMNAME%  %OLDFROM%\r\n" \
  " To      : %OLDTONAME%  %OLDTO%\r\n"     \
  " Subject : %OLDSUBJECT%\r\n"             \
  " INTL    : %OLDINTLTO%  %OLDINTLFROM%\r\n" STARS

// Cannot use OLD_HEADER: the fields here begin with %Old, those of the macro with %OLD.
constexpr std::string_view kHeaderOnly = STARS
    " Original Message Header\r\n"
    " Time    : %OldTime%\r\n"
    " From    : %OldFROMNAME%  %OldFROM%\r\n"
    " To      : %OldTONAME%  %OldTO%\r\n"
    " Subject : %OldSUBJECT%\r\n"
    " INTL    : %OldINTLTO%  %OldINTLFROM%\r\n" STARS;

constexpr std::string_view kBounce = STARS
    "This Message was bounced at %SYSTEM% maybe due to an\r\n"
    " Unknown Destination or a similiar failure.\r\n" STARS OLD_HEADER;

constexpr std::string_view kForward = STARS
    " This Message was forwarded to You at %SYSTEM% maybe due to an\r\n"
    " Unknown Origin or a similiar failure. Do not reply via this System\r\n" STARS OLD_HEADER;

constexpr std::string_view kReaddressedToYou =
    STARS " This Message was ReAdressed to You at %SYSTEM% \r\n" STARS OLD_HEADER;

constexpr std::string_view kOriginReaddressed =
    STARS " The Origin of this Message was ReAdressed at %SYSTEM% \r\n" STARS OLD_HEADER;

constexpr std::string_view kReturn =
    STARS " This Return Message was Created at %SYSTEM% \r\n" STARS OLD_HEADER;

constexpr std::string_view kReminder = STARS
    " %SYSOP% is sending you this message as reminder for something\r\n"
    " ZELNOR can't know of. Please ask %SYSOP% to add an accurate\r\n"
    " template in his ZELNOR configuration for this option.\r\n"
    "\r\n"
    " %PROGRAM% on %FROM%\r\n" STARS;

#undef OLD_HEADER
#undef STARS

// Positions are 16-bit; every text is far below that.
static_assert(kForward.size() < 65535);

}  // namespace

std::string_view Default_Template_Text(uint16_t kind) {
  switch (kind) {
    case TemplateBounce:
      return kBounce;
    case TemplateForward:
      return kForward;
    case TemplateReaddressedToYou:
      return kReaddressedToYou;
    case TemplateOriginReaddressed:
      return kOriginReaddressed;
    case TemplateReturn:
      return kReturn;
    case TemplateReminder:
      return kReminder;
    // Kind 1 has no case of its own and comes here together with 0 and 8 upwards.
    default:
      return kHeaderOnly;
  }
}

}  // namespace zelnor
