#pragma once
// The client developer's commands of vantor-pack: what the launcher hands the game client, in
// readable form.
#include <QString>
#include <QStringList>
#include <QTextStream>

// True for the commands this unit answers ("decode-start", "decode-env").
bool IsDecodeCommand(const QString &command);

//   decode-start BASE64   the command-line argument -> the start record's fields as JSON
//   decode-env FILE       an env.json file -> its JSON object
// Returns 0 with the JSON on `out`, or 2 with the reason on `err` for bad arguments or input.
int RunDecodeCommand(const QString &command, const QStringList &args, QTextStream &out, QTextStream &err);
