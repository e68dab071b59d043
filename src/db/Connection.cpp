/*
 * Opens, creates and ends one Firebird attachment, and tells the statements and transactions
 * registered on it when it ends. connect and createDatabase share one routine, which turns the
 * "name=value" parameter lines into a connection parameter block and masks the password in an
 * error before it leaves. The attachment pointer doubles as the connected state: opening does
 * nothing when it is set, disconnecting does nothing when it is null. Disconnecting closes
 * statements, then transactions, then detaches. A process-wide flag, separate from the
 * connections, decides whether a signal may shut the client library down.
 */
#include "db/Connection.h"

#include "db/FbApi.h"


#include <ibase.h>

#include <algorithm>
#include <exception>
#include <atomic>
#include <mutex>

namespace db {

namespace {

// Atomic because the client library may run the shutdown callback on a thread other than the one
// that sets the flag.
std::atomic<bool> programEndsOnSignals{false};

/// Asked by the client library before it shuts down; non-zero keeps the attachments.
int confirmShutdown(const int reason, const int, void*) {
    return reason == fb_shutrsn_signal && programEndsOnSignals.load() ? 1 : 0;
}

} // namespace

void setProgramEndsOnSignals(bool on) {
    static std::once_flag registered;
    // The callback is registered on the first call, whatever the value of `on`; later calls just
    // change the flag it reads.
    std::call_once(registered, [] {
        ISC_STATUS_ARRAY status = {};
        fb_shutdown_callback(status, confirmShutdown, fb_shut_confirmation, nullptr);
    });
    programEndsOnSignals.store(on);
}

Connection::Connection() = default;

Connection::~Connection() {
    try {
        disconnect();
    } catch (...) {
        // A destructor never throws; the attachment is released below regardless.
    }
    if (m_attachment) {
        m_attachment->release();
        m_attachment = nullptr;
    }
    // The loops walk copies, so a user that takes itself off the list while being told does not
    // invalidate the iteration.
    for (ConnectionUser* t : std::vector<ConnectionUser*>(m_transactions))
        t->connectionGone();
    for (ConnectionUser* s : std::vector<ConnectionUser*>(m_statements))
        s->connectionGone();
}

// The first matching line wins, and names ignore case and surrounding spaces. Only the first '='
// separates, so "Password=a=b" yields "a=b" untrimmed; a line starting with '=' is skipped.
QString Connection::paramValue(const QString& name) const {
    for (const QString& line : m_params) {
        const int eq = int(line.indexOf(QLatin1Char('=')));
        if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

QString Connection::scrub(const QString& text) const {
    const QString password = paramValue(QStringLiteral("password"));
    // An empty search string would match at every position and fill the text with asterisks.
    if (password.isEmpty())
        return text;
    QString out = text;
    out.replace(password, QStringLiteral("****"));
    return out;
}

// The page size of 0 is never read, since it matters only when creating.
void Connection::connect() { attachOrCreate(false, 0); }

void Connection::createDatabase(int pageSize) { attachOrCreate(true, pageSize); }

void Connection::attachOrCreate(bool create, int pageSize) {
    if (m_attachment)
        return;
    fb::Status st;
    try {
        Firebird::IXpbBuilder* dpb = fb::util()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
        st.check();
        // Frees the builder on every way out of the block, including the throws from check().
        struct Disposer { Firebird::IXpbBuilder* b; ~Disposer() { b->dispose(); } } disposer{dpb};

        const QString user = paramValue(QStringLiteral("user_name"));
        const QString password = paramValue(QStringLiteral("password"));
        QString charset = paramValue(QStringLiteral("lc_ctype"));
        if (charset.isEmpty())
            charset = QString::fromLatin1(kCharacterSet);
        if (!user.isEmpty())
            dpb->insertString(&st, isc_dpb_user_name, user.toUtf8().constData());
        if (!password.isEmpty())
            dpb->insertString(&st, isc_dpb_password, password.toUtf8().constData());
        dpb->insertString(&st, isc_dpb_lc_ctype, charset.toLatin1().constData());
        dpb->insertInt(&st, isc_dpb_sql_dialect, kSqlDialect);
        if (create) {
            dpb->insertInt(&st, isc_dpb_page_size, pageSize);
            dpb->insertInt(&st, isc_dpb_force_write, 0);
            dpb->insertString(&st, isc_dpb_set_db_charset, "NONE");
        }
        st.check();

        const QByteArray name = m_databaseName.toLocal8Bit();
        const unsigned length = dpb->getBufferLength(&st);
        const unsigned char* buffer = dpb->getBuffer(&st);
        Firebird::IAttachment* att = create ? fb::provider()->createDatabase(&st, name.constData(), length, buffer)
                                            : fb::provider()->attachDatabase(&st, name.constData(), length, buffer);
        st.check();
        // Stored only after the check, so a failed attempt leaves the connection unattached and
        // able to try again.
        m_attachment = att;
    } catch (const Error& e) {
        // The caught error is constant, so its status is copied and the password masked in the
        // arguments as well as in the message; the codes and SQLSTATE pass on unchanged.
        ServerStatus status = e.status();
        for (QString& argument : status.arguments)
            argument = scrub(argument);
        throw Error(scrub(e.message()), e.iscCode(), e.sqlState(), std::move(status));
    }
}

void Connection::disconnect() {
    if (!m_attachment)
        return;
    // A connection the server has ended (or a server gone) refuses every step: each is
    // still tried and the attachment let go, and the first failure is reported after.
    std::exception_ptr firstFailure;
    auto closing = [&firstFailure](ConnectionUser* user) {
        try {
            user->connectionClosing();
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    };
    for (ConnectionUser* s : m_statements)
        closing(s);
    for (ConnectionUser* t : m_transactions)
        closing(t);
    fb::Status st;
    m_attachment->detach(&st);
    if (st.failed()) {
        // A failed detach leaves the interface alive, so its reference is dropped here. A failure
        // from an earlier step is reported in preference to the detach error.
        m_attachment->release();
        m_attachment = nullptr;
        if (firstFailure)
            std::rethrow_exception(firstFailure);
        st.check();
    }
    // A successful detach has already released the interface; another release here would be one
    // too many.
    m_attachment = nullptr;
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

// The lists hold plain pointers and own nothing, so a user must be removed before it is destroyed.
// Duplicates are not checked: one added twice is told twice, though a single detach removes both
// entries.
void Connection::attachStatement(ConnectionUser* s) { m_statements.push_back(s); }
void Connection::detachStatement(ConnectionUser* s) { std::erase(m_statements, s); }
void Connection::attachTransaction(ConnectionUser* t) { m_transactions.push_back(t); }
void Connection::detachTransaction(ConnectionUser* t) { std::erase(m_transactions, t); }

} // namespace db
