#pragma once
// The script that replaces the launcher after it has ended: a batch file on Windows, a shell
// script on POSIX. The launcher writes it into the temporary folder, starts it detached and ends;
// the script moves the downloaded files into place, starts the new launcher and deletes itself.
#include <QString>
#include <QStringList>

namespace vantor {

struct TReplacePlan {
    QString OldExe;           // the running launcher
    QString OldHomeExe;       // the home folder + the running launcher's file name
    QString NewExe;           // the home folder + the new launcher's file name
    QStringList Destinations; // where each source goes
    QStringList Sources;      // the downloaded (unpacked) files
    QString ExtractPath;      // the unpack folder; removed unless it is the temporary folder
    QString TempFolder;       // the temporary folder

    // POSIX only.
    qint64 Pid = 0;        // the running launcher, waited for
    QString PidStartTime;  // its start time as the system counts it; empty: not known
    QString ExpectedMD5;   // the new launcher's digest, checked before anything is replaced
    QString StagingSuffix; // appended to a destination while its new content is staged
};

// The Windows batch text, lines ending CR LF, exactly in the launcher's historic form:
//   :DelMySelf / del "OldExe" / if exist "OldExe" goto DelMySelf          (when OldExe is set)
//   :DelMyOldExe / del ... / if exist ... goto DelMyOldExe                 (when OldHomeExe is set)
//   :DeleteDest<i> / del "D<i>" / if exist "D<i>" goto DeleteDest<i>      (each destination)
//   :moveFile<i> / move "S<i>" "D<i>" / if exist "S<i>" goto moveFile<i>  (each source)
//   rd/s/q "ExtractPath"                 (when set and, with a trailing '\', not the temp folder)
//   "NewExe"
//   del %0
// The caller checks the names with SafeForBatch first.
QString BuildReplaceBatch(const TReplacePlan &plan);

// A name that the batch text can carry: no double quote (it would end the quoted name), no '%'
// (the command interpreter expands it even inside quotes) and no control characters.
bool SafeForBatch(const QString &name);

// The POSIX shell script. Its steps, each a point where the environment variable
// VANTOR_SELFUPDATE_STOP_AT can stop the script as an interruption would ("wait", "verify",
// "stage<i>", "commit<i>", "removeold", "cleanup", "start"):
//   wait for the launcher's process to end (by its id and start time);
//   verify the new launcher's source against ExpectedMD5 (letter case aside), else give up
//   leaving everything as it was;
//   stage each source beside its destination (destination + StagingSuffix);
//   rename each staged file over its destination, the new launcher last (a rename replaces the
//   old file in one step, so the launcher's path always holds a whole launcher);
//   remove OldExe and OldHomeExe where they are not the new launcher's path or a destination;
//   remove the unpack folder unless it is the temporary folder; delete itself and start the new
//   launcher in its folder.
// Every path is quoted for the shell. No text, with the reason, when a path is not absolute or
// holds a control character, when NewExe is not among the destinations, when the counts of
// sources and destinations differ, or when ExpectedMD5 or StagingSuffix is missing.
struct TScriptText {
    QString Text;
    QString Reason; // why there is no text
    bool Ok() const { return Reason.isEmpty(); }
};
TScriptText BuildReplaceShell(const TReplacePlan &plan);

// `text` as one single-quoted shell word.
QString ShellQuote(const QString &text);

// Where a script was written (and started), or why not.
struct TScriptStart {
    QString ScriptPath;
    QString Reason;
    bool Ok() const { return Reason.isEmpty(); }
};

// Writes this platform's script into the temporary folder under a fresh GUID name (the GUID also
// names the staged files when the plan has no StagingSuffix). Fails, with the reason, when the
// plan is refused or the file cannot be written; nothing is left then.
TScriptStart WriteReplaceScript(const TReplacePlan &plan);

// WriteReplaceScript, then the script started detached and unseen in the temporary folder (by
// cmd.exe on Windows, /bin/sh elsewhere: platform::RunHiddenScript). Fails, with the reason, when
// it cannot be written or started; nothing is left then.
TScriptStart RunReplaceScript(const TReplacePlan &plan);

} // namespace vantor
