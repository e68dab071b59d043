// Text as the ERP's Windows clients store it: Windows-1252 bytes.
#pragma once

#include <QByteArray>
#include <QString>

namespace db {

/// Encodes text to Windows-1252; characters outside it become '?'.
QByteArray toWin1252(const QString& text);
/// Decodes Windows-1252 bytes; the five unassigned bytes map to U+0081 etc. unchanged.
QString fromWin1252(const QByteArray& bytes);
QString fromWin1252(const char* data, int size);

} // namespace db
