// The library's read query: it commits the pending work of its transaction before
// every open, so what other datasets posted is permanent before it reads.
#pragma once

#include "components/data/SqlDataSet.h"
#include "components/data/zkListaCampos.h"

#include <memory>

namespace zk {

class TzkIBQuery : public SqlDataSet {
    Q_OBJECT
public:
    explicit TzkIBQuery(QObject* owner = nullptr);
    ~TzkIBQuery() override;

    std::unique_ptr<TzkListaCampos> ListaCampos;

protected:
    void DoAfterClose() override;
    void DoAfterOpen() override;
    void DoBeforeOpen() override;
    void defineFields() override;

private:
    bool m_firstOpen = true;
    const FieldValueTable* m_table = nullptr;
};

} // namespace zk
