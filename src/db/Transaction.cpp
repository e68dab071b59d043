/*
 * Wraps one Firebird transaction in a single handle, non-null exactly while the transaction is
 * active. start() turns the parameter names into the byte block the server expects and stores the
 * handle; the commit and rollback methods require it, and the plain ones clear it while the
 * retaining ones keep it. A pending-writes flag, raised through noteWrite(), lets
 * commitRetaining() skip the server when nothing was written.
 */
#include "db/Transaction.h"

#include "db/Connection.h"
#include "db/FbApi.h"

#include <map>

namespace db {

Transaction::Transaction(Connection* connection) { setConnection(connection); }

// With m_endsWithConnection, endForDisconnect() leaves the handle null whether its commit succeeds
// or throws, so the rollback below serves only transactions without that setting.
Transaction::~Transaction() {
    if (m_handle && m_endsWithConnection) {
        try {
            endForDisconnect();
        } catch (...) {
            // Refused commits are rolled back there; a destructor never throws.
        }
    }
    if (m_handle) {
        fb::Status st;
        m_handle->rollback(&st);
        // A failed rollback does not free the interface, so it is released by hand.
        if (st.failed())
            m_handle->release();
        m_handle = nullptr;
    }
    if (m_connection)
        m_connection->detachTransaction(this);
}

void Transaction::setConnection(Connection* connection) {
    if (m_connection == connection)
        return;
    // The handle belongs to the connection that started it. connectionGone() also passes through
    // here with null, so it relies on endForDisconnect() having cleared the handle first.
    if (m_handle)
        throw Error(QStringLiteral("No se puede cambiar la conexión de una transacción activa"));
    if (m_connection)
        m_connection->detachTransaction(this);
    m_connection = connection;
    if (m_connection)
        m_connection->attachTransaction(this);
}

// Builds the version byte followed by one byte per parameter, in list order. The default three
// names give four bytes. Case and surrounding spaces are ignored; an unknown name throws.
QByteArray Transaction::buildTpb() const {
    static const std::map<QString, unsigned char> known = {
        {QStringLiteral("read_committed"), isc_tpb_read_committed},
        {QStringLiteral("rec_version"), isc_tpb_rec_version},
        {QStringLiteral("no_rec_version"), isc_tpb_no_rec_version},
        {QStringLiteral("nowait"), isc_tpb_nowait},
        {QStringLiteral("wait"), isc_tpb_wait},
        {QStringLiteral("concurrency"), isc_tpb_concurrency},
        {QStringLiteral("consistency"), isc_tpb_consistency},
        {QStringLiteral("read"), isc_tpb_read},
        {QStringLiteral("write"), isc_tpb_write},
    };
    QByteArray tpb;
    tpb.append(char(isc_tpb_version3));
    for (const QString& p : m_params) {
        auto it = known.find(p.trimmed().toLower());
        if (it == known.end())
            throw Error(QStringLiteral("Parámetro de transacción desconocido: %1").arg(p));
        tpb.append(char(it->second));
    }
    return tpb;
}

void Transaction::start() {
    if (!m_connection || !m_connection->connected())
        throw Error(QStringLiteral("La base de datos no está conectada"));
    if (m_handle)
        throw Error(QStringLiteral("La transacción ya está activa"));
    const QByteArray tpb = buildTpb();
    fb::Status st;
    Firebird::ITransaction* t = m_connection->handle()->startTransaction(
        &st, unsigned(tpb.size()), reinterpret_cast<const unsigned char*>(tpb.constData()));
    // Throws before m_handle is assigned, so a failed start leaves the object inactive.
    st.check();
    m_handle = t;
    m_writesPending = false;
}

namespace {
void requireActive(Firebird::ITransaction* t) {
    if (!t)
        throw Error(QStringLiteral("La transacción no está activa"));
}

// One observer shared by all transactions.
Transaction::CommitObserver commitObserver = nullptr;
} // namespace

void Transaction::setCommitObserver(CommitObserver observer) { commitObserver = observer; }

// The observer must see the flag before it is cleared.
void Transaction::aboutToCommit() {
    if (commitObserver)
        commitObserver(m_writesPending);
    m_writesPending = false;
}

void Transaction::commit() {
    requireActive(m_handle);
    aboutToCommit();
    fb::Status st;
    m_handle->commit(&st); // releases the handle on success
    // On failure this throws with m_handle still set, so the caller can still roll back.
    st.check();
    m_handle = nullptr;
}

void Transaction::commitRetaining() {
    requireActive(m_handle);
    // Nothing written since the last commit: there is nothing to make permanent, and a
    // read-committed transaction sees what others commit without one. The datasets commit
    // before every edit and every query open whether or not anything is pending; those
    // commits cost a round trip to the server each and change nothing.
    if (!m_writesPending)
        return;
    // Reached only with writes pending, so the observer hears nothing of skipped calls; commit()
    // reports even an empty transaction.
    aboutToCommit();
    fb::Status st;
    m_handle->commitRetaining(&st);
    st.check();
}

void Transaction::rollback() {
    requireActive(m_handle);
    fb::Status st;
    m_handle->rollback(&st);
    st.check();
    m_handle = nullptr;
    m_writesPending = false;
}

void Transaction::rollbackRetaining() {
    requireActive(m_handle);
    fb::Status st;
    m_handle->rollbackRetaining(&st);
    st.check();
    m_writesPending = false;
}

void Transaction::endForDisconnect() {
    if (!m_handle)
        return;
    aboutToCommit();
    fb::Status st;
    m_handle->commit(&st);
    if (st.failed()) {
        // A second status keeps the commit's error intact, so that st.check() reports it once the
        // rollback is done.
        fb::Status st2;
        m_handle->rollback(&st2);
        if (st2.failed())
            m_handle->release();
        m_handle = nullptr;
        st.check();
    }
    m_handle = nullptr;
}

} // namespace db
