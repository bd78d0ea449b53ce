/*
 * Gives catalogue items their copy and conversion behaviour. A server item maps its state to a
 * display suffix and copies its connection fields onto another server item. An update item copies
 * its fields and converts to and from the TUpdateEntry record the update layer uses, and the
 * update collection counts its items by download type.
 */
#include "catalogue/serverlist.h"

namespace vantor {

QString TServerItem::StateText() const
{
    // States 1 to 4 each map to a fixed suffix; any other value, including the default 0, gives an
    // empty suffix.
    switch (FState) {
    case 1:
        return QStringLiteral("-新服");
    case 2:
        return QStringLiteral("-畅通");
    case 3:
        return QStringLiteral("-爆满");
    case 4:
        return QStringLiteral("-维护");
    default:
        return QString();
    }
}

void TServerItem::AssignTo(TuCollectionItem &target) const
{
    // A target of another item type is left unchanged, and the base members are not copied here.
    if (auto *t = dynamic_cast<TServerItem *>(&target)) {
        t->FPort = FPort;
        t->FHost = FHost;
        t->FServerName = FServerName;
        t->FGroupName = FGroupName;
        t->FKey = FKey;
        t->FDisplayName = FDisplayName;
        t->SetImageIndex(ImageIndex());
    }
}

void TUpdateItem::AssignTo(TuCollectionItem &target) const
{
    // For a target that is not an update item, only the base members are copied, by the call
    // below.
    if (auto *t = dynamic_cast<TUpdateItem *>(&target)) {
        t->FUrl = FUrl;
        t->FCode = FCode;
        t->FZip = FZip;
        t->FFileName = FFileName;
        t->FPath = FPath;
        t->FUPKind = FUPKind;
        t->FDownType = FDownType;
    }
    TuCollectionItem::AssignTo(target); // name and Enable
}

TUpdateEntry TUpdateItem::Entry() const
{
    TUpdateEntry e;
    e.Url = FUrl;
    e.Code = FCode;
    e.Zip = FZip;
    e.FileName = FFileName;
    e.Path = FPath;
    e.UPKind = FUPKind;
    e.DownType = FDownType;
    // Enable is kept by the base item, so it is read and set through its accessors; Entry and
    // SetEntry then round-trip every member of the record.
    e.Enable = Enable();
    return e;
}

void TUpdateItem::SetEntry(const TUpdateEntry &entry)
{
    FUrl = entry.Url;
    FCode = entry.Code;
    FZip = entry.Zip;
    FFileName = entry.FileName;
    FPath = entry.Path;
    FUPKind = entry.UPKind;
    FDownType = entry.DownType;
    SetEnable(entry.Enable);
}

int TUpdateItems::CountOf(TutDownType type) const
{
    int n = 0;
    // Walks every item, so the cost grows with the collection's size.
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->DownType() == type)
            ++n;
    return n;
}

} // namespace vantor
