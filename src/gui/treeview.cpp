/*
 * A single-column, read-only tree whose owner can refuse changes of the current node and restyle
 * nodes through std::function members. Each user path to a new current node asks first: mouse
 * presses, left-button drags, event-driven selection commands and keyboard cursor moves go through
 * ChangeAllowed, and type-ahead calls OnChanging directly. A refused event is accepted without
 * reaching QTreeWidget, so neither selection nor current index moves. OnChange is fed from
 * currentItemChanged.
 */
#include "gui/treeview.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace vantor {

namespace {

// Lets the tree's owner recolour and embolden nodes while Qt still draws them.
class NodeDelegate : public QStyledItemDelegate {
public:
    explicit NodeDelegate(TuTreeView *tree) : QStyledItemDelegate(tree), FTree(tree) {}

protected:
    // Runs the base first so the option already holds the item's own font and palette; the
    // callback then edits copies of that font and of the tree's FontColor. A valid colour goes
    // into both Text and HighlightedText, so a recoloured node keeps its colour while selected.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        QColor color = FTree->FontColor();
        if (!FTree->OnAdvancedCustomDrawItem)
            return;
        const QTreeWidgetItem *node = FTree->itemFromIndex(index);
        if (!node)
            return;
        const bool selected = option->state.testFlag(QStyle::State_Selected);
        QFont font = option->font;
        FTree->OnAdvancedCustomDrawItem(node, selected, font, color);
        option->font = font;
        if (color.isValid()) {
            option->palette.setColor(QPalette::Text, color);
            option->palette.setColor(QPalette::HighlightedText, color);
        }
    }

private:
    TuTreeView *FTree;
};

} // namespace

TuTreeView::TuTreeView(QWidget *parent) : QTreeWidget(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers); // read-only
    setRootIsDecorated(false);                          // no lines at the root
    setFrameShape(QFrame::NoFrame);                     // no bevels, no border
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Selection stays visible when the tree has no focus.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
    // The delegate is parented to the tree, which deletes it.
    setItemDelegate(new NodeDelegate(this));
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current, QTreeWidgetItem *) {
        if (OnChange)
            OnChange(current);
    });
}

void TuTreeView::SetFontColor(const QColor &color)
{
    FFontColor = color;
    QPalette pal = palette();
    // An invalid colour is still stored but leaves the palette's text colour as it was; the
    // viewport repaint shows the change at once.
    if (color.isValid())
        pal.setColor(QPalette::Text, color);
    setPalette(pal);
    viewport()->update();
}

bool TuTreeView::ChangeAllowed(const QModelIndex &to) const
{
    // Clicks on empty space (invalid index) and on the current node are never put to OnChanging,
    // so the callback only sees real changes.
    if (!OnChanging || !to.isValid() || to == currentIndex())
        return true;
    return OnChanging(itemFromIndex(to));
}

void TuTreeView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    // A refused press is accepted without the base handler, so the node under the mouse becomes
    // neither current nor selected; OnMouseDown is still called either way.
    if (ChangeAllowed(at))
        QTreeWidget::mousePressEvent(event);
    else
        event->accept();
    if (OnMouseDown)
        OnMouseDown(event->button(), event->position().toPoint());
}

void TuTreeView::mouseMoveEvent(QMouseEvent *event)
{
    // Dragging with a button down moves the current item without asking.
    if ((event->buttons() & Qt::LeftButton) && !ChangeAllowed(indexAt(event->position().toPoint()))) {
        event->accept();
        return;
    }
    QTreeWidget::mouseMoveEvent(event);
}

void TuTreeView::keyboardSearch(const QString &search)
{
    // Type-ahead selects the first matching item; it is refused like any other change.
    if (OnChanging && !OnChanging(currentItem()))
        return;
    // The callback gets the current item, as the matching item is found only inside the base
    // search.
    QTreeWidget::keyboardSearch(search);
}

QItemSelectionModel::SelectionFlags TuTreeView::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    // Programmatic selection (event == nullptr) is the owner's business and never refused.
    if (event && !ChangeAllowed(index))
        return QItemSelectionModel::NoUpdate;
    return QTreeWidget::selectionCommand(index, event);
}

QModelIndex TuTreeView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Keyboard moves: the base computes the target, and a refused one returns the current index,
    // leaving the cursor in place.
    const QModelIndex to = QTreeWidget::moveCursor(cursorAction, modifiers);
    return ChangeAllowed(to) ? to : currentIndex();
}

} // namespace vantor
