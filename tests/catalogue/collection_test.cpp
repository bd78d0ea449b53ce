/*
 * Tests how TUpdateItems mirrors its items into a tree through TuMirrorNode, and how AssignTo
 * copies server and update items. FakeNode logs every call into a shared FakeTree and counts live
 * nodes. Attaching a root sets its image and adds a child for each item already present. Later
 * items get their child as soon as they are added, and name or image changes are forwarded.
 * Deleting an item or detaching the root deletes the mirrored nodes.
 */
#include "catalogue/collection.h"
#include "catalogue/serverlist.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace vantor;

namespace {

// A tree that records what the collection does to its nodes.
struct FakeTree {
    QStringList log;
    // Constructions minus destructions, the stack root included, so a leaked or twice-deleted node
    // shows as a wrong count.
    int alive = 0;
};

class FakeNode : public TuMirrorNode {
public:
    FakeNode(FakeTree &tree, QString text) : tree_(tree), text_(std::move(text)) { ++tree_.alive; }
    ~FakeNode() override { --tree_.alive; }
    void SetText(const QString &text) override
    {
        text_ = text;
        tree_.log << QStringLiteral("text %1").arg(text);
    }
    void SetImage(int image) override { tree_.log << QStringLiteral("image %1 %2").arg(text_).arg(image); }
    TuMirrorNode *AddChild(const QString &text, TuCollectionItem *) override
    {
        tree_.log << QStringLiteral("child %1").arg(text);
        return new FakeNode(tree_, text);
    }
    void Delete() override
    {
        tree_.log << QStringLiteral("delete %1").arg(text_);
        // The node destroys itself, so nodes from AddChild must come from new; the stack root must
        // never receive Delete.
        delete this;
    }

private:
    FakeTree &tree_;
    QString text_;
};

TEST(Collection, MirrorsItemsIntoAnAttachedNodeAndReleasesThem)
{
    FakeTree tree;
    FakeNode root(tree, QStringLiteral("root"));
    TUpdateItems items;
    items.Add()->SetName(QStringLiteral("a"));
    items.SetNode(&root);
    // Attaching logs the root's image 7, then a child for the existing item "a" with image 8.
    EXPECT_EQ(tree.log, (QStringList{"image root 7", "child a", "image a 8"}));

    tree.log.clear();
    TUpdateItem *b = items.Add();
    b->SetName(QStringLiteral("b"));
    b->SetName(QStringLiteral("b")); // same text: no update
    b->SetImageIndex(3);
    // Add on an attached collection makes the child at once with empty text and image 8. The first
    // SetName sends "text b", the identical second one sends nothing, and SetImageIndex forwards
    // 3.
    EXPECT_EQ(tree.log, (QStringList{"child ", "image  8", "text b", "image b 3"}));
    // Root plus the nodes for "a" and "b".
    EXPECT_EQ(tree.alive, 3);

    items.Delete(0);
    EXPECT_EQ(tree.alive, 2) << "a destroyed item deletes its node";
    items.SetNode(nullptr);
    // Only b's node goes: the count of 1 is the root, which the collection leaves alone.
    EXPECT_EQ(tree.alive, 1) << "detaching deletes every mirrored node";
    EXPECT_EQ(b->Node(), nullptr);
}

TEST(Collection, AssignToCopiesTheDeclaredFields)
{
    TServerList list;
    TServerItem *from = list.Add();
    from->SetName(QStringLiteral("n"));
    from->SetPort(7000);
    from->SetHost(QStringLiteral("h"));
    from->SetGroupName(QStringLiteral("g"));
    from->SetKey(QStringLiteral("k"));
    from->SetDisplayName(QStringLiteral("d"));
    from->SetImageIndex(1);
    from->SetSrvid(QStringLiteral("9"));
    TServerItem *to = list.Add();
    from->AssignTo(*to);
    EXPECT_EQ(to->Port(), 7000);
    EXPECT_EQ(to->Host(), QStringLiteral("h"));
    EXPECT_EQ(to->GroupName(), QStringLiteral("g"));
    EXPECT_EQ(to->Key(), QStringLiteral("k"));
    EXPECT_EQ(to->DisplayName(), QStringLiteral("d"));
    EXPECT_EQ(to->ImageIndex(), 1);
    // AssignTo copies every field set here except Srvid, which stays empty on the target.
    EXPECT_TRUE(to->Srvid().isEmpty()) << "the server id is not part of the copy";

    TUpdateItems updates;
    TUpdateItem *u = updates.Add();
    u->SetName(QStringLiteral("u"));
    u->SetEnable(false);
    u->SetUrl(QStringLiteral("http://x/"));
    u->SetUPKind(dkFtp);
    u->SetDownType(dtDownIfNeed);
    TUpdateItem *v = updates.Add();
    u->AssignTo(*v);
    EXPECT_EQ(v->Name(), QStringLiteral("u"));
    EXPECT_FALSE(v->Enable());
    EXPECT_EQ(v->Url(), QStringLiteral("http://x/"));
    EXPECT_EQ(v->UPKind(), dkFtp);
    EXPECT_EQ(v->DownType(), dtDownIfNeed);
}

} // namespace
