// The component library's in-memory table: fields declared in code or copied from
// a query, records that live only until the table closes.
#pragma once

#include "components/data/DataSet.h"
#include "components/data/zkListaCampos.h"

#include <memory>

namespace zk {

class TzkRxMemoryData : public DataSet {
    Q_OBJECT
public:
    explicit TzkRxMemoryData(QObject* owner = nullptr);
    ~TzkRxMemoryData() override;

    /// Copies the structure (names, types, sizes) of another dataset's fields, leaving
    /// out the kinds a memory table does not hold; only while closed.
    void copyStructure(const DataSet& source);

    std::unique_ptr<TzkListaCampos> ListaCampos;
    /// 0 none, 1 insert, 2 edit: the kind of change last posted or begun.
    int TipoOperacion = 0;

protected:
    void DoAfterEdit() override;
    void DoAfterInsert() override;
    void DoBeforeDelete() override;
    void DoBeforeOpen() override;
    void DoBeforePost() override;
    void DoOnNewRecord() override;
    bool keepsFieldsOnClose() const override { return true; }

private:
    const FieldValueTable* m_table = nullptr;
    bool m_firstOpen = true;
};

} // namespace zk
