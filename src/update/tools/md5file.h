#pragma once
// MD5 of whole files as 32 upper-case hexadecimal digits, and the comparison of such digests.
#include <QString>

namespace vantor {

// Reads the file in large chunks (other processes may read and write it meanwhile). Empty text,
// with `error` set when given, when the file cannot be opened or read or is not a regular file
// (a device, a pipe, a folder).
QString FileMD5(const QString &path, QString *error = nullptr);

// Digests compare without regard to the case of their letters; an empty digest equals nothing.
bool SameDigest(const QString &a, const QString &b);

} // namespace vantor
