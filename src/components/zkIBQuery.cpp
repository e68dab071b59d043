/*
 * Prepares the statement and puts up the wait cursor before a dataset opens, gives the cursor back
 * once it is open, and unprepares the statement after closing, so the next opening prepares it
 * again.
 */
#include "components/zkIBQuery.h"

#include "components/Dialogs.h"
#include "components/SqlCursor.h"

namespace zk {

TzkIBQuery::TzkIBQuery(QObject* owner) : SqlDataSet(owner) {}

TzkIBQuery::~TzkIBQuery() { ListaCampos.reset(); }

void TzkIBQuery::DoBeforeOpen() {
    setSqlWaitCursor();
    if (m_firstOpen) {
        m_table = currentFieldValueTable();
        ListaCampos = TzkListaCampos::build(*this, m_table);
    }
    m_firstOpen = false;
    try {
        db::Transaction* t = transaction();
        if (t && t->inTransaction())
            t->commitRetaining();
        if (!prepared())
            prepare();
    } catch (const std::exception& e) {
        // An exception from the commit or the prepare is only shown; the base class step still
        // runs.
        showMessage(QString::fromUtf8(e.what()));
    }
    SqlDataSet::DoBeforeOpen();
}

void TzkIBQuery::DoAfterOpen() {
    setDefaultCursor();
    trimWorkingSet();
    SqlDataSet::DoAfterOpen();
}

void TzkIBQuery::DoAfterClose() {
    unprepare();
    SqlDataSet::DoAfterClose();
}

} // namespace zk
