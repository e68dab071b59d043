#include "components/data/zkIBQuery.h"

#include "components/ErrorText.h"
#include "components/data/ErrorPresenter.h"
#include "components/data/SqlCursor.h"

namespace zk {

TzkIBQuery::TzkIBQuery(QObject* owner) : SqlDataSet(owner) {}

TzkIBQuery::~TzkIBQuery() { ListaCampos.reset(); }

// The fields are read from the statement that the open hook prepares, so that a
// statement the server refuses is reported by the hook itself (below).
void TzkIBQuery::defineFields() {}

void TzkIBQuery::DoBeforeOpen() {
    setSqlWaitCursor();
    try {
        db::Transaction* t = transaction();
        if (t && t->inTransaction())
            t->commitRetaining();
        if (!prepared())
            prepare();
    } catch (const std::exception& e) {
        // Shown, and the open goes on: what then fails reaches the caller of the open.
        presentError(errorText(e));
    }
    if (prepared())
        SqlDataSet::defineFields();
    if (m_firstOpen) {
        m_table = currentFieldValueTable();
        ListaCampos = TzkListaCampos::build(*this, m_table);
    }
    m_firstOpen = false;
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
