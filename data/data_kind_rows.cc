// The data kinds this folder builds. A kind of the language without a row
// here is refused while it is read.
#include "base/keyword_codes.h"
#include "data/address_items.h"
#include "data/data_item_factory.h"
#include "data/name_items.h"
#include "data/nodelist_item.h"
#include "data/nodelist_version7.h"
#include "data/text_file_items.h"
#include "data/time_items.h"

namespace zelnor {

namespace {

// Each row pairs a keyword code with the functions that create and read its item. The template
// form casts the item back to its T, so `construct` must be given an item from the `make` of the
// same row. A row without the last argument takes kConfigurationOnly, so a new kind stays closed
// to message text until kRunTimeAllowed is written: from a message, Data_Add_Line refuses a
// NODELIST line but reads an ADDRESS line. The nodelist rows are spelled out because their readers
// are free functions, which the member-pointer templates cannot take; NODELIST and NODELIST4D
// share one reader and differ in `make`.
const DataKindRow kDataKinds[] = {
    Data_Kind_Row<AddressItem, &AddressItem::Address_Item_Init>(kStmtADDRESS, kRunTimeAllowed),
    Data_Kind_Row<ReaddressListItem, &ReaddressListItem::ReaddressList_Item_Init>(kStmtREADDRESSLIST,
                                                                                  kRunTimeAllowed),
    Data_Kind_Row<RoutingItem, &RoutingItem::Routing_Item_Init>(kStmtROUTING, kRunTimeAllowed),
    Data_Kind_Row<SystemItem, &SystemItem::System_Item_Init>(kStmtSYSTEM, kRunTimeAllowed),
    Data_Kind_Row<PointItem, &PointItem::Point_Item_Init>(kStmtPOINT, kRunTimeAllowed),
    Data_Kind_Row<AttributeItem, &AttributeItem::Attribute_Item_Init>(kStmtATTRIBUTE, kRunTimeAllowed),
    Data_Kind_Row<AddressAttrItem, &AddressAttrItem::AddressAttr_Item_Init>(kStmtADDRESSATTR,
                                                                            kRunTimeAllowed),
    // Kinds that test files, texts and numbers; the packer of a node.
    Data_Kind_Row<StringsItem, &StringsItem::Strings_Item_Init>(kStmtSTRINGS),
    Data_Kind_Row<AddressPackerItem, &AddressPackerItem::AddressPacker_Item_Init>(kStmtADDRESSPACKER),
    Data_Kind_Row<FilesItem, &FilesItem::Files_Item_Init>(kStmtFILES),
    Data_Kind_Row<SubjectAddressItem, &SubjectAddressItem::SubjectAddress_Item_Init>(kStmtSUBJECTADDRESS),
    Data_Kind_Row<ConditionItem, &ConditionItem::Condition_Item_Init>(kStmtCONDITION),
    Data_Kind_Row<FileAgeItem, &FileAgeItem::FileAge_Item_Init>(kStmtFILEAGE),
    // Name kinds: only those without side effects or secrets may be built
    // from a message's text at run time.
    Data_Kind_Row<AddressNameItem, &AddressNameItem::AddressName_Item_Init>(kStmtADDRESSNAME,
                                                                            kRunTimeAllowed),
    Data_Kind_Row<RenameItem, &RenameItem::Rename_Item_Init>(kStmtRENAME, kRunTimeAllowed),
    Data_Kind_Row<ReaddressNameItem, &ReaddressNameItem::ReaddressName_Item_Init>(kStmtREADDRESSNAME,
                                                                                  kRunTimeAllowed),
    Data_Kind_Row<NameItem, &NameItem::Name_Item_Init>(kStmtNAME, kRunTimeAllowed),
    Data_Kind_Row<PasswordNameItem, &PasswordNameItem::PasswordName_Item_Init>(kStmtPASSWORDNAME),
    Data_Kind_Row<PasswordAddressItem, &PasswordAddressItem::PasswordAddress_Item_Init>(kStmtPASSWORDADDRESS),
    Data_Kind_Row<PathItem, &PathItem::Path_Item_Init>(kStmtPATH),
    Data_Kind_Row<AliasItem, &AliasItem::Alias_Item_Init>(kStmtALIAS),
    Data_Kind_Row<FileAreasItem, &FileAreasItem::FileAreas_Item_Init>(kStmtFILEAREAS),
    Data_Kind_Row<MacroItem, &MacroItem::Macro_Item_Init>(kStmtMACRO),
    // Time, age, length and event kinds.
    Data_Kind_Row<LengthAddressItem, &LengthAddressItem::LengthAddress_Item_Init>(kStmtLENGTHADDRESS),
    Data_Kind_Row<MessageLengthItem, &MessageLengthItem::MessageLength_Item_Init>(kStmtMESSAGELENGTH),
    Data_Kind_Row<MessageAgeItem, &MessageAgeItem::MessageAge_Item_Init>(kStmtMESSAGEAGE),
    Data_Kind_Row<ProcessAgeItem, &ProcessAgeItem::ProcessAge_Item_Init>(kStmtPROCESSAGE),
    Data_Kind_Row<TimeslotItem, &TimeslotItem::Timeslot_Item_Init>(kStmtTIMESLOT),
    Data_Kind_Row<DayOfWeekItem, &DayOfWeekItem::DayOfWeek_Item_Init>(kStmtDAYOFWEEK),
    Data_Kind_Row<DateItem, &DateItem::Date_Item_Init>(kStmtDATE),
    Data_Kind_Row<DateAddressItem, &DateAddressItem::DateAddress_Item_Init>(kStmtDATEADDRESS),
    Data_Kind_Row<EventItem, &EventItem::Event_Item_Init>(kStmtEVENT),
    {kStmtNODELIST, &New_Nodelist_Item, [](DataItem& item, Statement&) { return Nodelist_Item_Init(item); },
     kConfigurationOnly},
    {kStmtNODELIST4D, &New_Nodelist4D_Item,
     [](DataItem& item, Statement&) { return Nodelist_Item_Init(item); }, kConfigurationOnly},
    {kStmtVERSION7, &New_Version7_Item, [](DataItem& item, Statement&) { return Version7_Item_Init(item); },
     kConfigurationOnly},
};

}  // namespace

// The span takes its length from the array's type, so a row added above is counted without a
// further change and needs no end mark, unlike DataKindCodes, which ends with 0. The span owns
// nothing; it points at static storage, so it and a row pointer taken from it stay valid for the
// whole run. The array is local to its file, which leaves this function as the way to reach it.
// Kinds built in folders above are added through Register_Data_Kind_Rows, so a kind absent from
// this span may still have a row.
std::span<const DataKindRow> Data_Kind_Rows() { return kDataKinds; }

}  // namespace zelnor
