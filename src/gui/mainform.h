#pragma once
// TMainForm: the skinned main window. It builds its controls from the skin block appended to the
// launcher's executable and hands them, bound by exact class, to the controller.
#include "base/values.h"
#include "format/exeinfo.h"
#include "gui/controls.h"
#include "gui/iuapplication.h"
#include "gui/skinclasses.h"

#include <QByteArrayView>
#include <QPointer>

#include <optional>
#include <vector>

namespace vantor {

class TSplashForm_Login_Vantorix;

class TMainForm : public TuForm {
    Q_OBJECT
public:
    // `host` is the controller (may be null: then nothing is handed over and nothing is opened);
    // `splash` the splash window lying under this one (may be null).
    // `state` is the controller's (may be null: the window keeps its own): the window sets
    // uHomePath and TrueColorDisplay in it.
    explicit TMainForm(IuMainFormHost *host = nullptr, TSplashForm_Login_Vantorix *splash = nullptr,
                       TAppState *state = nullptr, QWidget *parent = nullptr);
    ~TMainForm() override;

    bool SkinLoaded() const { return skinLoaded_; }
    // Whether the desktop composed windows when the skin was built: without it the colour-keyed
    // form is drawn opaque and cut to its pictures' shape (mask()).
    bool Composited() const { return composited_; }

    // The creation handler: sets uHomePath, loads the skin from the running executable, makes this
    // the controller's main window and calls the controller's Open.
    void FormCreate(const TExecutableStructure &record);

    // Reads the skin block of the running executable (located by its identity record) and builds
    // the window from it. A missing or unreadable block leaves the design-time window.
    void LoadFromSkinData(const TExecutableStructure &record);
    // The same from a given launcher file (tests, tools).
    void LoadFromExecutable(const QString &executable);
    // From an enciphered, compressed skin block.
    void LoadFromSkinBlock(QByteArrayView block);
    // From a component stream. Damage ends the reading; whatever was read stays and is bound.
    void LoadFromSkinStream(QByteArrayView stream);

    // The controls in component order, and what was handed to the controller.
    const std::vector<QWidget *> &Components() const { return components_; }
    const TBoundControls &BoundControls() const { return bound_; }
    const TSkinBuildReport &BuildReport() const { return report_; }

    TSplashForm_Login_Vantorix *Splash() const;
    void SetSplash(TSplashForm_Login_Vantorix *splash);

    // Node colouring of the server tree: groups yellow; server nodes lime while active, red
    // otherwise; the selected node bold.
    static void ColourNode(const QTreeWidgetItem *node, bool selected, QFont &font, QColor &color);

    // Edit focus handlers bound to the account and password edits.
    static void AccountEnter(TuEdit *edit);
    static void PasswordEnter(TuEdit *edit);
    static void EditExit(TuEdit *edit);

    // Design-time values, applied before the skin.
    static constexpr int kDesignClientWidth = 867;
    static constexpr int kDesignClientHeight = 461;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    // The same, each form of the skin let go once the next is made (block, stream, tree): a skin
    // may be tens of megabytes in each.
    void LoadFromOwnedBlock(std::optional<QByteArray> block);

    void BuildFrom(const skin::Object *root);
    void BindControls();
    void CentreOnDesktop();
    // The form's shape without a compositor: the opaque pixels of its pictures and the controls.
    void ShapeToControls();
    void FollowSplash();

    IuMainFormHost *host_;
    TAppState ownState_;
    QPointer<TSplashForm_Login_Vantorix> splash_;
    TAppState *state_;
    bool skinLoaded_ = false;
    bool composited_ = true;
    std::vector<QWidget *> components_;
    TBoundControls bound_;
    TSkinBuildReport report_;
};

} // namespace vantor
