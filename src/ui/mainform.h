#pragma once
// TMainForm: the skinned main window. It builds its controls from the skin block appended to the
// launcher's executable and hands them, bound by exact class, to the controller.
#include "ui/controls.h"
#include "ui/iuapplication.h"
#include "ui/skinclasses.h"

#include <QByteArrayView>
#include <QPointer>

#include <vector>

namespace vantor {

class TSplashForm_Login_Vantorix;

class TMainForm : public TuForm {
    Q_OBJECT
public:
    // `host` is the controller (may be null: then nothing is handed over and nothing is opened);
    // `splash` the splash window lying under this one (may be null).
    explicit TMainForm(IuMainFormHost *host = nullptr, TSplashForm_Login_Vantorix *splash = nullptr,
                       QWidget *parent = nullptr);
    ~TMainForm() override;

    bool SkinLoaded() const { return skinLoaded_; }

    // The creation handler: sets uHomePath, loads the skin from the running executable, makes this
    // the controller's main window and calls the controller's Open.
    void FormCreate();

    // Reads the skin block of the running executable (located by its identity record) and builds
    // the window from it. A missing or unreadable block leaves the design-time window.
    void LoadFromSkinData();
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
    void BuildFrom(const skin::Object *root);
    void BindControls();
    void CentreOnDesktop();
    void FollowSplash();

    IuMainFormHost *host_;
    QPointer<TSplashForm_Login_Vantorix> splash_;
    bool skinLoaded_ = false;
    std::vector<QWidget *> components_;
    TBoundControls bound_;
    TSkinBuildReport report_;
};

} // namespace vantor
