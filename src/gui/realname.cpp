#include "gui/realname.h"

#include "account/accountclient.h"
#include "ui_realname.h"

namespace vantor {

TFrmRealName::TFrmRealName(TAccountClient *client, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TFrmRealName>()), FClient(client)
{
    ui->setupUi(this);
    // However it ends (buttons, close box, Escape), the dialog goes, and with it the login.
    setAttribute(Qt::WA_DeleteOnClose);
    connect(this, &QDialog::finished, this, &QObject::deleteLater);
    connect(ui->Button1, &QPushButton::clicked, this, &TFrmRealName::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::close);
}

TFrmRealName::~TFrmRealName()
{
    if (FClient)
        FClient->ForgetLogin();
}

void TFrmRealName::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    raise();
}

void TFrmRealName::Button1Click()
{
    if (!FClient)
        return;
    QPointer<TFrmRealName> self(this);
    // The inputs go as typed: the service decides.
    FClient->RealNameParam(ui->editCardName->text(), ui->EditCardId->text(), [self](bool ok) {
        if (!ok || !self)
            return;
        // The box outlives the dialog's close; it belongs to the window behind the dialog.
        QWidget *owner = self->parentWidget();
        const TMessageBoxFn box = self->FMessageBox;
        self->close();
        ShowNotice(box, owner,
                   TNotice{TNoticeIcon::Information, QStringLiteral("实名认证成功"),
                           QStringLiteral("已完成认证！请重新登录进入游戏")});
    });
}

} // namespace vantor
