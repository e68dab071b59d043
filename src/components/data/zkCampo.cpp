#include "components/data/zkCampo.h"

#include "components/data/DataSet.h"

namespace zk {
namespace {
const FieldValueTable* g_table = nullptr;
}

const FieldValueTable* currentFieldValueTable() { return g_table; }
void setCurrentFieldValueTable(const FieldValueTable* table) { g_table = table; }

TzkCampo::TzkCampo(QObject* owner, DataSet* dataSet, Field* campo) : QObject(owner), m_dataSet(dataSet), m_campo(campo) {}

Field* TzkCampo::Campo() const {
    // Fields made from a query's result go away when it closes; never hand out a stale one.
    for (const auto& f : m_dataSet->fields())
        if (f.get() == m_campo)
            return m_campo;
    return nullptr;
}

} // namespace zk
