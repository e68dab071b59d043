// The five update processes that carry the outgoing year's configuration over to the
// series duplicated for the incoming year: series per activity, list-mode filters,
// the accounting link, user preferences and production settings. Each works on the
// data module's datasets, marks the wizard-run rows it has handled with its own done
// flag, and reports progress through UpdateProgress, so that it runs with or without
// a window. Everything posted is committed at once, so a run stopped by an error keeps
// what it did and the next run takes up the rows still unmarked.
#pragma once

#include "opening/RunKey.h"
#include "db/Value.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>
#include <vector>

class TFormPrincipal;
namespace zk { class DataSet; }

/// What an update process tells whoever shows its progress.
class UpdateProgress {
public:
    virtual ~UpdateProgress() = default;
    /// The process will drive `rows` rows; the position starts at 0.
    virtual void setMaximum(int rows) = 0;
    /// One more driving row has been handled.
    virtual void step() = 0;
    /// The moment to repaint and dispatch pending window messages.
    virtual void repaint() = 0;
    /// A wizard-run row has been marked done.
    virtual void rowDone(int idAsistenteSeries) { (void)idAsistenteSeries; }
    /// What the run is doing, as people read it ("Copiando filas de actividad"), and how
    /// far it has got: `done` of `total`.
    virtual void doing(const QString& what, int done, int total) {
        (void)what;
        (void)done;
        (void)total;
    }
    /// Whether the person has asked the run to stop. A process asks only where stopping
    /// leaves nothing half done (a wizard-run row whole and marked, a user's preferences
    /// committed), and then returns at once, its run left open in the journal: the menu
    /// offers it again and the next run takes up the rows still unmarked.
    virtual bool stopRequested() const { return false; }
};

