#include "components/ErrorText.h"

#include "db/Error.h"

#include <QRegularExpression>

namespace zk {

namespace {

// Primary error codes of the server.
constexpr long kUniqueKeyViolation = 335544665;  // violation of PRIMARY or UNIQUE KEY constraint
constexpr long kDuplicateValue = 335544349;      // attempt to store duplicate value
constexpr long kLockConflict = 335544345;        // lock conflict on no wait transaction
constexpr long kUpdateConflict = 335544336;      // deadlock / update conflicts with concurrent update
constexpr long kIoError = 335544344;             // I/O error during "open" operation
constexpr long kNetworkError = 335544721;        // unable to complete network request to host
constexpr long kUnavailable = 335544375;         // unavailable database
constexpr long kLogin = 335544472;               // user name and password are not defined

/// "A26" and "2026" out of the server's "Problematic key value is (..., "EJERCICIO" =
/// 2026, "CODIGO" = 'A26')".
QString keyValue(const QString& text, const QString& column) {
    const QRegularExpression re(QStringLiteral("\"%1\" = '?([^',)]*)'?").arg(column));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

QString errorExplanation(const db::Error& e) {
    const long code = e.iscCode();
    const QString& state = e.sqlState();
    if (code == kUniqueKeyViolation || code == kDuplicateValue) {
        const QString series = keyValue(e.message(), QStringLiteral("CODIGO"));
        const QString year = keyValue(e.message(), QStringLiteral("EJERCICIO"));
        if (!series.isEmpty() && !year.isEmpty())
            return QStringLiteral("Ya existe una serie con el código %1 en el ejercicio %2.").arg(series, year);
        if (!series.isEmpty())
            return QStringLiteral("Ya existe una serie con el código %1.").arg(series);
        return QStringLiteral("Ya existe un registro con esos mismos datos, que no se pueden repetir.");
    }
    if (code == kLockConflict || code == kUpdateConflict || state == QLatin1String("40001"))
        return QStringLiteral("Otro usuario está modificando estos mismos datos en este momento; vuelva a intentarlo.");
    if (code == kLogin || state == QLatin1String("28000"))
        return QStringLiteral("El usuario o la contraseña no son correctos.");
    if (code == kIoError || code == kNetworkError || code == kUnavailable || state.startsWith(QLatin1String("08")))
        return QStringLiteral("No se encuentra la base de datos o no se puede llegar a ella: compruebe la ruta, "
                              "el nombre del servidor y que el servidor esté en marcha.");
    return {};
}

QString errorText(const std::exception& e) {
    const QString own = QString::fromUtf8(e.what());
    const auto* dbError = dynamic_cast<const db::Error*>(&e);
    const QString explanation = dbError ? errorExplanation(*dbError) : QString();
    if (explanation.isEmpty())
        return own;
    return explanation + QStringLiteral("\r\n\r\nDetalle:\r\n") + own;
}

} // namespace zk
