// The lookup edit's behaviour (TCustomZkDBEditLookup); the forms use TzkDBEditLookup, in
// zkDBEditLookupSrc.h. What it shares with its search window is in LookupOptions.h.
//
// The lookup edit is a single-line edit, optionally bound to a field, with a small
// button inside its border, whose value must exist in a table given by a SELECT held
// in the edit. Leaving the edit looks the typed text up without a window;
// the button or F2, F4, F5 open the search window over the same SELECT. The picked row,
// with every column of the SELECT, lands in DataSetResultado, its first column becomes
// the text (and the bound field's value), and OnConfirmarCambios lets the form read
// the other columns, typically the row's id.
//
// Rules of the SELECT: the first line is "SELECT " followed directly by the key column,
// the list goes on in the following lines (the second one holds the name column), FROM
// starts a line of its own with the table and an optional alias, GROUP BY and ORDER BY
// each stand on a line of their own, and :Name parameters take their values from
// ParametrosSQL. FormatoCampos lists the search window's columns as
// "FIELD@width@Title" lines; OrigenFormatoCampos, when given, the column searched for
// each of them. A character the database cannot store is refused as it comes in.
#pragma once

#include "components/LookupOptions.h"
#include "components/data/Params.h"
#include "components/data/SqlDataSet.h"
#include "components/data/zkRxMemoryData.h"
#include "components/zkDataLink.h"
#include "components/zkLabelHighlight.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>

#include <exception>
#include <functional>
#include <initializer_list>

class QToolButton;

namespace db {
class Connection;
}

namespace zk {
/// Raised to end an operation silently: nobody shows a message for it.
struct Abort : std::exception {
    const char* what() const noexcept override { return "Operación abandonada"; }
};
} // namespace zk

/// The side of the edit that holds the button.
enum TSide { sbLeft, sbRight };

/// The edit's button was clicked; the sender is the button.
using TOnButtonClick = std::function<void(QObject* sender)>;
/// A notification with its sender.
using TNotifyEvent = std::function<void(QObject* sender)>;

/// The behaviour of the lookup edit; TzkDBEditLookup is the one the forms use.
class TCustomZkDBEditLookup : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(bool AutoScan MEMBER AutoScan)
    Q_PROPERTY(bool Contar_Registros_Seleccion MEMBER Contar_Registros_Seleccion)
    Q_PROPERTY(QStringList SQL READ SQL WRITE setSQL)
    Q_PROPERTY(QStringList FormatoCampos READ FormatoCampos WRITE setFormatoCampos)
    Q_PROPERTY(QStringList OrigenFormatoCampos READ OrigenFormatoCampos WRITE setOrigenFormatoCampos)
    Q_PROPERTY(int ValorGrupoEmpresas MEMBER ValorGrupoEmpresas)
    Q_PROPERTY(bool Etiqueta READ Etiqueta WRITE setEtiqueta)
    Q_PROPERTY(QLabel* Etiqueta1 READ Etiqueta1 WRITE setEtiqueta1)
    Q_PROPERTY(QLabel* Etiqueta2 READ Etiqueta2 WRITE setEtiqueta2)
    Q_PROPERTY(bool Ventana_Scan_Grande MEMBER Ventana_Scan_Grande)
    Q_PROPERTY(QString Caption_Ventana MEMBER Caption_Ventana)
    Q_PROPERTY(bool Funcionamiento_Grande MEMBER Funcionamiento_Grande)
    Q_PROPERTY(bool Control_En_Rejilla MEMBER Control_En_Rejilla)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(QString TextButton READ TextButton WRITE setTextButton)
    Q_PROPERTY(int WidthButton READ WidthButton WRITE setWidthButton)
    Q_PROPERTY(bool FlatButton READ FlatButton WRITE setFlatButton)
    Q_PROPERTY(bool TransparentButton READ TransparentButton WRITE setTransparentButton)
    Q_PROPERTY(bool VisibleButton READ VisibleButton WRITE setVisibleButton)
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE setCtl3D)

