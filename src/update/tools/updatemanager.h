#pragma once
// The update manager walks the catalogue's update entries and runs one update tool per entry of
// the chosen kind, passing the tools' texts and progress on to its owner; the two update flows
// (system files, which must be current before the game may start, then background files) are
// built on it and drive the main window's two progress bars through TUpdateBars.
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

class TUpdateManager : public QObject {
    Q_OBJECT
public:
    // `entries` are the catalogue's update entries in collection order (TServerInfo::UpdateEntries);
    // the manager keeps its own copy, so the catalogue may change while a walk runs.
    TUpdateManager(std::vector<TUpdateEntry> entries, QNetworkAccessManager *nam, QObject *parent = nullptr);
    ~TUpdateManager() override;

    void SetHomePath(const QString &path) { FHomePath = path; }
    // The catalogue's resource folder, for "$" paths.
    void SetResFolder(const QString &folder) { FResFolder = folder; }
    void SetServices(const TOutsideServices &services) { FServices = services; }

    const std::vector<TUpdateEntry> &Entries() const { return FEntries; }
    TUpdateTool *ActiveItem() const { return FActiveItem.get(); }

    // Processes the enabled entries of that type in order: FileBegin, the entry's tool runs its
    // cycle (whatever goes wrong inside it ends only that entry), FileEnd. An entry of a kind
    // without a tool gets its FileBegin and FileEnd all the same. Finished follows once, from the
    // event loop; ok is false when the walk itself broke off (no temporary file for a tool), and
    // then `error` says why and the later entries were not processed.
    void DownloadBy(TutDownType ADownType);
    bool Running() const { return FRunning; }

signals:
    void PrintText(const TUpdateEntry &entry, const QString &text);
    void Progress(const TUpdateEntry &entry, qint64 AllSize, qint64 APosition);
    void BeginUpdateItem(const TUpdateEntry &entry, qint64 AllSize);
    void EndUpdateItem(const TUpdateEntry &entry, qint64 AllSize);
    void FileBegin();
    void FileEnd();
    void Finished(bool ok, const QString &error);

private:
    void Next();
    std::unique_ptr<TUpdateTool> CreateToolFor(TUpdateEntry &item);
    void EndWalk(bool ok, const QString &error);

    std::vector<TUpdateEntry> FEntries;
    QNetworkAccessManager *FNam;
    std::unique_ptr<TUpdateTool> FActiveItem;
    QString FHomePath;
    QString FResFolder;
    TOutsideServices FServices = TOutsideServices::FromSettings();
    TutDownType FDownType = dtSystem;
    std::size_t FIndex = 0;
    bool FRunning = false;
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

// The system-file and the background-file flows. Each creates a manager for one walk, shows its
// progress and texts and ends with its closing text ("更新异常..." when the walk broke off).
// Finished follows once per flow, from the event loop. One flow runs at a time: a start while one
// runs is ignored (and gets no Finished of its own).
class TUpdateFlow : public QObject {
    Q_OBJECT
public:
    explicit TUpdateFlow(TUpdateFlowContext context, QObject *parent = nullptr);
    ~TUpdateFlow() override;

    // The number of entries of that type, enabled or not (the overall bar's maximum).
    int CountOf(TutDownType type) const;

    void UpdateSysFiles();
    void UpdateBgFiles();
    // The start-up flow's step: the system files when there are any, then the background files
    // when there are any. AllFinished follows once, from the event loop, also when neither ran.
    void UpdateAll();
    bool Running() const { return FManager != nullptr; }

signals:
    // One flow is over.
    void Finished();
    // UpdateAll is over.
    void AllFinished();

private:
    void Run(TutDownType type, const QString &closing);
    void RunBgThenEnd();

    TUpdateFlowContext FContext;
    TUpdateManager *FManager = nullptr;
};

} // namespace vantor
