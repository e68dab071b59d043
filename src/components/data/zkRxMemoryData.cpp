/*
 * Adds field descriptors, operation tracking and starting values to an in-memory dataset. The
 * first open builds ListaCampos from the fields declared or copied by then, and the insert, edit
 * and post hooks keep TipoOperacion in step with the state.
 */
#include "components/data/zkRxMemoryData.h"

#include "components/ErrorText.h"
#include "components/data/ErrorPresenter.h"

namespace zk {

TzkRxMemoryData::TzkRxMemoryData(QObject* owner) : DataSet(owner) {}

TzkRxMemoryData::~TzkRxMemoryData() { ListaCampos.reset(); }

void TzkRxMemoryData::copyStructure(const DataSet& source) {
    // Existing fields are dropped first, so the result mirrors the source instead of adding to it.
    clearFields();
    for (const auto& f : source.fields()) {
        if (f->dataType() == FieldType::Unknown)
            continue;
        addField(f->fieldName(), f->dataType(), f->size());
    }
}

void TzkRxMemoryData::DoBeforeOpen() {
    try {
        if (m_firstOpen) {
            m_table = currentFieldValueTable();
            ListaCampos = TzkListaCampos::build(*this, m_table);
        }
        // Set once the list is built, so a failed build is repeated at the next open.
        m_firstOpen = false;
        DataSet::DoBeforeOpen();
    } catch (const std::exception& e) {
        presentError(QStringLiteral("Error en DoBeforeOpen: ") + errorText(e));
    }
}

void TzkRxMemoryData::DoBeforePost() {
    TipoOperacion = 0;
    if (state() == DataSetState::Insert)
        TipoOperacion = 1;
    else if (state() == DataSetState::Edit)
        TipoOperacion = 2;
    DataSet::DoBeforePost();
}

void TzkRxMemoryData::DoAfterInsert() {
    TipoOperacion = 1;
    DataSet::DoAfterInsert();
}

void TzkRxMemoryData::DoAfterEdit() {
    TipoOperacion = 2;
    DataSet::DoAfterEdit();
}

void TzkRxMemoryData::DoOnNewRecord() {
    // The zeros go in after the base hook and without a null test, so they replace what it left in
    // those fields.
    DataSet::DoOnNewRecord();
    // Numbers that the form shows as 0 start at 0; 32-bit integers stay empty.
    for (const auto& f : fields())
        if (f->dataType() == FieldType::Double || f->dataType() == FieldType::SmallInt)
            f->setValue(f->dataType() == FieldType::Double ? Value(0.0) : Value(int16_t(0)));
}

void TzkRxMemoryData::DoBeforeDelete() {
    if (isEmpty())
        return;
    if (editing())
        cancel();
    DataSet::DoBeforeDelete();
}

} // namespace zk
