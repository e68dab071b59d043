/*
 * Drives the transaction of an updatable dataset from its event hooks. Hooks that run before a
 * change raise m_pending, and the public switches decide at which of them, or after which,
 * commitStep makes the work permanent. Commits and rollbacks are retaining ones, so the
 * transaction stays open between steps. TipoOperacion, set by the insert, edit and post hooks,
 * tells rollbackStep whether a record has to be removed as well. Opening reads the fields and, the
 * first time, builds ListaCampos from them.
 */
#include "components/data/zkIBDataSet.h"

#include "components/ErrorText.h"
#include "components/data/ErrorPresenter.h"
#include "components/data/SqlCursor.h"

#include <QDateTime>

namespace zk {

TzkIBDataSet::TzkIBDataSet(QObject* owner) : SqlDataSet(owner) {}

// The descriptors are built with raw pointers to this dataset and its fields, so they are
// destroyed while both still exist.
TzkIBDataSet::~TzkIBDataSet() { ListaCampos.reset(); }

bool TzkIBDataSet::transactionActive() const {
    const db::Transaction* t = transaction();
    return t && t->inTransaction();
}

// Returns true when there is nothing to commit or control is switched off, so a caller can read
// false as "declined or failed".
bool TzkIBDataSet::commitStep(bool ask) {
    if (!transactionActive() || !m_pending || !ControlTransacciones)
        return true;
    // The question is put only when `ask` is set and TextoAvisoCommit has text; otherwise
    // agreement is taken as given.
    const bool agreed = !(ask && !TextoAvisoCommit.isEmpty()) || presentQuestion(TextoAvisoCommit);
    if (!agreed) {
        // Declining the commit discards the work. Passing false avoids a second question about the
        // rollback.
        rollbackStep(false);
        return false;
    }
    try {
        transaction()->commitRetaining();
    } catch (const std::exception&) {
        // Swallowed: the work stays pending and the next commit point tries again.
        return false;
    }
    trimWorkingSet();
    setDefaultCursor();
    // Reached only after a successful commit, since a failure returns above with the flag still
    // raised.
    m_pending = false;
    return true;
}

// With nothing to undo the result is false, the reverse of commitStep, which answers true in that
// case.
bool TzkIBDataSet::rollbackStep(bool ask) {
    if (!transactionActive() || !m_pending || !ControlTransacciones)
        return false;
    if (ask && !TextoAvisoRollback.isEmpty() && !presentQuestion(TextoAvisoRollback))
        return false;
    try {
        transaction()->rollbackRetaining();
        trimWorkingSet();
        setDefaultCursor();
        m_pending = false;
        // The record posted by an insert no longer exists in the database.
        if (TipoOperacion == 1)
            deleteRecord();
    } catch (const std::exception&) {
    }
    return true;
}

void TzkIBDataSet::auditFill(int userId) {
    bool hasAuditFields = false;
    for (const auto& f : fields())
        if (f->fieldName() == QLatin1String("USUARIOALTA") || f->fieldName() == QLatin1String("USUARIOMODIFICACION"))
            hasAuditFields = true;
    if (!hasAuditFields)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // An insert stamps the Alta pair and an edit the Modificacion pair, so editing leaves the
    // creation stamp as it was.
    if (state() == DataSetState::Insert) {
        fieldByName(QStringLiteral("UsuarioAlta")).setAsInteger(userId);
        fieldByName(QStringLiteral("FechaAlta")).setAsDateTime(now);
    } else if (state() == DataSetState::Edit) {
        fieldByName(QStringLiteral("UsuarioModificacion")).setAsInteger(userId);
        fieldByName(QStringLiteral("FechaModificacion")).setAsDateTime(now);
    }
}

void TzkIBDataSet::defineFields() {}

// The select is prepared after the BeforeOpen event, so that a handler may still change
// it; the descriptor list, which needs the fields, is built once they are known.
void TzkIBDataSet::DoBeforeOpen() {
    setSqlWaitCursor();
    try {
        SqlDataSet::DoBeforeOpen();
        SqlDataSet::defineFields();
    } catch (...) {
        setDefaultCursor(); // the event or the server refused: the open fails
        throw;
    }
    // A failure here is shown but does not stop the open. m_firstOpen then stays true, so the next
    // open tries to build the list again.
    try {
        if (m_firstOpen) {
            m_table = currentFieldValueTable();
            ListaCampos = TzkListaCampos::build(*this, m_table);
        }
        m_firstOpen = false;
    } catch (const std::exception& e) {
        setDefaultCursor();
        presentError(errorText(e));
    }
}

void TzkIBDataSet::DoAfterOpen() {
    SqlDataSet::DoAfterOpen();
    setDefaultCursor();
    m_pending = false;
    trimWorkingSet();
}

void TzkIBDataSet::DoBeforeInsert() {
    if (ControlTransacciones && CommitOnPost)
        m_pending = true;
    SqlDataSet::DoBeforeInsert();
}

void TzkIBDataSet::DoAfterInsert() {
    TipoOperacion = 1;
    SqlDataSet::DoAfterInsert();
}

void TzkIBDataSet::DoOnNewRecord() {
    // Just the null Double fields get 0.0, and this happens before the base hook, so what that
    // hook sets afterwards stands.
    for (const auto& f : fields())
        if (f->dataType() == FieldType::Double && f->isNull())
            f->setValue(Value(0.0));
    SqlDataSet::DoOnNewRecord(); // the generator's key, then the new-record event
}

void TzkIBDataSet::DoBeforeEdit() {
    // commitStep does nothing unless the flag is up, so raising it first makes earlier work
    // permanent before the new edit starts.
    m_pending = true;
    if (ControlTransacciones && CommitOnPost)
        commitStep(false);
    SqlDataSet::DoBeforeEdit();
}

void TzkIBDataSet::DoAfterEdit() {
    TipoOperacion = 2;
    SqlDataSet::DoAfterEdit();
}

void TzkIBDataSet::DoBeforePost() {
    m_pending = true;
    // Worked out afresh from the state, because rollbackStep deletes the record when this is 1.
    TipoOperacion = 0;
    if (state() == DataSetState::Insert)
        TipoOperacion = 1;
    else if (state() == DataSetState::Edit)
        TipoOperacion = 2;
    // The stamps go in before the base hook, so its handlers already see them.
    if (ControlAuditoria)
        auditFill(IdUsuarioActivo);
    SqlDataSet::DoBeforePost();
}

void TzkIBDataSet::DoAfterPost() {
    setDefaultCursor();
    if (ControlTransacciones && CommitOnPost)
        commitStep(AvisoCommit);
    SqlDataSet::DoAfterPost();
}

void TzkIBDataSet::DoBeforeCancel() {
    m_pending = false;
    SqlDataSet::DoBeforeCancel();
}

void TzkIBDataSet::DoBeforeDelete() {
    // DoBeforeCancel lowers m_pending, so cancelling has to come before the flag is raised for the
    // commit below.
    if (editing())
        cancel();
    // While this is set DoBeforeScroll does not commit, so a scroll during the delete puts no
    // question.
    m_deleting = true;
    m_pending = true;
    if (ControlTransacciones)
        commitStep(false);
    SqlDataSet::DoBeforeDelete();
}

void TzkIBDataSet::DoAfterDelete() {
    setDefaultCursor();
    m_pending = true;
    if (CommitOnDelete && ControlTransacciones)
        commitStep(false);
    m_deleting = false;
    SqlDataSet::DoAfterDelete();
}

void TzkIBDataSet::DoBeforeScroll() {
    SqlDataSet::DoBeforeScroll();
    if (CommitOnScroll && ControlTransacciones && !m_deleting)
        commitStep(AvisoCommit);
}

void TzkIBDataSet::DoAfterClose() {
    SqlDataSet::DoAfterClose();
    // m_pending is not consulted: with control on, closing commits whatever the active transaction
    // holds.
    if (transactionActive() && ControlTransacciones) {
        // Not the commit step: a refused commit here reaches whoever closed the dataset,
        // so that work the server did not make permanent is never taken for saved.
        transaction()->commitRetaining();
        trimWorkingSet();
    }
}

} // namespace zk