namespace updates {

// --- the steps every row-driven process shares ---------------------------------

/// Sizes the progress by the opened driving query: fetches every row, sets the maximum
/// to their number and goes back to the first.
void sizeProgress(zk::DataSet& driving, UpdateProgress& progress);
/// After a driving row: the query's next row and one more step.
void advance(zk::DataSet& driving, UpdateProgress& progress);
/// Sets a done flag, and nothing else, on one wizard-run row of the company and incoming
/// year, journaled and committed at once; a row that is no longer there, or is done
/// already, is left alone.
void markRowDone(TFormPrincipal& module, const RunKey& key, int idAsistenteSeries, const QString& flag, UpdateProgress& progress);

// --- the processes ---------------------------------------------------------------

/// What the processes tell they are doing (UpdateProgress::doing): the reads before the
/// first row, then the rows gone through.
namespace doing {
inline const QString kReadingRows = QStringLiteral("Leyendo las series duplicadas");
inline const QString kReadingActivities = QStringLiteral("Leyendo las filas de actividad de la empresa");
inline const QString kCopyingActivities = QStringLiteral("Copiando filas de actividad");
inline const QString kReadingFilters = QStringLiteral("Leyendo los filtros guardados");
inline const QString kCreatingFilters = QStringLiteral("Creando filtros");
inline const QString kReadingPreferences = QStringLiteral("Leyendo las preferencias de los usuarios");
inline const QString kChangingPreferences = QStringLiteral("Cambiando preferencias de usuario");
inline const QString kMarkingExamined = QStringLiteral("Marcando las series examinadas");
inline const QString kReplacingProduction = QStringLiteral("Sustituyendo series de producción");
} // namespace doing

/// Process 2: copies the activity rows of each outgoing document series to its new
/// series. Activity rows the new series already has (left by a run that stopped part-way)
/// are kept as they are.
void updateSeriesPerActivity(TFormPrincipal& module, const RunKey& key, UpdateProgress& progress);
/// Process 3: one default filter per document list for each new document series, and
/// one per invoice list for each new invoice series unless it exists already.
void updateListFilters(TFormPrincipal& module, const RunKey& key, UpdateProgress& progress);
/// Process 4: stores the company record's accounting link as the combo boxes left it,
/// marks every wizard-run row of the year, and closes the administrator connection. It
/// moves no bar: `progress` only hears of the rows marked. When the accounting
/// administrator could not be opened, or its company and year lists could not be read
/// (the combo boxes had nothing to offer), it shows accountingLinkPendingText() and
/// writes and marks nothing.
void updateAccountingLink(TFormPrincipal& module, const RunKey& key, UpdateProgress& progress);
/// Whether the accounting link can be chosen: the accounting administrator is open and
/// its company and year lists have been read.
bool accountingListsRead(const TFormPrincipal& module);
/// What "Actualizar" says when the accounting link cannot be set: the administrator could
/// not be opened, or it was opened and its lists could not be read.
inline const QString kAccountingLinkPending = QStringLiteral(
    "No se ha podido abrir el Administrador de Zubal4 SQL, así que el enlace contable queda pendiente y no se ha "
    "guardado ni marcado nada.");
inline const QString kAccountingListsUnread = QStringLiteral(
    "No se han podido leer las empresas o los ejercicios del Administrador de Zubal4 SQL, así que el enlace "
    "contable queda pendiente y no se ha guardado ni marcado nada.");
QString accountingLinkPendingText(const TFormPrincipal& module);
/// Process 5: re-points each user's own document series preferences: an id preference
/// that names the outgoing series of a wizard-run row still to do gets that row's new
/// series, and the same user's code preference its code. Values naming other series stay,
/// and rows are only updated, never inserted. The users are those the ERP administrator
/// lists for the database (their names matched as the server compares them) and the
/// other users of the company and group; each user's changes are one commit. A pair left
/// half done by an older version (every user's id on a new series, some code behind) gets
/// its code. The rows are marked done when every user has been gone through.
void updateUserPreferences(TFormPrincipal& module, const RunKey& key, UpdateProgress& progress);
/// Process 6: re-points the production settings' two document series; a null setting, or
/// no settings row, names no series.
void updateProductionSettings(TFormPrincipal& module, const RunKey& key, UpdateProgress& progress);

/// The process of a chosen process number (2 to 6); other numbers do nothing.
void runUpdateProcess(TFormPrincipal& module, const RunKey& key, int chosenProcess, UpdateProgress& progress);

// --- the accounting link's combo boxes -------------------------------------------
// Each does nothing unless the company record is being edited.

/// The company combo box receives the focus: connects to the accounting administrator
/// when needed (or asks for the central machine), and with no company chosen yet moves
/// the company list to its last row.
void accountingCompanyEntered(TFormPrincipal& module);
/// The company combo box's list closes: the year list follows the company the list stands
/// on, and the company record takes that company's latest year.
void accountingCompanyClosedUp(TFormPrincipal& module);
/// The year combo box's list closes on `year`.
void accountingYearClosedUp(TFormPrincipal& module, const QString& year);

// --- texts of the list-mode filters ----------------------------------------------

/// "Serie (A26) 2026".
QString filterName(const QString& code, int year);
/// "Serie (A26)" and a line break.
QString filterSelectedFields(const QString& code);
/// The WHERE fragment testing the series code of a document or an invoice list; a double
/// quote in the code is doubled so that the code stays one string literal.
QString filterWhereClause(const QString& code, bool invoiceList);
/// The list queries that get a filter for each new document series, in order, and the
/// purchase and sales invoice lists.
const QStringList& documentFilterLists();
inline const QString kPurchaseInvoiceList = QStringLiteral("qFacturasCompra");
inline const QString kSalesInvoiceList = QStringLiteral("qFacturasVenta");
/// The caption of the ERP's list window that a list query feeds ("Pedidos de compra" for
/// "qPedidosCompra"), as people know the list; the query's own name for any other list.
QString listCaption(const QString& listQuery);
/// Sort fields of every filter the process creates.
inline const QString kFilterSortFields = QStringLiteral("CODIGOSERIE\r\nNUMERO\r\n");

/// The stored filters bearing a name of the incoming year, read once, and those added
/// since: what stops the process making a filter. An invoice filter is not made when a
/// public filter of the same list and name is stored, whatever its texts (a private one
/// alone does not stop it); a document filter only when a filter equal to the one the
/// process would write (list, name, texts and flags) is stored.
class StoredFilters {
public:
    StoredFilters(TFormPrincipal& module, const RunKey& key);
    ~StoredFilters();
    bool contains(const QString& list, const QString& code, bool invoiceList) const;
    void add(const QString& list, const QString& code, bool invoiceList);

private:
    struct Shape;
    Shape shape(const QString& list, const QString& code, bool invoiceList) const;
    int m_year;
    QHash<std::pair<QString, QString>, std::vector<Shape>> m_byName;
};

// --- the user preferences that name a document series -------------------------------

/// The six preferences that name a document series: the id preference and the
/// preference holding the same series' code, in the order they are compared.
inline constexpr std::array<std::pair<int, int>, 6> kSeriesPreferences{
    {{93, 27}, {94, 28}, {97, 58}, {98, 59}, {99, 60}, {100, 61}}};

/// One user's preference pair as process 5 changes it: the id preference to the new
/// series, the code preference to its code; a row whose value is already the one it gets
/// is not among them. Should a user have two rows of one preference, each that names a
/// series carried over follows it, and the code is that of the last.
struct PreferenceChange {
    struct Row {
        int id = 0;           ///< IDPREFERENCIASUSUARIOS
        db::Value before;  ///< as read
        db::Value after;
    };
    int user = 0;              ///< the business user's id
    QString userName;          ///< as the ERP names the user
    size_t pair = 0;           ///< index in kSeriesPreferences
    QString fromCode, toCode;  ///< codes of the series named before and after
    std::vector<Row> idRows;   ///< the id preference rows that change (one, as a rule)
    std::vector<Row> codeRows; ///< the code preference rows that change
};

/// What process 5 would do now for the company, group and incoming year, read in one pass
/// over the wizard-run rows still to do and one over the company and group's series
/// preferences.
struct PreferencePlan {
    std::vector<int> rows;                  ///< wizard-run rows still to do, with a document series
    std::vector<int> users;                 ///< users of the company and group with one of the six, by id
    bool anyValue = false;                  ///< some user of the company and group has a value for one of the six
    std::vector<PreferenceChange> changes;  ///< by user id, then in the order of kSeriesPreferences
    /// The preference rows that change.
    int records() const;
};

/// Reads the plan. A value of an id preference that is no integer stops it with the
/// conversion error when `strict`; otherwise it names no series.
PreferencePlan planUserPreferences(TFormPrincipal& module, const RunKey& key, bool strict);
/// A change as people read it: "MARÍA JOSÉ, preferencias 99 y 60: R25 → R26".
QString describe(const PreferenceChange& change);

/// The database file name of a database path: what follows its last backslash, or its
/// last slash; the whole path when it has neither.
QString databaseFileName(const QString& path);

} // namespace updates
