#include "components/ErrorText.h"

#include "db/Error.h"

#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>

namespace zk {

namespace {

// Error codes of the server. The primary code names the class of a failure; the reason
// often lies in a secondary code or in the system's error number beneath it.
constexpr long kUniqueKeyViolation = 335544665;  // violation of PRIMARY or UNIQUE KEY constraint
constexpr long kDuplicateValue = 335544349;      // attempt to store duplicate value
constexpr long kLockConflict = 335544345;        // lock conflict on no wait transaction
constexpr long kUpdateConflict = 335544336;      // deadlock / update conflicts with concurrent update
constexpr long kConcurrentTransaction = 335544878; // concurrent transaction number is ...
constexpr long kLockTimeout = 335544510;         // lock time-out on wait transaction
constexpr long kIoError = 335544344;             // I/O error during "open" operation
constexpr long kSystemCall = 335544373;          // operating system directive @1 failed
constexpr long kIoReadError = 335544736;         // error while trying to read from file
constexpr long kIoWriteError = 335544737;        // error while trying to write to file
constexpr long kNetworkError = 335544721;        // unable to complete network request to host
constexpr long kUnavailable = 335544375;         // unavailable database
constexpr long kLogin = 335544472;               // user name and password are not defined
constexpr long kNoPermission = 335544352;        // no permission for @1 access to @2 @3
constexpr long kNotADatabase = 335544323;        // file @1 is not a valid database
constexpr long kWrongOds = 335544379;            // unsupported on-disk structure for file
constexpr long kReadOnlyDatabase = 335544765;    // attempted update on read-only database
constexpr long kForeignKey = 335544466;          // violation of FOREIGN KEY constraint @1 on table @2
constexpr long kForeignKeyTargetMissing = 335544838;   // Foreign key reference target does not exist
constexpr long kForeignKeyReferencesPresent = 335544839; // Foreign key references are present for the record
constexpr long kAlreadyOpened = 335545107;       // database already opened with engine instance, incompatible with current

// The system's error numbers that tell a missing file from a refused or a failed one,
// as a Linux server and a Windows server report them.
constexpr long kUnixNoEntry = 2, kUnixNotDirectory = 20;              // ENOENT, ENOTDIR
constexpr long kUnixPermission = 1, kUnixAccess = 13, kUnixReadOnlyFs = 30;  // EPERM, EACCES, EROFS
constexpr long kUnixNoSpace = 28, kUnixQuota = 122;                   // ENOSPC, EDQUOT
constexpr long kWindowsFileNotFound = 2, kWindowsPathNotFound = 3, kWindowsBadName = 123;
constexpr long kWindowsAccessDenied = 5, kWindowsWriteProtect = 19;
constexpr long kWindowsHandleDiskFull = 39, kWindowsDiskFull = 112;
constexpr long kUnixWouldBlock = 11;                                  // EAGAIN, EWOULDBLOCK: a lock another holds
constexpr long kWindowsSharingViolation = 32, kWindowsLockViolation = 33;

const QString kNotFound = QStringLiteral(
    "No se encuentra la base de datos o no se puede llegar a ella: compruebe la ruta, "
    "el nombre del servidor y que el servidor esté en marcha.");
const QString kNoWritePermission = QStringLiteral(
    "No hay permiso para escribir en el archivo de la base de datos: el archivo o su carpeta son de solo "
    "lectura para el servidor. Compruebe sus permisos.");
const QString kNoAccess = QStringLiteral(
    "El servidor no tiene permiso para abrir el archivo de la base de datos o para entrar en su carpeta: "
    "compruebe sus permisos.");
const QString kDiskFull = QStringLiteral(
    "No queda espacio libre en el disco de la base de datos: libere espacio y vuelva a intentarlo.");
const QString kWriteFailure = QStringLiteral(
    "No se pudo escribir en el archivo de la base de datos (el disco está lleno o ha fallado): "
    "compruebe el disco y vuelva a intentarlo.");
const QString kReadFailure = QStringLiteral(
    "No se pudo leer el archivo de la base de datos: compruebe el disco y el archivo.");
const QString kInUseByAnotherProgram = QStringLiteral(
    "La base de datos está en uso por otro programa, que tiene abierto su archivo directamente, sin pasar por el "
    "servidor (por ejemplo, otra ventana del asistente): espere a que termine o ciérrelo y vuelva a intentarlo.");
const QString kOtherIoFailure = QStringLiteral(
    "El servidor no pudo abrir o usar el archivo de la base de datos: compruebe que el archivo esté "
    "bien y que el servidor pueda usarlo.");

/// "A26" and "2026" out of the server's "Problematic key value is (..., "EJERCICIO" =
/// 2026, "CODIGO" = 'A26')".
QString keyValue(const QString& text, const QString& column) {
    const QRegularExpression re(QStringLiteral("\"%1\" = '?([^',)]*)'?").arg(column));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

bool isOneOf(long number, std::initializer_list<long> numbers) {
    return number != 0 && std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

/// A database file another program holds open for itself: a program with the database
/// engine inside it (an embedded open) locks the file, and no other program, server or
/// not, may open it meanwhile.
bool isFileInUseByAnotherProgram(const db::Error& e) {
    const db::ServerStatus& s = e.status();
    if (e.hasCode(kAlreadyOpened))
        return true;
    return e.hasCode(kIoError) && (s.arguments.value(0) == QLatin1String("lock") ||
                                   isOneOf(s.unixError, {kUnixWouldBlock}) ||
                                   isOneOf(s.windowsError, {kWindowsSharingViolation, kWindowsLockViolation}));
}

/// The sentence of an I/O error by the system's reason beneath it: only a file that is
/// not there is reported as not found.
QString ioErrorSentence(const db::Error& e) {
    const db::ServerStatus& s = e.status();
    if (isOneOf(s.unixError, {kUnixNoEntry, kUnixNotDirectory}) ||
        isOneOf(s.windowsError, {kWindowsFileNotFound, kWindowsPathNotFound, kWindowsBadName}))
        return kNotFound;
    if (isOneOf(s.unixError, {kUnixReadOnlyFs}) || isOneOf(s.windowsError, {kWindowsWriteProtect}))
        return kNoWritePermission;
    if (isOneOf(s.unixError, {kUnixPermission, kUnixAccess}) || isOneOf(s.windowsError, {kWindowsAccessDenied}))
        return kNoAccess;
    if (isOneOf(s.unixError, {kUnixNoSpace, kUnixQuota}) ||
        isOneOf(s.windowsError, {kWindowsDiskFull, kWindowsHandleDiskFull}))
        return kDiskFull;
    if (e.hasCode(kIoWriteError))
        return kWriteFailure;
    if (e.hasCode(kIoReadError))
        return kReadFailure;
    return kOtherIoFailure;
}

} // namespace

bool isConflictWithAnotherUser(const db::Error& e) {
    return e.status().keyNotCommitted || e.hasCode(kLockConflict) || e.hasCode(kLockTimeout) || e.hasCode(kConcurrentTransaction) ||
           e.hasCode(kUpdateConflict) || e.sqlState() == QLatin1String("40001");
}

bool isRepeatedValue(const db::Error& e) {
    return !isConflictWithAnotherUser(e) && (e.hasCode(kUniqueKeyViolation) || e.hasCode(kDuplicateValue));
}

bool isReferenceRefusal(const db::Error& e) {
    return e.hasCode(kForeignKey) || e.hasCode(kForeignKeyTargetMissing) || e.hasCode(kForeignKeyReferencesPresent);
}

QString errorExplanation(const db::Error& e) {
    const QString& state = e.sqlState();
    // A key another transaction holds and has not committed is not a repeated value:
    // that transaction may still roll back, and then the same row can be written.
    if (isConflictWithAnotherUser(e)) {
        if (e.hasCode(kUniqueKeyViolation) || e.hasCode(kDuplicateValue))
            return QStringLiteral("Otro usuario está grabando estos mismos datos en este momento; "
                                  "vuelva a intentarlo dentro de un momento.");
        return QStringLiteral("Otro usuario está modificando estos mismos datos en este momento; vuelva a intentarlo.");
    }
    if (isRepeatedValue(e)) {
        const QString series = keyValue(e.message(), QStringLiteral("CODIGO"));
        const QString year = keyValue(e.message(), QStringLiteral("EJERCICIO"));
        if (!series.isEmpty() && !year.isEmpty())
            return QStringLiteral("Ya existe una serie con el código %1 en el ejercicio %2.").arg(series, year);
        if (!series.isEmpty())
            return QStringLiteral("Ya existe una serie con el código %1.").arg(series);
        return QStringLiteral("Ya existe un registro con esos mismos datos, que no se pueden repetir.");
    }
    if (isReferenceRefusal(e)) {
        if (e.hasCode(kForeignKeyReferencesPresent))
            return QStringLiteral("Otros datos de la base de datos usan este registro, o otro usuario los está grabando "
                                  "en este momento: mientras lo usen no se puede borrar.");
        if (e.hasCode(kForeignKeyTargetMissing))
            return QStringLiteral("Estos datos se refieren a un registro que no existe o que otro usuario está borrando "
                                  "en este momento.");
        return QStringLiteral("Estos datos no cumplen un enlace entre tablas que exige la base de datos.");
    }
    // The server opened the file for reading only: it may not write to it.
    if (e.hasCode(kNoPermission) && e.status().arguments.value(0) == QLatin1String("read-write"))
        return kNoWritePermission;
    if (e.hasCode(kNoPermission))
        return QStringLiteral("El usuario no tiene permiso para hacer esta operación en la base de datos.");
    if (e.hasCode(kReadOnlyDatabase))
        return QStringLiteral("La base de datos está marcada como de solo lectura: no se puede grabar en ella.");
    if (e.hasCode(kNotADatabase))
        return QStringLiteral("El archivo indicado no es una base de datos: compruebe la ruta.");
    if (e.hasCode(kWrongOds))
        return QStringLiteral("La base de datos es de una versión que este servidor no sabe abrir.");
    if (e.hasCode(kLogin) || state == QLatin1String("28000"))
        return QStringLiteral("El usuario o la contraseña no son correctos.");
    if (isFileInUseByAnotherProgram(e))
        return kInUseByAnotherProgram;
    if (e.hasCode(kIoError) || e.hasCode(kSystemCall))
        return ioErrorSentence(e);
    if (e.hasCode(kNetworkError) || e.hasCode(kUnavailable) || state.startsWith(QLatin1String("08")))
        return kNotFound;
    return {};
}

QString errorText(const std::exception& e) {
    const QString own = QString::fromUtf8(e.what());
    const auto* dbError = dynamic_cast<const db::Error*>(&e);
    const QString explanation = dbError ? errorExplanation(*dbError) : QString();
    if (explanation.isEmpty())
        return own;
    return errorText(explanation, e);
}

QString errorText(const QString& explanation, const std::exception& e) {
    return explanation + QStringLiteral("\r\n\r\nDetalle:\r\n") + QString::fromUtf8(e.what());
}

} // namespace zk
