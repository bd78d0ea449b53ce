/*
 * Builds and starts the script that puts a new launcher in place once the running one has ended.
 * On Windows it is a batch file that repeats each delete and move until the file is gone.
 * Elsewhere it is a POSIX sh script: it waits for the launcher's pid and start time, checks the
 * new launcher's MD5, stages each source under a suffix beside its destination, renames the staged
 * files over the destinations and undoes its work on any failure. WriteReplaceScript chooses the
 * form, rejects names the script cannot carry and writes the script to a new file in the temp
 * folder. RunReplaceScript starts it hidden and removes it again if it cannot start.
 */
#include "update/self/replacescript.h"

#include "base/trace.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>


namespace vantor {
namespace {

QString WithDelimiter(QString path, QChar delimiter)
{
    if (!path.endsWith(delimiter))
        path += delimiter;
    return path;
}

// Any character below 0x20, and DEL, is refused; a line break in a name would split a script line
// in two.
bool HasControl(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

QString Quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

// A '"' would end the quoting around a name, and cmd expands '%' as a variable reference, so names
// with either cannot be written into the batch file.
bool SafeForBatch(const QString &name)
{
    return !name.contains(QLatin1Char('"')) && !name.contains(QLatin1Char('%')) && !HasControl(name);
}

QString BuildReplaceBatch(const TReplacePlan &plan)
{
    QStringList lines;
    // Each delete is a label, a del and an "if exist ... goto" back to that label, so the script
    // keeps retrying, without any pause, until the file no longer exists.
    if (!plan.OldExe.isEmpty())
        lines << QStringLiteral(":DelMySelf") << QStringLiteral("del ") + Quoted(plan.OldExe)
              << QStringLiteral("if exist ") + Quoted(plan.OldExe) + QStringLiteral(" goto DelMySelf");
    if (!plan.OldHomeExe.isEmpty())
        lines << QStringLiteral(":DelMyOldExe") << QStringLiteral("del ") + Quoted(plan.OldHomeExe)
              << QStringLiteral("if exist ") + Quoted(plan.OldHomeExe) + QStringLiteral(" goto DelMyOldExe");
    // The destinations are removed first, so each move below finds its target name free.
    for (qsizetype i = 0; i < plan.Destinations.size(); ++i) {
        const QString n = QString::number(i);
        lines << QStringLiteral(":DeleteDest") + n << QStringLiteral("del ") + Quoted(plan.Destinations[i])
              << QStringLiteral("if exist ") + Quoted(plan.Destinations[i]) + QStringLiteral(" goto DeleteDest") + n;
    }
    for (qsizetype i = 0; i < plan.Sources.size(); ++i) {
        const QString n = QString::number(i);
        // A source with no matching destination is moved to "".
        const QString destination = i < plan.Destinations.size() ? plan.Destinations[i] : QString();
        lines << QStringLiteral(":moveFile") + n
              << QStringLiteral("move ") + Quoted(plan.Sources[i]) + QLatin1Char(' ') + Quoted(destination)
              << QStringLiteral("if exist ") + Quoted(plan.Sources[i]) + QStringLiteral(" goto moveFile") + n;
    }
    const QChar d = QLatin1Char('\\');
    // Both paths get a trailing backslash before they are compared, so "C:\tmp" and "C:\tmp\"
    // count as the same folder; the temp folder, which holds the script, is never removed this
    // way.
    if (!plan.ExtractPath.isEmpty() && WithDelimiter(plan.ExtractPath, d) != WithDelimiter(plan.TempFolder, d))
        lines << QStringLiteral("rd/s/q ") + Quoted(plan.ExtractPath);
    lines << Quoted(plan.NewExe);
    // %0 is the batch file's own path, so the script deletes itself as its last line.
    lines << QStringLiteral("del %0");
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString ShellQuote(const QString &text)
{
    QString out = text;
    // A quote cannot be escaped inside single quotes, so each one closes the quoting, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    out.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

namespace {

// Why the shell script cannot be written for this plan; empty when it can.
QString ShellPlanFault(const TReplacePlan &plan)
{
    // Every source needs a destination at the same index, and there must be at least one pair.
    if (plan.Sources.size() != plan.Destinations.size() || plan.Sources.isEmpty())
        return QStringLiteral("%1 sources for %2 destinations").arg(plan.Sources.size()).arg(plan.Destinations.size());
    if (!plan.Destinations.contains(plan.NewExe))
        return QStringLiteral("the new launcher %1 is not among the files to install").arg(plan.NewExe);
    // The verify step needs the digest; a suffix containing '/' would put a staged file into a
    // different folder.
    if (plan.ExpectedMD5.isEmpty() || plan.StagingSuffix.isEmpty() || HasControl(plan.StagingSuffix) ||
        plan.StagingSuffix.contains(QLatin1Char('/')))
        return QStringLiteral("no digest or no staging name for the new launcher");
    QStringList paths{plan.NewExe};
    paths << plan.Sources << plan.Destinations;
    for (const QString &p : {plan.OldExe, plan.OldHomeExe, plan.ExtractPath})
        if (!p.isEmpty())
            paths << p;
    // Only absolute paths are accepted, because the script runs in the temp folder and then
    // changes to the new launcher's folder.
    for (const QString &p : std::as_const(paths))
        if (!p.startsWith(QLatin1Char('/')) || HasControl(p))
            return QStringLiteral("unsafe path for the replacement script: %1").arg(p);
    return QString();
}

// The script's header and its values, each path quoted once here and referred to by name below.
QStringList ShellValues(const TReplacePlan &plan)
{
    // The same trailing-delimiter comparison as the batch file decides whether the unpack folder
    // is removed.
    const bool removeExtract = !plan.ExtractPath.isEmpty() && WithDelimiter(plan.ExtractPath, QLatin1Char('/')) !=
                                                                  WithDelimiter(plan.TempFolder, QLatin1Char('/'));
    QStringList s;
    s << QStringLiteral("#!/bin/sh")
      << QStringLiteral("# Replaces the launcher once it has ended and starts the new one; written by the launcher.")
      << QStringLiteral("# VANTOR_SELFUPDATE_STOP_AT=<step> ends it at that step, as an interruption would.")
      << QStringLiteral("pid=%1").arg(plan.Pid) << QStringLiteral("started=") + ShellQuote(plan.PidStartTime)
      << QStringLiteral("md5=") + ShellQuote(plan.ExpectedMD5.toUpper())
      << QStringLiteral("newexe=") + ShellQuote(plan.NewExe)
      << QStringLiteral("newdir=") + ShellQuote(QFileInfo(plan.NewExe).absolutePath())
      << QStringLiteral("suffix=") + ShellQuote(plan.StagingSuffix);
    for (qsizetype i = 0; i < plan.Sources.size(); ++i)
        s << QStringLiteral("src%1=").arg(i) + ShellQuote(plan.Sources[i])
          << QStringLiteral("dst%1=").arg(i) + ShellQuote(plan.Destinations[i]);
    // '' means there is nothing to remove; give_up and the cleanup step both test the value with
    // -n.
    s << QStringLiteral("extract=") + (removeExtract ? ShellQuote(plan.ExtractPath) : QStringLiteral("''"));
    return s;
}

// step (the stop points), alive (the launcher still runs) and give_up (undo what the update
// brought, leaving the installed files as they are).
QStringList ShellFunctions(const TReplacePlan &plan)
{
    QStringList s;
    s << QString() << QStringLiteral("step() {")
      << QStringLiteral("    if [ \"${VANTOR_SELFUPDATE_STOP_AT:-}\" = \"$1\" ]; then kill -KILL $$; fi")
      << QStringLiteral("}")
      // The id alone could name another process once the launcher has ended; its start time
      // (field 22 of /proc/<pid>/stat, counted after the command name in parentheses) cannot.
      << QStringLiteral("alive() {") << QStringLiteral("    kill -0 \"$pid\" 2>/dev/null || return 1")
      << QStringLiteral("    [ -n \"$started\" ] || return 0")
      << QStringLiteral("    stat=$(cat \"/proc/$pid/stat\" 2>/dev/null) || return 1")
      << QStringLiteral("    set -f; set -- ${stat##*\") \"}; set +f")
      << QStringLiteral("    [ \"${20:-}\" = \"$started\" ]")
      << QStringLiteral("}")
      << QStringLiteral("give_up() {");
    for (qsizetype i = 0; i < plan.Sources.size(); ++i)
        s << QStringLiteral("    rm -f -- \"$dst%1$suffix\" \"$src%1\"").arg(i);
    s << QStringLiteral("    if [ -n \"$extract\" ]; then rm -rf -- \"$extract\"; fi")
      << QStringLiteral("    rm -f -- \"$0\"") << QStringLiteral("    exit 1") << QStringLiteral("}") << QString();
    return s;
}

// Waits for the launcher to end, then checks the new launcher against its digest.
QStringList ShellWaitAndVerify(qsizetype newIndex)
{
    // Where sleep does not take fractions, sleep 0.2 fails and the loop waits a full second
    // instead.
    return {QStringLiteral("step wait"), QStringLiteral("while alive; do sleep 0.2 2>/dev/null || sleep 1; done"),
            QStringLiteral("step verify"), QStringLiteral("sum=$(md5sum < \"$src%1\") || give_up").arg(newIndex),
            QStringLiteral("sum=${sum%% *}"),
            QStringLiteral("[ \"$(printf '%s' \"$sum\" | tr 'abcdef' 'ABCDEF')\" = \"$md5\" ] || give_up")};
}

// Stages every source beside its destination, then renames each staged file over its destination.
QStringList ShellStageAndCommit(const TReplacePlan &plan, qsizetype newIndex)
{
    QStringList s;
    // The modes follow the umask: with umask 022, filemode is 644 and exemode is 755.
    s << QStringLiteral("mask=$(umask)") << QStringLiteral("filemode=$(printf '%o' $(( 0666 & ~$mask )))")
      << QStringLiteral("exemode=$(printf '%o' $(( 0777 & ~$mask )))");
    for (qsizetype i = 0; i < plan.Sources.size(); ++i) {
        // The new launcher is always made executable; every other file is made executable only if
        // the file it replaces already is.
        const QString mode = i == newIndex ? QStringLiteral("$exemode")
                                           : QStringLiteral("$(if [ -x \"$dst%1\" ]; then echo $exemode; else "
                                                            "echo $filemode; fi)")
                                                 .arg(i);
        s << QStringLiteral("step stage%1").arg(i)
          << QStringLiteral("mv -f -- \"$src%1\" \"$dst%1$suffix\" || give_up").arg(i)
          << QStringLiteral("chmod %2 \"$dst%1$suffix\" || give_up").arg(i).arg(mode);
    }
    // The new launcher takes its place last: until then its path holds the old one.
    QList<qsizetype> order;
    for (qsizetype i = 0; i < plan.Destinations.size(); ++i)
        if (i != newIndex)
            order << i;
    order << newIndex;
    for (const qsizetype i : std::as_const(order))
        s << QStringLiteral("step commit%1").arg(i) << QStringLiteral("if [ -d \"$dst%1\" ]; then give_up; fi").arg(i)
          << QStringLiteral("mv -f -- \"$dst%1$suffix\" \"$dst%1\" || give_up").arg(i);
    return s;
}

// Removes the old launchers where no new file took their place and the unpack folder, deletes the
// script and starts the new launcher in its folder.
QStringList ShellCleanUpAndStart(const TReplacePlan &plan)
{
    const auto removable = [&plan](const QString &p) {
        // An old launcher is kept when a new file was installed at its path.
        return !p.isEmpty() && p != plan.NewExe && !plan.Destinations.contains(p);
    };
    QStringList s{QStringLiteral("step removeold")};
    if (removable(plan.OldExe))
        s << QStringLiteral("rm -f -- ") + ShellQuote(plan.OldExe);
    // The second rm is skipped when both old paths are the same file.
    if (removable(plan.OldHomeExe) && plan.OldHomeExe != plan.OldExe)
        s << QStringLiteral("rm -f -- ") + ShellQuote(plan.OldHomeExe);
    s << QStringLiteral("step cleanup") << QStringLiteral("if [ -n \"$extract\" ]; then rm -rf -- \"$extract\"; fi");
    // The script deletes its own file before exec, which replaces the shell so the new launcher
    // takes over its process, with stdin from /dev/null.
    s << QStringLiteral("step start") << QStringLiteral("rm -f -- \"$0\"") << QStringLiteral("cd \"$newdir\" || exit 1")
      << QStringLiteral("exec \"$newexe\" </dev/null");
    return s;
}

} // namespace

TScriptText BuildReplaceShell(const TReplacePlan &plan)
{
    if (const QString fault = ShellPlanFault(plan); !fault.isEmpty())
        return {QString(), fault};
    // ShellPlanFault has checked that NewExe is among the destinations, so newIndex is a valid
    // index.
    const qsizetype newIndex = plan.Destinations.indexOf(plan.NewExe);
    QStringList s = ShellValues(plan);
    s << ShellFunctions(plan) << ShellWaitAndVerify(newIndex) << ShellStageAndCommit(plan, newIndex)
      << ShellCleanUpAndStart(plan);
    return {s.join(QLatin1Char('\n')) + QLatin1Char('\n'), QString()};
}

TScriptStart WriteReplaceScript(const TReplacePlan &plan)
{
    const auto fail = [](const QString &why) { return TScriptStart{QString(), why}; };
    // The Id128 form is 32 hex digits without braces or dashes, uppercased here; it names both the
    // script and the default staging suffix.
    const QString guid = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    const QString temp = platform::TempFolder();
    if (temp.isEmpty())
        return fail(QStringLiteral("no temporary folder"));
    QString path;
    QByteArray bytes;
    if (platform::kWindows) {
        // The batch file speaks the command interpreter's language: backslashes, ANSI code page.
        TReplacePlan p = plan;
        // Paths are converted to backslashes before they are checked and written, because the
        // batch file uses the command interpreter's form.
        for (QString *n : {&p.OldExe, &p.OldHomeExe, &p.NewExe, &p.ExtractPath, &p.TempFolder})
            *n = QDir::toNativeSeparators(*n);
        for (QStringList *list : {&p.Sources, &p.Destinations})
            for (QString &n : *list)
                n = QDir::toNativeSeparators(n);
        QStringList names{p.OldExe, p.OldHomeExe, p.NewExe, p.ExtractPath};
        names << p.Sources << p.Destinations;
        for (const QString &n : std::as_const(names))
            if (!SafeForBatch(n))
                return fail(QStringLiteral("unsafe name for the replacement script: %1").arg(n));
        path = temp + guid + QStringLiteral(".bat");
        bytes = platform::ToAnsi(BuildReplaceBatch(p));
    } else {
        TReplacePlan p = plan;
        // Without a suffix from the plan, the staged files are named after the script's guid, for
        // example "<destination>.new-<guid>".
        if (p.StagingSuffix.isEmpty())
            p.StagingSuffix = QStringLiteral(".new-") + guid;
        const TScriptText script = BuildReplaceShell(p);
        if (!script.Ok())
            return fail(script.Reason);
        path = temp + guid + QStringLiteral(".sh");
        // QFile::encodeName gives the bytes in the local 8-bit file name encoding, the same one
        // the paths in the script are in.
        bytes = QFile::encodeName(script.Text);
    }
    QFile file(path);
    // NewOnly makes the open fail if a file of that name already exists; a partly written file is
    // removed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        const QString why = file.errorString();
        file.remove();
        return fail(QStringLiteral("cannot write %1: %2").arg(path, why));
    }
    return {path, QString()};
}

TScriptStart RunReplaceScript(const TReplacePlan &plan)
{
    const TScriptStart written = WriteReplaceScript(plan);
    if (!written.Ok())
        return written;
    qint64 pid = 0;
    // The script runs from the temp folder; a non-zero rc is a system error code, turned into text
    // for the reason.
    const int rc = platform::RunHiddenScript(written.ScriptPath, platform::TempFolder(), &pid);
    if (rc != 0) {
        // A script that could not start is removed, so none is left in the temp folder.
        QFile::remove(written.ScriptPath);
        return {QString(), QStringLiteral("cannot start %1: %2").arg(written.ScriptPath, platform::SystemErrorText(rc))};
    }
    Trace(QStringLiteral("replacement script %1 started (pid %2)").arg(written.ScriptPath).arg(pid));
    return written;
}

} // namespace vantor
