// The library's updatable SQL dataset: it decides by itself when the work in its
// transaction becomes permanent (after a post, after a delete, before an edit, on
// scrolling, on close), each switchable, with an optional confirmation question.
#pragma once

#include "components/data/SqlDataSet.h"
#include "components/data/zkListaCampos.h"

#include <memory>

namespace zk {

class TzkIBDataSet : public SqlDataSet {
    Q_OBJECT
public:
    explicit TzkIBDataSet(QObject* owner = nullptr);
    ~TzkIBDataSet() override;

    QString TextoAvisoCommit;
    bool AvisoCommit = false;
    bool CommitOnScroll = false;
    QString TextoAvisoRollback;
    bool ControlTransacciones = false;
    bool CommitOnDelete = false;
    bool CommitOnPost = false;
    bool ControlAuditoria = false;
    int IdUsuarioActivo = -1;

    std::unique_ptr<TzkListaCampos> ListaCampos;
    /// 0 none, 1 insert, 2 edit: the kind of the last change.
    int TipoOperacion = 0;
    /// Changes of this dataset may be waiting in the transaction.
    bool pending() const { return m_pending; }
    /// The dataset's work was made permanent by a commit made outside it.
    void committedElsewhere() { m_pending = false; }

    /// Commit step: commit-retaining the transaction when there is pending work,
    /// asking TextoAvisoCommit first when `ask`. False when declined or failed.
    bool commitStep(bool ask);
    /// Rollback step: rollback-retaining pending work; removes an inserted record.
    bool rollbackStep(bool ask);

protected:
    void DoAfterClose() override;
    void DoAfterDelete() override;
    void DoAfterEdit() override;
    void DoAfterInsert() override;
    void DoAfterOpen() override;
    void DoAfterPost() override;
    void DoBeforeCancel() override;
    void DoBeforeDelete() override;
    void DoBeforeEdit() override;
    void DoBeforeInsert() override;
    void DoBeforeOpen() override;
    void DoBeforePost() override;
    void DoBeforeScroll() override;
    void DoOnNewRecord() override;
    /// Nothing ahead of the open hook: the fields come from the select as it stands once
    /// the hook, and the BeforeOpen event with it, has run.
    void defineFields() override;

private:
    bool transactionActive() const;
    void auditFill(int userId);

    bool m_pending = false;
    bool m_deleting = false;
    bool m_firstOpen = true;
    const FieldValueTable* m_table = nullptr;
};

} // namespace zk
