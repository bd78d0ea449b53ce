#pragma once
// The real-name dialog: the true name and identity card number of an unverified account's holder.
// Made by the login for one series of attempts, modal, on top of every window. It destroys itself
// when it closes (create it with new), and destroying it logs the player out (UserId and SmallId
// cleared), whatever the outcome, so the next start logs in again.
#include "account/accountclient.h"
#include "gui/messagebox.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TFrmRealName;
}

namespace vantor {

class TFrmRealName : public QDialog {
    Q_OBJECT
public:
    TFrmRealName(TAccountClient *client, QWidget *parent = nullptr);
    ~TFrmRealName() override; // FormDestroy

    void SetMessageBox(TMessageBoxFn box) { FMessageBox = std::move(box); }
    Ui::TFrmRealName &Form() { return *ui; }

    void Button1Click();

protected:
    void showEvent(QShowEvent *event) override; // FormShow

private:
    std::unique_ptr<Ui::TFrmRealName> ui;
    QPointer<TAccountClient> FClient;
    TMessageBoxFn FMessageBox;
};

} // namespace vantor