public:
    explicit TCustomZkDBEditLookup(QWidget* parent = nullptr);
    ~TCustomZkDBEditLookup() override;

    // --- settings ------------------------------------------------------------
    /// Complete the text from the first matching row while the user types.
    bool AutoScan = false;
    /// The search window counts the matching rows.
    bool Contar_Registros_Seleccion = true;
    /// The connection the lookups run on.
    db::Connection* DataBase = nullptr;
    /// Company (or company group) of the company filters.
    int ValorGrupoEmpresas = 0;
    bool Ventana_Scan_Grande = true;
    QString Caption_Ventana;
    /// In the small layout, still filter by the typed text.
    bool Funcionamiento_Grande = false;
    /// The search window opens with the focus on its grid.
    bool Control_En_Rejilla = false;

    const QStringList& SQL() const;
    void setSQL(const QStringList& lines);
    /// The SELECT's parameter values; forms create the parameters once and give them
    /// values (through ParamByName) before the user searches.
    zk::Params& ParametrosSQL() { return *m_parametros; }
    /// Uses that list from then on, as it is when each lookup runs (it is not copied),
    /// and copies its values into the query's parameters. The list must outlive its use
    /// by the edit; the edit never touches it while it is being destroyed.
    void setParametrosSQL(zk::Params& list);
    /// The parameter of that name; null, after a message, when there is none.
    zk::Param* ParamByName(const QString& name);
    const QStringList& FormatoCampos() const { return m_formatoCampos; }
    void setFormatoCampos(const QStringList& lines);
    const QStringList& OrigenFormatoCampos() const { return m_origenFormatoCampos; }
    void setOrigenFormatoCampos(const QStringList& lines);
    TConjuntoOpciones OpcionesBusqueda() const { return m_opciones; }
    /// Drops both options of an exclusive pair given together (articles and customers
    /// table; company and company group filter).
    void setOpcionesBusqueda(TConjuntoOpciones options);
    zk::TzkRxMemoryData& DataSetResultado() { return m_resultado; }
    TDatosAuxiliares& Datos_Auxiliares() { return m_datosAuxiliares; }

    // --- labels ----------------------------------------------------------------
    bool Etiqueta() const { return m_labels.enabled(); }
    void setEtiqueta(bool on) { m_labels.setEnabled(on); }
    QLabel* Etiqueta1() const { return m_labels.label(0); }
    void setEtiqueta1(QLabel* label) { m_labels.setLabel(0, label); }
    QLabel* Etiqueta2() const { return m_labels.label(1); }
    void setEtiqueta2(QLabel* label) { m_labels.setLabel(1, label); }

    // --- data link -------------------------------------------------------------
    zk::DataSource* DataSource() const { return m_link.dataSource(); }
    void setDataSource(zk::DataSource* source);
    QString DataField() const { return m_link.fieldName(); }
    void setDataField(const QString& name) { m_link.setFieldName(name); }
    /// The bound field while its dataset is open.
    zk::Field* field() const { return m_link.field(); }

    // --- the button --------------------------------------------------------------
    QString TextButton() const;
    void setTextButton(const QString& text);
    int WidthButton() const { return m_widthButton; }
    /// Only 1 to 74 pixels; other values change nothing.
    void setWidthButton(int width);
    QPixmap ImageButton() const { return m_glyph; }
    void setImageButton(const QPixmap& glyph);
    bool FlatButton() const { return m_flatButton; }
    void setFlatButton(bool on);
    bool TransparentButton() const { return m_transparentButton; }
    void setTransparentButton(bool on);
    bool VisibleButton() const { return m_visibleButton; }
    void setVisibleButton(bool on);
    QFont FontButton() const;
    void setFontButton(const QFont& font);
    TSide Side() const { return m_side; }
    void setSide(TSide side);
    /// Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    Qt::Alignment Alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    /// The sunken three-dimensional border (off: a single line).
    bool Ctl3D() const { return m_ctl3D; }
    void setCtl3D(bool on);
    QToolButton* button() const { return m_button; }

    /// Enables or disables the edit with its button and the button's glyph.
    void SetEnabled(bool on);

    // --- events --------------------------------------------------------------------
    /// A row was picked and copied into DataSetResultado.
    TNotifyEvent OnConfirmarCambios;
    /// Handed to the search window, which raises it for F6.
    TOnF6BotonEventoScan OnBotonF6Click;
    /// After every click of the button.
    TOnButtonClick OnButtonClick;

    // --- the lookups ---------------------------------------------------------------
    /// While the user types: completes the text from the first row that starts with it.
    void Autocompletar();
    /// Looks a text up without a window and copies the row whose first column equals it.
    void BuscarSinVentana(const QString& texto);
    /// Copies the current row of a query into DataSetResultado and shows its first column.
    void CopiarFilaResultado(zk::DataSet& query);
    /// Looks the text up when no row is chosen yet, writes the bound field and raises
    /// OnConfirmarCambios when a row was chosen.
    void ConfirmarCambios();
    /// Opens the search window: 0 by code, 1 by name, 2 scan.
    void AbrirVentanaScan(int modo);
    void AjustarMargenes();

    /// Entering and leaving, as the focus moving in and out runs them.
    void DoEnter();
    void DoExit();

    /// A row has been copied since the edit was last entered.
    bool valorElegido() const { return m_valorElegido; }
    /// Characters the user has typed, for autocompletion.
    int longitudTecleada() const { return m_longitudTecleada; }
    /// The internal query of the lookups without window.
    zk::SqlDataSet& query() { return m_query; }

    /// Folder of the button's glyph resources "ICONOBOTON" and "ICONOBOTONAPAGADO".
    static QString CarpetaIconos;

signals:
    void entered();
    void exited();
    /// Every key going down but Tab; setting key to 0 consumes it.
    void keyDown(int& key, Qt::KeyboardModifiers modifiers);
    void keyUp(int& key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeButton();
    bool loadGlyph(bool enabled);
    /// False when the glyph could not be loaded: the remaining steps are skipped.
    bool applyEnabled(bool on);
    /// The button: opens the search window by code, then raises OnButtonClick.
    void searchFromButton();
    /// DataBase set, SQL not empty and the connection open.
    bool lookupReady() const;
    void readField();
    void copyParamsToQuery();

    QToolButton* m_button = nullptr;
    zk::FieldDataLink m_link;
    zk::SqlDataSet m_query;
    zk::TzkRxMemoryData m_resultado;
    zk::Params m_ownParametros;
    zk::Params* m_parametros = &m_ownParametros;
    QStringList m_formatoCampos, m_origenFormatoCampos;
    TConjuntoOpciones m_opciones;
    TDatosAuxiliares m_datosAuxiliares;
    zk::LabelHighlight m_labels;

    int m_longitudTecleada = 0;
    bool m_valorElegido = false;
    bool m_ownEnabled = false;
    bool m_applyingEnabled = false;
    bool m_entered = false;  // entering ran and leaving has not yet
    zk::LocateOptions m_locateOptions{true, false};

    int m_widthButton = 16;
    bool m_flatButton = false;
    bool m_transparentButton = false;
    bool m_visibleButton = true;
    TSide m_side = sbRight;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_ctl3D = true;
    QPixmap m_glyph;
};
