#pragma once
// TuClientApp: the launcher's controller, owned by `main`. It builds the services (catalogue and its
// retrieval, the gate link, the account client, the play sequence, the process monitor, the main
// window's presenter), owns the state values and the network manager, connects their signals, and
// runs the start-up steps once the main window has opened.
#include "app/startupsteps.h"
#include "base/values.h"
#include "format/exeinfo.h"
#include "gui/mainpresenter.h"

#include <QObject>
#include <QStringList>

#include <memory>

class QNetworkAccessManager;

namespace vantor {

class IuPrompter;
class TDMKernelMonitor;
class TServerInfo;
class TCatalogueRetrieval;
class TAccountClient;
class TPlaySequence;
class TSelfUpdate;
class TServerSelect;
namespace net {
class TServerLink;
}

class TuClientApp : public QObject {
    Q_OBJECT
public:
    // `record` is the launcher's identity record, read once at start-up. `prompter` answers every
    // question and notice (must outlive the controller); null: the real message boxes.
    explicit TuClientApp(const TExecutableStructure &record, IuPrompter *prompter = nullptr, QObject *parent = nullptr);
    ~TuClientApp() override;

    TAppState &State() { return FState; }
    const TExecutableStructure &ExecutableStructure() const { return FRecord; }
    QString Title() const { return FRecord.sTitle; }
    QString SettingsFile() const { return FSettingsFile; }

    TMainPresenter &Presenter() { return *FPresenter; }
    TCatalogueRetrieval *Retrieval() const { return FRetrieval; }
    net::TServerLink *Link() const { return FLink; }
    TAccountClient *Account() const { return FAccount; }
    TPlaySequence *Play() const { return FPlay; }
    int MaxClient() const;
    // The running game clients this launcher started (the splash window keeps and reaps them).
    void SetGameProcessList(QStringList *list) { FGameProcesses = list; }

    // Asks the launcher to end: the message loop ends as soon as it runs.
    void Terminate();
    bool Terminating() const { return FTerminating; }

private:
    TStartupWorks Works();
    TPlayOutcome StartGameClient();

    TExecutableStructure FRecord;
    TAppState FState;
    QString FSettingsFile;
    std::unique_ptr<IuPrompter> FOwnPrompter;
    std::unique_ptr<QNetworkAccessManager> FNetwork;
    std::unique_ptr<TServerInfo> FServerInfo;
    TCatalogueRetrieval *FRetrieval = nullptr;
    net::TServerLink *FLink = nullptr;
    TServerSelect *FServerSelect = nullptr; // the link's child
    TAccountClient *FAccount = nullptr;
    TPlaySequence *FPlay = nullptr;
    TDMKernelMonitor *FMonitor = nullptr;
    TMainPresenter *FPresenter = nullptr;
    std::unique_ptr<TSelfUpdate> FSelfUpdate;
    TWorkSequence *FStartup = nullptr;
    bool FStartupBegun = false;
    QStringList *FGameProcesses = nullptr;
    bool FAtCheckVer = true;
    bool FTerminating = false;
};

} // namespace vantor
