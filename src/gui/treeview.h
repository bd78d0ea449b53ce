#pragma once
// TuTreeView: the server tree of the skin.
#include <QTreeWidget>

#include <functional>

namespace vantor {

class TuTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TuTreeView(QWidget *parent = nullptr);

    // Called before the current node changes (by mouse or keyboard); returning false keeps the
    // current node. Unset: every change is allowed.
    std::function<bool(QTreeWidgetItem *to)> OnChanging;
    // Called after the current node changed (to may be null when the tree was cleared).
    std::function<void(QTreeWidgetItem *to)> OnChange;
    // Called for every mouse press on the tree, after the tree's own handling.
    std::function<void(Qt::MouseButton button, QPoint pos)> OnMouseDown;
    // Custom item drawing: may change the font (colour via foreground, style) used for a node.
    // `selected` tells whether the node is drawn selected. Default drawing stays on.
    std::function<void(const QTreeWidgetItem *node, bool selected, QFont &font, QColor &color)>
        OnAdvancedCustomDrawItem;

    // Font colour for nodes without a custom colour (the skin's Font.Color).
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor &color);

    // Type-ahead: refused like any other change while changes are refused.
    void keyboardSearch(const QString &search) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    bool ChangeAllowed(const QModelIndex &to) const;

    QColor FFontColor;
};

} // namespace vantor
