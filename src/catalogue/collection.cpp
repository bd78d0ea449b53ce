/*
 * Keeps an owned, ordered list of items and mirrors each item into an optional tree node and list
 * item. An item's setters push its name and image to whichever mirrors it has. The collection
 * creates child nodes under its own node when FFillToTreeView is set. Removing an item destroys
 * it, which deletes its node.
 */
#include "catalogue/collection.h"

namespace vantor {

TuCollectionItem::TuCollectionItem(TuCollection *collection, int imageIndex)
    : FCollection(collection), FImageIndex(imageIndex)
{
}

TuCollectionItem::~TuCollectionItem()
{
    // The item owns its tree node, so Delete and Clear remove the node along with the item.
    if (FNode)
        FNode->Delete();
}

int TuCollectionItem::Index() const
{
    // Linear search in the owning collection; -1 for an item without one.
    return FCollection ? FCollection->IndexOf(this) : -1;
}

void TuCollectionItem::SetName(const QString &name)
{
    if (name == FName)
        return;
    FName = name;
    if (FNode)
        FNode->SetText(FName);
    if (FListItem)
        FListItem->SetCaption(FName);
}

void TuCollectionItem::SetImageIndex(int index)
{
    FImageIndex = index;
    if (FNode)
        FNode->SetImage(index);
    if (FListItem)
        FListItem->SetImage(index);
}

void TuCollectionItem::SetNode(TuMirrorNode *node)
{
    if (node == FNode)
        return;
    if (FNode)
        FNode->Delete();
    FNode = node;
    // The new node shows the item's current image; its text comes from whoever made it, as in Add.
    if (FNode)
        FNode->SetImage(FImageIndex);
}

void TuCollectionItem::AssignTo(TuCollectionItem &target) const
{
    // Copies only the name and enable flag, not the image index, then refreshes the target's
    // mirrors with the new name.
    target.FName = FName;
    target.FEnable = FEnable;
    if (target.FNode)
        target.FNode->SetText(target.FName);
    if (target.FListItem)
        target.FListItem->SetCaption(target.FName);
}

TuCollection::~TuCollection()
{
    // Clearing in the body destroys the items, and with them their nodes, while the collection's
    // other members still exist.
    FItems.clear();
}

TuCollectionItem *TuCollection::Items(int index) const
{
    return (index >= 0 && index < Count()) ? FItems[size_t(index)].get() : nullptr;
}

int TuCollection::IndexOf(const TuCollectionItem *item) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == item)
            return int(i);
    return -1;
}

TuCollectionItem *TuCollection::Add()
{
    FItems.push_back(NewItem());
    TuCollectionItem *item = FItems.back().get();
    if (FNode && FFillToTreeView)
        item->SetNode(FNode->AddChild(item->Name(), item));
    return item;
}

void TuCollection::Delete(int index)
{
    if (index >= 0 && index < Count())
        FItems.erase(FItems.begin() + index);
}

void TuCollection::Clear()
{
    FItems.clear();
}

void TuCollection::SetNode(TuMirrorNode *node)
{
    // Detaching deletes every item's node before the collection forgets its own.
    if (!node) {
        for (auto &item : FItems)
            item->SetNode(nullptr);
        FNode = nullptr;
        return;
    }
    FNode = node;
    FNode->SetImage(FImageIndex);
    if (FFillToTreeView)
        for (auto &item : FItems)
            item->SetNode(FNode->AddChild(item->Name(), item.get()));
}

void TuCollection::SetListItems(TuMirrorList &list)
{
    for (auto &item : FItems)
        item->SetListItem(list.AddItem(item->Name(), item->ImageIndex(), item.get()));
}

} // namespace vantor
