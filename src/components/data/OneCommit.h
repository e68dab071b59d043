// Several writes that must become permanent together. While a OneCommit lives, the
// transaction-controlled datasets it holds do not commit by themselves; commit() makes
// everything written meanwhile permanent with one commit-retaining. When it goes away
// without that (an error, a refusal), it rolls the transaction back (retaining) and closes
// those datasets, whose records in memory no longer match the database: whoever goes on
// opens them again. So no instant between two commits leaves half of the unit stored.
#pragma once

#include <initializer_list>
#include <vector>

namespace db {
class Transaction;
}

namespace zk {

class TzkIBDataSet;

class OneCommit {
public:
    OneCommit(db::Transaction& transaction, std::initializer_list<TzkIBDataSet*> dataSets);
    ~OneCommit();
    OneCommit(const OneCommit&) = delete;
    OneCommit& operator=(const OneCommit&) = delete;

    /// Commits everything written since construction; the destructor then only gives the
    /// datasets their own commits back.
    void commit();

private:
    void restore() noexcept;

    db::Transaction& m_transaction;
    std::vector<TzkIBDataSet*> m_dataSets;
    std::vector<bool> m_controlled;
    bool m_committed = false;
};

} // namespace zk
