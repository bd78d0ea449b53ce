#pragma once
// The update manager walks the catalogue's update entries and runs one update tool per entry of
// the chosen kind, passing the tools' texts and progress on to its owner; the two update flows
// (system files, which must be current before the game may start, then background files) are
// built on it and drive the main window's two progress bars through TUpdateBars.
#include "base/longwork.h"
#include "base/status.h"
#include "base/updateentry.h"
#include "update/tools/outsideservices.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;

namespace vantor {

class TUpdateTool;
struct TToolMade;

// One walk as long work: Start() processes the enabled entries of its type in order: FileBegin, the
// entry's tool runs its cycle (whatever goes wrong inside it ends only that entry), FileEnd. An
// entry of a kind without a tool gets its FileBegin and FileEnd all the same. Progress counts the
// entries of the type walked so far, the status text is the tools' last text. The walk fails only
// when it breaks off (no temporary file for a tool): the reason says why, and the later entries
// are not processed. Abort drops the running tool (its fetch ends silently).
class TUpdateManager : public TLongWork {
    Q_OBJECT
public:
    // `entries` are the catalogue's update entries in collection order (TServerInfo::UpdateEntries);
    // the manager keeps its own copy, so the catalogue may change while a walk runs.
    TUpdateManager(std::vector<TUpdateEntry> entries, TutDownType ADownType, QNetworkAccessManager *nam,
                   QObject *parent = nullptr);
    ~TUpdateManager() override;

    void SetHomePath(const QString &path) { FHomePath = path; }
    // The catalogue's resource folder, for "$" paths.
    void SetResFolder(const QString &folder) { FResFolder = folder; }
    void SetServices(const TOutsideServices &services) { FServices = services; }

    const std::vector<TUpdateEntry> &Entries() const { return FEntries; }
    TUpdateTool *ActiveItem() const { return FActiveItem.get(); }

signals:
    void PrintText(const TUpdateEntry &entry, const QString &text);
    void Progress(const TUpdateEntry &entry, qint64 AllSize, qint64 APosition);
    void BeginUpdateItem(const TUpdateEntry &entry, qint64 AllSize);
    void EndUpdateItem(const TUpdateEntry &entry, qint64 AllSize);
    void FileBegin();
    void FileEnd();

protected:
    void Run() override;
    void StopWork() override;

private:
    void Next();
    TToolMade CreateToolFor(TUpdateEntry &item);

    std::vector<TUpdateEntry> FEntries;
    QNetworkAccessManager *FNam;
    std::unique_ptr<TUpdateTool> FActiveItem;
    QString FHomePath;
    QString FResFolder;
    TOutsideServices FServices = TOutsideServices::FromSettings();
    TutDownType FDownType;
    std::size_t FIndex = 0;
    qint64 FWalked = 0;
};

// What the flows show: the main window's bars (gui/updatebars.h binds the skin's bars).
class IUpdateBars {
public:
    virtual ~IUpdateBars() = default;
    // Every overall bar of the window: 0 to maximum, position 0.
    virtual void ResetOverall(int maximum) = 0;
    // The current-file bar: 0 to 100, position 0.
    virtual void FileBegin() = 0;
    // The current-file bar: 0 to AllSize (0 when unknown), at APosition.
    virtual void Progress(qint64 AllSize, qint64 APosition) = 0;
    // The current-file bar: 0 to AllSize.
    virtual void ItemBegin(qint64 AllSize) = 0;
    // The overall bar one further.
    virtual void ItemEnd() = 0;
    // The current-file bar full, the overall bar one further.
    virtual void FileEnd() = 0;
};

struct TUpdateFlowContext {
    std::vector<TUpdateEntry> Entries; // TServerInfo::UpdateEntries()
    QString ResFolder;                 // TServerInfo::ResFolder()
    QString HomePath;                  // uHomePath
    QNetworkAccessManager *Network = nullptr;
    // The status line: the tools' texts come as normal messages, the closing text after them.
    std::function<void(TMessageType, const QString &)> Print;
    IUpdateBars *Bars = nullptr; // may be null: nothing is shown
    TOutsideServices Services = TOutsideServices::FromSettings();
};

// The system-file flow (dtSystem) or the background-file flow (dtBackground) as long work: it
// resets the overall bars, walks the entries of its type with a manager, shows the progress and
// texts, and ends with its closing text; when the walk broke off it shows "更新异常..." instead and
// fails with the walk's reason. A flow whose type has no entries does nothing and succeeds (the
// start-up runs a flow only when its type has entries). Progress and status are the walk's.
class TUpdateFlow : public TLongWork {
    Q_OBJECT
public:
    TUpdateFlow(TUpdateFlowContext context, TutDownType type, QObject *parent = nullptr);
    ~TUpdateFlow() override;

    // The number of entries of that type, enabled or not (the overall bar's maximum).
    int CountOf(TutDownType type) const;
    TutDownType Type() const { return FType; }

    // The two flows of the start-up, one after the other: the system files, then the background
    // files. Each may fail without stopping the other.
    static std::vector<TWorkSequence::TStep> StartupSteps(const TUpdateFlowContext &context);

protected:
    void Run() override;
    void StopWork() override;

private:
    TUpdateFlowContext FContext;
    TutDownType FType;
    TUpdateManager *FManager = nullptr;
};

} // namespace vantor
