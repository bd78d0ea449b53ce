#pragma once
// A small owning collection whose items can mirror themselves into a tree or a list view.
// The views are reached through the TuMirrorNode / TuMirrorList interfaces, so this layer needs no
// widgets; the launcher's catalogue never attaches a view (its server tree is built separately).
#include <QString>

#include <memory>
#include <vector>

namespace vantor {

class TuCollectionItem;

// One node of a tree view that mirrors a collection or an item. Delete() removes the node from
// its view, including its children, and destroys this object.
class TuMirrorNode {
public:
    virtual ~TuMirrorNode() = default;
    virtual void SetText(const QString &text) = 0;
    virtual void SetImage(int imageIndex) = 0; // image and selected image
    virtual TuMirrorNode *AddChild(const QString &text, TuCollectionItem *data) = 0;
    virtual void Delete() = 0;
};

class TuMirrorListItem {
public:
    virtual ~TuMirrorListItem() = default;
    virtual void SetCaption(const QString &caption) = 0;
    virtual void SetImage(int imageIndex) = 0;
};

class TuMirrorList {
public:
    virtual ~TuMirrorList() = default;
    // The list owns the returned item.
    virtual TuMirrorListItem *AddItem(const QString &caption, int imageIndex, TuCollectionItem *data) = 0;
};

class TuCollection;

class TuCollectionItem {
public:
    explicit TuCollectionItem(TuCollection *collection, int imageIndex = 8);
    virtual ~TuCollectionItem(); // deletes its mirrored node
    TuCollectionItem(const TuCollectionItem &) = delete;
    TuCollectionItem &operator=(const TuCollectionItem &) = delete;

    TuCollection *Collection() const { return FCollection; }
    int Index() const;

    QString Name() const { return FName; }
    void SetName(const QString &name);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);
    bool Enable() const { return FEnable; }
    void SetEnable(bool enable) { FEnable = enable; }
    TuMirrorNode *Node() const { return FNode; }
    void SetNode(TuMirrorNode *node); // deletes the old node
    TuMirrorListItem *ListItem() const { return FListItem; }
    void SetListItem(TuMirrorListItem *item) { FListItem = item; }

    // Copies Name and Enable, then refreshes the target's node text and list caption.
    virtual void AssignTo(TuCollectionItem &target) const;

private:
    friend class TuCollection;
    TuCollection *FCollection;
    TuMirrorNode *FNode = nullptr;
    TuMirrorListItem *FListItem = nullptr;
    int FImageIndex;
    bool FEnable = true;
    QString FName;
};

class TuCollection {
public:
    explicit TuCollection(void *owner = nullptr) : FOwner(owner) {}
    virtual ~TuCollection();
    TuCollection(const TuCollection &) = delete;
    TuCollection &operator=(const TuCollection &) = delete;

    int Count() const { return int(FItems.size()); }
    // nullptr when index is out of range.
    TuCollectionItem *Items(int index) const;
    int IndexOf(const TuCollectionItem *item) const;
    // Creates an item at the end; with a node and FillToTreeView it also gets a child node.
    TuCollectionItem *Add();
    void Delete(int index);
    void Clear();

    void *Owner() const { return FOwner; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index) { FImageIndex = index; }
    bool FillToTreeView() const { return FFillToTreeView; }
    void SetFillToTreeView(bool fill) { FFillToTreeView = fill; }
    TuMirrorNode *Node() const { return FNode; }
    // A node gets the collection's image and, with FillToTreeView, one child per item.
    // nullptr deletes every mirrored node of the items.
    void SetNode(TuMirrorNode *node);
    // One list item per item: caption = name, image = the item's image, data = the item.
    void SetListItems(TuMirrorList &list);

protected:
    // Makes one item of the collection's class.
    virtual std::unique_ptr<TuCollectionItem> NewItem() { return std::make_unique<TuCollectionItem>(this); }

private:
    std::vector<std::unique_ptr<TuCollectionItem>> FItems;
    int FImageIndex = 7;
    void *FOwner = nullptr;
    TuMirrorNode *FNode = nullptr;
    bool FFillToTreeView = true;
};

} // namespace vantor
