// The data kinds this folder builds. A kind of the language without a row
// here is refused while it is read.
#include "base/keyword_codes.h"
#include "data/address_items.h"
#include "data/data_item_factory.h"
#include "data/nodelist_item.h"
#include "data/nodelist_version7.h"
#include "data/special_items.h"

namespace zelnor {

namespace {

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
    Data_Kind_Row<StringsItem, &StringsItem::Strings_Item_Init>(kStmtSTRINGS),
    Data_Kind_Row<AddressPackerItem, &AddressPackerItem::AddressPacker_Item_Init>(kStmtADDRESSPACKER),
    Data_Kind_Row<FilesItem, &FilesItem::Files_Item_Init>(kStmtFILES),
    Data_Kind_Row<SubjectAddressItem, &SubjectAddressItem::SubjectAddress_Item_Init>(kStmtSUBJECTADDRESS),
    Data_Kind_Row<ConditionItem, &ConditionItem::Condition_Item_Init>(kStmtCONDITION),
    Data_Kind_Row<FileAgeItem, &FileAgeItem::FileAge_Item_Init>(kStmtFILEAGE),
    {kStmtNODELIST, &New_Nodelist_Item, [](DataItem& item, Statement&) { return Nodelist_Item_Init(item); },
     kConfigurationOnly},
    {kStmtNODELIST4D, &New_Nodelist4D_Item, [](DataItem& item, Statement&) { return Nodelist_Item_Init(item); },
     kConfigurationOnly},
    {kStmtVERSION7, &New_Version7_Item, [](DataItem& item, Statement&) { return Version7_Item_Init(item); },
     kConfigurationOnly},
};

}  // namespace

std::span<const DataKindRow> Data_Kind_Rows() { return kDataKinds; }

}  // namespace zelnor
