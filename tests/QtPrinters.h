// Qt's strings as GoogleTest prints them in a failure: readable text, not code units.
#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '{';
    for (qsizetype i = 0; i < list.size(); ++i)
        *out << (i ? ",\n  \"" : "\"") << list[i].toStdString() << '"';
    *out << '}';
}
