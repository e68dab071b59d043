/*
 * Pairs each field of a dataset with a descriptor and gives it the first matching value of an
 * optional table.
 */
#include "components/data/zkListaCampos.h"

#include "components/data/DataSet.h"

namespace zk {

std::unique_ptr<TzkListaCampos> TzkListaCampos::build(DataSet& dataSet, const FieldValueTable* table) {
    auto list = std::make_unique<TzkListaCampos>();
    for (const auto& f : dataSet.fields()) {
        auto* campo = new TzkCampo(&dataSet, &dataSet, f.get());
        list->add(campo);
        if (table) {
            // Dataset "Pedidos" with field "Total" looks up "PEDIDOSTOTAL"; without a match
            // ValorCampo is left untouched.
            const QString key = (dataSet.objectName() + f->fieldName()).toUpper();
            for (const FieldValueEntry& e : *table)
                if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                    campo->ValorCampo = e.value;
                    break;
                }
        }
    }
    return list;
}

} // namespace zk
