#pragma once
// The client folder choice: use the default folder ("GameClient<channel>" in FDefaultPath) or
// pick one with the folder browser. It sets ClientPath (without a trailing separator) and closes;
// a cancelled browser leaves the dialog open. The launcher creates it at start-up; no flow opens
// it.
#include "base/values.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TFrmSelPath;
}

namespace vantor {

class TFrmSelPath : public QDialog {
    Q_OBJECT
public:
    // The folder browser: (parent, title, start folder) -> chosen folder, empty when cancelled.
    using TBrowseFn = std::function<QString(QWidget *parent, const QString &title, const QString &start)>;

    TFrmSelPath(TAppState &state, qint32 channel, QWidget *parent = nullptr);
    ~TFrmSelPath() override;

    QString FDefaultPath; // never set by the launcher
    QString FStartFolder; // preselected in the browser when set
    void SetBrowse(TBrowseFn browse) { FBrowse = std::move(browse); }

    Ui::TFrmSelPath &Form() { return *ui; }

private:
    void btndefaultClick();
    void btnselpathClick();

    std::unique_ptr<Ui::TFrmSelPath> ui;
    TAppState &FState;
    qint32 FChannel;
    TBrowseFn FBrowse;
};

} // namespace vantor
