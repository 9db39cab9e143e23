#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace nivra {

// Replaces a file so that after a power loss it holds either the old or the
// new content, never a mix: write to a temporary, flush, rename, then sync
// the directory. False (and the old file untouched) on any write error.
bool writeFileAtomically(const QString& path, const QByteArray& content);
// The same, with the new file's permissions set before any byte is written,
// so that a secret never lies in a file that others may read.
bool writeFileAtomically(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions);

// Makes a rename or creation inside the directory durable.
void syncDirectory(const QString& directory);

} // namespace nivra
