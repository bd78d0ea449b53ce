#pragma once
// The "skin" sub-commands of vantor-pack and the component listing of "inspect".
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextStream>

// args: what follows "skin" on the command line:
//   compile IN.txt OUT.bin   text form (or a binary stream) -> binary component stream
//   decompile IN.bin         binary component stream (or a whole skin block) -> text form on `out`
// Returns 0 on success and 2 on bad arguments or bad input; the message on `err` names the file
// and, for text, the line and column.
int RunSkinCommand(const QStringList &args, QTextStream &out, QTextStream &err);

// One line per component, indented two spaces per level: "Name: TClass (N properties)". A damaged
// stream lists what could be read and ends with a line naming the damage.
QString DescribeSkinTree(const QByteArray &binaryStream);
