/*
 * Holds off the datasets' own commits for the life of one object: the constructor saves and clears
 * their ControlTransacciones flags, and the destructor puts them back, after a rollback when
 * commit() did not finish.
 */
#include "components/data/OneCommit.h"

#include "components/data/zkIBDataSet.h"
#include "db/Transaction.h"

namespace zk {

OneCommit::OneCommit(db::Transaction& transaction, std::initializer_list<TzkIBDataSet*> dataSets)
    : m_transaction(transaction), m_dataSets(dataSets) {
    for (TzkIBDataSet* ds : m_dataSets) {
        m_controlled.push_back(ds->ControlTransacciones);
        // The master switch: the dataset neither commits nor rolls back by itself.
        ds->ControlTransacciones = false;
    }
}

OneCommit::~OneCommit() {
    if (!m_committed) {
        // An exception leaving a destructor would end the program, so a failed rollback is
        // swallowed.
        try {
            if (m_transaction.inTransaction())
                m_transaction.rollbackRetaining();
        } catch (...) {
        }
    }
    restore();
    if (!m_committed) {
        for (TzkIBDataSet* ds : m_dataSets) {
            // One try per dataset, so that a failing close does not leave the later ones open.
            try {
                if (ds->editing())
                    ds->cancel();
                ds->close();
            } catch (...) {
            }
        }
    }
}

void OneCommit::commit() {
    if (m_transaction.inTransaction())
        m_transaction.commitRetaining();
    // Set only after the commit: if that throws, the destructor still rolls back.
    m_committed = true;
    for (TzkIBDataSet* ds : m_dataSets)
        ds->committedElsewhere();
}

void OneCommit::restore() noexcept {
    for (size_t i = 0; i < m_dataSets.size(); ++i)
        m_dataSets[i]->ControlTransacciones = m_controlled[i];
}

} // namespace zk
