/*
 * Search window over a database lookup. Configurar() stores the caller's statement, columns and
 * options and must run before the first show, which starts the first search; later ones come from
 * the function keys, the mode list, the tariff group or typing. Each goes through
 * EjecutarBusqueda(): ConstruirSQL() makes a count and a result statement from m_modo and
 * m_textoBusqueda, the parameters in m_copiaParametros are bound, and the result query feeds the
 * grid. Typing also moves the current row to the text through posicionarIncremental(), without a
 * new search.
 */
#include "components/zkScan.h"

#include "ui_zkScan.h"

#include "components/Dialogs.h"
#include "components/ErrorText.h"
#include "components/LookupSql.h"
#include "components/zkDBGrid.h"
#include "components/zkDataLink.h"
#include "db/Connection.h"

#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QScreen>

namespace {


// Text colour of the searched column in rows that are not selected.
const QColor kNavy(0, 0, 128);

/// Designed width of the window; the controls anchored right keep their distance to it.
constexpr int kDesignedWidth = 789;

} // namespace

TzkScan::TzkScan(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TzkScan>()) {
    ui->setupUi(this);
    // No title-bar buttons: the window closes with Aceptar or Cancelar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    zkQueryScan.setObjectName(QStringLiteral("zkQueryScan"));
    zkQueryScanCount.setObjectName(QStringLiteral("zkQueryScanCount"));
    dsqScan.setObjectName(QStringLiteral("dsqScan"));
    dsqScan.AutoEdit = false; // the grid only shows the rows

    // The form compiler drops the carriage returns of the designed two-line texts; they
    // are the window's own texts, so they get them back.
    auto lineasWindows = [](QString text) {
        // Pairs already complete are reduced to a line feed first, so none ends up with two
        // carriage returns.
        return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    };
    for (QLabel* l : {ui->LabelF2, ui->LabelF4, ui->LabelF5, ui->LabelComodin})
        l->setText(lineasWindows(l->text()));
    ui->zkDBGridScan->setToolTip(lineasWindows(ui->zkDBGridScan->toolTip()));

    // The labels lie over the speed buttons; clicks go through to the buttons.
    for (QLabel* l : {ui->LabelF2, ui->LabelF4, ui->LabelF5})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The numbers are the search modes kept in m_modo: 0 by code, 1 by name, 2 scan by name.
    connect(ui->SBF2, &QToolButton::clicked, this, [this] { CambiarBusqueda(0); });
    connect(ui->SBF4, &QToolButton::clicked, this, [this] { CambiarBusqueda(1); });
    connect(ui->SBF5, &QToolButton::clicked, this, [this] { CambiarBusqueda(2); });
    connect(ui->BotonF6, &QToolButton::clicked, this, &TzkScan::LanzarF6);
    connect(ui->BitBtnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BitBtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->wwIncrementalSearchScan, &QLineEdit::textChanged, this, &TzkScan::textoCajaCambiado);
    connect(ui->chkDesactivarAutoscan, &QCheckBox::clicked, this, [this](bool checked) { m_autoscan = !checked; });
    connect(ui->RGTarifaVentas, &TzkRadioGroup::clicked, this, &TzkScan::cambiarTarifa);
    connect(ui->ComboBoxOtrasBusquedas, &QComboBox::activated, this, &TzkScan::CambiarOtraBusqueda);

    // Called for the cells as the grid draws them; only the text colour of the style is handed on
    // for changing.
    ui->zkDBGridScan->OnDrawColumnCell = [this](const QRect&, int, zk::Field* field, const TzkGridDrawState& state,
                                                TzkCellStyle& style) { dibujarCelda(field, state.selected, style.text); };

    // The question is held in a function member, so it can be replaced. The value is written only
    // when the user accepts; on cancel it keeps what the caller put in.
    PedirTexto = [this](const QString& title, const QString& prompt, QString& value) {
        bool ok = false;
        const QString answer = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, value, &ok);
        if (ok)
            value = answer;
        return ok;
    };

    // Remembers how far each control's left edge lies from the designed right edge: one at x = 500
    // stores 789 - 500 = 289, and resizeEvent() puts it at 611 when its parent is 900 wide.
    for (QWidget* w : {static_cast<QWidget*>(ui->RGTarifaVentas), static_cast<QWidget*>(ui->BevelOtrasBusquedas),
                       static_cast<QWidget*>(ui->LabelOtrasBusquedas),
                       static_cast<QWidget*>(ui->ComboBoxOtrasBusquedas),
                       static_cast<QWidget*>(ui->LabelAlmacenStock), static_cast<QWidget*>(ui->LabelComodin)})
        m_anclados.append(qMakePair(w, kDesignedWidth - w->x()));

    // The window sees every key before the focused control.
    installEventFilter(this);
    // Covers the children that exist now. Those created later, such as the tariff group's radio
    // buttons, have no filter of their own, but a key they ignore still passes through their
    // parent's.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

TzkScan::~TzkScan() {
    // An exception must not leave a destructor, so a failure while closing is dropped.
    try {
        zkQueryScan.close();
        zkQueryScanCount.close();
    } catch (...) {
    }
}

QLineEdit* TzkScan::cajaBusqueda() const { return ui->wwIncrementalSearchScan; }
TzkDBGrid* TzkScan::rejilla() const { return ui->zkDBGridScan; }

// The field name is what stands before the first tab: NOMBRE, tab, 30, tab, Nombre gives NOMBRE. A
// line without tabs comes back whole.
QString TzkScan::campoDeLinea(const QString& line) { return line.section(QLatin1Char('\t'), 0, 0); }

// --- Configurar -------------------------------------------------------------------

void TzkScan::Configurar(const Configuracion& conf) {
    // Nothing is searched here: the options go into members that showEvent(), ConstruirSQL() and
    // EjecutarBusqueda() read later.
    const TConjuntoOpciones& opciones = conf.OpcionesBusqueda;
    m_esCompras = opciones.contains(Es_Compras);
    m_esArticulos = opciones.contains(Es_Tabla_Articulos);
    m_esClientes = opciones.contains(Es_Tabla_Clientes);
    m_incluirRepetidos = opciones.contains(Incluir_Valores_Repetidos);
    m_filtrarEmpresa = opciones.contains(Filtrar_por_Empresa);
    m_filtrarGrupo = opciones.contains(Filtrar_por_Grupo_de_Empresas);
    m_valorGrupoEmpresas = conf.ValorGrupoEmpresas;
    m_captionVentana = conf.Caption_Ventana;
    m_grande = conf.Ventana_Scan_Grande;
    m_funcionamientoGrande = conf.Funcionamiento_Grande;
    m_controlEnRejilla = conf.Control_En_Rejilla;
    m_contar = conf.Contar_Registros_Seleccion;
    m_usarDatosAuxiliares = opciones.contains(Usar_Datos_Auxiliares);
    // One format text yields three things: the grid's column lines, the entries of the mode list
    // and the character count from which anchoVentana() works out the width.
    const zk::lookup::Columns columnas = zk::lookup::parseColumns(conf.FormatoCampos);
    m_listaVisualizacion = columnas.display;
    m_cuentaAnchos = columnas.widthCount;
    ui->ComboBoxOtrasBusquedas->clear();
    ui->ComboBoxOtrasBusquedas->addItems(columnas.modes);
    // A list holding only empty strings counts as not given, and the display lines take its place.
    m_origenDado = !conf.OrigenFormatoCampos.join(QString()).isEmpty();
    m_listaOrigen = m_origenDado ? conf.OrigenFormatoCampos : m_listaVisualizacion;

    m_textoBusqueda = conf.texto;
    // Each query is closed before its connection is changed.
    for (zk::TzkIBQuery* q : {&zkQueryScan, &zkQueryScanCount}) {
        q->close();
        q->setDatabase(conf.DataBase);
        q->setTransaction(nullptr); // the connection's default transaction
    }

    m_select = zk::lookup::parse(conf.SQL);
    m_columnaNombre = m_select.nameColumn;
    zkQueryScan.SQL() = m_select.base;
    // A copy of the caller's parameters, in which cambiarTarifa() can later replace a value;
    // EjecutarBusqueda() binds it again for each search.
    m_copiaParametros.clear();
    for (const zk::Param& p : conf.ParametrosSQL)
        m_copiaParametros.createParam(p.DataType, p.Name);
    for (const zk::Param& p : conf.ParametrosSQL)
        m_copiaParametros.paramByName(p.Name).Value = p.Value;
    m_modo = conf.modo;

    // Only the first seven characters of the mode's name are used: Descripción becomes Descrip. A
    // missing entry leaves just the key's name.
    ui->LabelF2->setText(QStringLiteral("   F2\r\n") + ui->ComboBoxOtrasBusquedas->itemText(0).left(7));
    ui->LabelF4->setText(QStringLiteral("   F4\r\n") + ui->ComboBoxOtrasBusquedas->itemText(1).left(7));

    // Has to come after m_grande and m_textoBusqueda are set, because it may move the search text
    // into m_textoGuardado.
    aplicarDisposicion();
    setWindowTitle(m_captionVentana);

    if (m_controlEnRejilla)
        ui->zkDBGridScan->setFocus();
    else
        ui->wwIncrementalSearchScan->setFocus();

    if (m_usarDatosAuxiliares) {
        const TDatosAuxiliares& datos = conf.Datos_Auxiliares;
        m_tarifaDefecto = datos.CodigoTarifaVentas();
        m_tarifaCliente = datos.CodigoTarifaCliente();
        ui->LabelAlmacenStock->setText(QStringLiteral("Almacén: ") + datos.CodigoAlmacen() + QLatin1Char(' ') +
                                       datos.NombreAlmacen());
        ui->RGTarifaVentas->setItems({QStringLiteral("   Defecto ") + datos.CodigoTarifaVentas() + QLatin1Char(' ') +
                                          datos.NombreTarifaVentas(),
                                      QStringLiteral("   Cliente   ") + datos.CodigoTarifaCliente() + QLatin1Char(' ') +
                                          datos.NombreTarifaCliente()});
        // Item 0 is the default tariff. Selecting it from code does not emit clicked(), so no
        // search starts here.
        ui->RGTarifaVentas->setItemIndex(0);
        ui->LabelAlmacenStock->setVisible(true);
        ui->RGTarifaVentas->setVisible(true);
    } else {
        m_tarifaDefecto.clear();
        m_tarifaCliente.clear();
        ui->LabelAlmacenStock->setVisible(false);
        ui->RGTarifaVentas->setVisible(false);
    }
}

void TzkScan::aplicarDisposicion() {
    for (QWidget* w : {static_cast<QWidget*>(ui->BevelOtrasBusquedas), static_cast<QWidget*>(ui->LabelOtrasBusquedas),
                       static_cast<QWidget*>(ui->ComboBoxOtrasBusquedas), static_cast<QWidget*>(ui->LabelComodin)})
        w->setVisible(m_grande);
    // In the large layout the three buttons and their labels stand 51 pixels further right; their
    // heights do not change.
    const int botones[3] = {m_grande ? 241 : 190, m_grande ? 291 : 240, m_grande ? 341 : 290};
    const int etiquetas[3] = {m_grande ? 249 : 198, m_grande ? 297 : 246, m_grande ? 353 : 302};
    QToolButton* sb[3] = {ui->SBF2, ui->SBF4, ui->SBF5};
    QLabel* lb[3] = {ui->LabelF2, ui->LabelF4, ui->LabelF5};
    for (int i = 0; i < 3; ++i) {
        sb[i]->move(botones[i], sb[i]->y());
        lb[i]->move(etiquetas[i], lb[i]->y());
    }
    // Here the text stays in m_textoBusqueda, so the first search filters by it and there is
    // nothing saved to position on afterwards.
    if (m_grande || m_funcionamientoGrande) {
        m_textoGuardado.clear();
    } else {
        // The first search lists every row and then positions on the typed text.
        m_textoGuardado = m_textoBusqueda;
        m_textoBusqueda.clear();
    }
    ui->wwIncrementalSearchScan->clear();
}

// --- showing -------------------------------------------------------------------------

int TzkScan::anchoVentana() const {
    // Six pixels per character, kept within limits: 60 characters give 360, raised to 450, and 200
    // give 1200, cut to 1000. With the tariff group shown the minimum is 753, so 80 characters
    // give 753 instead of 480.
    int ancho = 6 * m_cuentaAnchos;
    // isHidden() tells whether Configurar() hid the group itself, whether or not the window is on
    // screen yet.
    if (ancho < 753 && !ui->RGTarifaVentas->isHidden())
        ancho = 753;
    else if (ancho < 450)
        ancho = 450;
    else if (ancho > 1000)
        ancho = 1000;
    return ancho;
}

// Sets the title and the column that dibujarCelda() colours. Names come from m_columnaNombre and
// not from the parsed statement, because CambiarOtraBusqueda() may have chosen another column.
void TzkScan::ponerTituloModo(int modo) {
    switch (modo) {
    case 0:
        setWindowTitle(m_captionVentana + QStringLiteral(" Búsqueda por Código de ") + m_select.table);
        m_columnaResaltada = m_select.keyColumn;
        break;
    case 1:
        setWindowTitle(m_captionVentana + QStringLiteral(" Búsqueda por Nombre de ") + m_select.table);
        m_columnaResaltada = m_columnaNombre;
        break;
    default:
        setWindowTitle(m_captionVentana + QStringLiteral(" Scan por Nombre de ") + m_select.table);
        m_columnaResaltada = m_columnaNombre;
        break;
    }
}

void TzkScan::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The size, position, texts and first search are done on the first show only; a later show
    // leaves the window as it was.
    if (!m_primeraVez)
        return;
    m_primeraVez = false;

    resize(anchoVentana(), height());
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));

    ui->BotonF6->setVisible(false);
    if (m_esArticulos) {
        ui->CheckBoxDescatalogados->setVisible(true);
        ui->BotonF6->setVisible(true);
        ui->BotonF6->setText(m_esCompras ? QStringLiteral("F6   Alta Rápida") : QStringLiteral("F6   Ver Stocks"));
    } else if (m_esClientes) {
        ui->CheckBoxDescatalogados->setVisible(false);
        ui->BotonF6->setVisible(true);
        ui->BotonF6->setText(QStringLiteral("F6   Alta Rápida"));
    }

    // Typing is looked up in the second display column when there is one, otherwise in the first;
    // mode 0 changes this to the first column below.
    m_campoIncremental = campoDeLinea(m_listaVisualizacion.value(m_listaVisualizacion.size() > 1 ? 1 : 0));
    static const char* const textosModo[3] = {"Código", "Nombre", "Scan por Nombre"};
    // A mode outside 0 to 2 is presented as a scan by name.
    const int modo = m_modo >= 0 && m_modo <= 2 ? m_modo : 2;
    ui->ComboBoxOtrasBusquedas->setEditText(QString::fromUtf8(textosModo[modo]));
    ponerTituloModo(modo);
    if (modo == 0)
        m_campoIncremental = campoDeLinea(m_listaVisualizacion.value(0));

    // EjecutarBusqueda() recognises the first search by m_mostrando, so the flag is cleared only
    // after the call.
    if (m_mostrando)
        EjecutarBusqueda();
    m_mostrando = false;
    ui->wwIncrementalSearchScan->setText(m_textoBusqueda);
}

void TzkScan::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    for (const auto& [w, distancia] : m_anclados)
        w->move(w->parentWidget()->width() - distancia, w->y());
}

// --- the search --------------------------------------------------------------------

void TzkScan::ConstruirSQL() {
    // Both queries are closed before their statements are replaced.
    zkQueryScan.close();
    zkQueryScanCount.close();
    zk::lookup::ScanSearch busqueda;
    busqueda.mode = m_modo;
    busqueda.text = m_textoBusqueda;
    busqueda.nameColumn = m_columnaNombre;
    busqueda.includeRepeated = m_incluirRepetidos;
    busqueda.company = {m_filtrarEmpresa, m_filtrarGrupo, m_valorGrupoEmpresas};
    // Applies to the article table only; for other tables the state of the check box has no
    // effect.
    busqueda.hideDiscontinued = m_esArticulos && !ui->CheckBoxDescatalogados->isChecked();
    const zk::lookup::ScanStatements sentencias = zk::lookup::scanSearch(m_select, busqueda);
    zkQueryScanCount.SQL() = sentencias.count;
    zkQueryScan.SQL() = sentencias.result;
    // These are the parameters the search itself adds, needed by both statements; the caller's own
    // are bound later in EjecutarBusqueda().
    for (const auto& [name, value] : sentencias.params) {
        zkQueryScan.setParam(name, value);
        zkQueryScanCount.setParam(name, value);
    }

    try {
        // A failure in setting the columns is reported here and does not stop the search.
        ui->zkDBGridScan->setSelected(m_listaVisualizacion);
    } catch (const std::exception& e) {
        zk::showMessage(QStringLiteral("Error formateando Campos\r\n") + zk::errorText(e));
    }
}

void TzkScan::EjecutarBusqueda() {
    try {
        // False in one case only: the first search of the large window over articles or customers
        // with no text, which then opens without listing the table. The same search with a text,
        // or any later one, runs.
        const bool ejecutar = !(m_grande && (m_esArticulos || m_esClientes) && m_mostrando) || !m_textoBusqueda.isEmpty();
        ConstruirSQL();

        // The count query takes the lookup's parameters it has: one used only in the column
        // list, before FROM, is not in it (the result query below takes every one).
        for (const zk::Param& p : m_copiaParametros)
            if (zkQueryScanCount.hasParam(p.Name))
                zkQueryScanCount.setParam(p.Name, p.Value);
        if (m_contar && ejecutar) {
            zkQueryScanCount.open();
            // The field is a reference into the count query, so its text is taken before that
            // query is closed.
            const zk::Field& contador = zkQueryScanCount.fieldByName(QStringLiteral("contador"));
            ui->StaticTextNumeroRegistros->setText(QStringLiteral("Nº Reg: ") + contador.asString());
            zkQueryScanCount.close();
        } else {
            ui->StaticTextNumeroRegistros->setText(QStringLiteral("Nº Reg: ¿?"));
        }

        // The links are made only when they differ, so repeating a search does not attach the grid
        // again.
        if (dsqScan.dataSet() != &zkQueryScan)
            dsqScan.setDataSet(&zkQueryScan);
        if (ui->zkDBGridScan->dataSource() != &dsqScan)
            ui->zkDBGridScan->setDataSource(&dsqScan);

        for (const zk::Param& p : m_copiaParametros)
            zkQueryScan.setParam(p.Name, p.Value);

        if (ejecutar) {
            try {
                zkQueryScan.open();
            } catch (const db::Error& e) {
                // Leaves the method at once, so neither the column formats nor the positioning
                // below are attempted after a failed opening.
                MostrarErrorScan(QStringLiteral("Error en SCAN: ") + e.message());
                return;
            }
        }

        // The formats depend on the field types, so they are set after the opening. Boolean and
        // SmallInt columns become check boxes, with 1 as the ticked value and 0 as the clear one.
        for (const auto& f : zkQueryScan.fields()) {
            switch (f->dataType()) {
            case zk::FieldType::Boolean:
            case zk::FieldType::SmallInt:
                ui->zkDBGridScan->setCheckBoxField(f->fieldName(), zk::Value(int16_t(1)), zk::Value(int16_t(0)));
                ui->zkDBGridScan->setDisplayFormat(f->fieldName(), QStringLiteral("#,##0.##"));
                break;
            case zk::FieldType::Integer:
            case zk::FieldType::BigInt:
            case zk::FieldType::Double:
                ui->zkDBGridScan->setDisplayFormat(f->fieldName(), QStringLiteral("#,##0.##"));
                break;
            case zk::FieldType::Date:
            case zk::FieldType::Time:
            case zk::FieldType::Timestamp:
                ui->zkDBGridScan->setDisplayFormat(f->fieldName(), QStringLiteral("dd/mm/yyyy"));
                break;
            default: break;
            }
        }

        // The saved text goes back into the box and into m_textoBusqueda, and the current row is
        // then moved to it.
        if (!m_textoGuardado.isEmpty()) {
            m_textoBusqueda = m_textoGuardado;
            ui->wwIncrementalSearchScan->setText(m_textoGuardado);
            posicionarIncremental();
        }
    } catch (const db::Error& e) {
        MostrarErrorScan(e.message());
    } catch (const std::exception& e) {
        MostrarErrorScan(QStringLiteral("Error NO base datos: ") + zk::errorText(e));
    }
}

// The message comes first, and a second failure while closing is dropped, so it cannot replace the
// error that matters.
void TzkScan::MostrarErrorScan(const QString& text) {
    zk::showError(QStringLiteral("Error en el Scan, detalles:\r\n") + text);
    try {
        zkQueryScan.close();
    } catch (...) {
    }
}

void TzkScan::posicionarIncremental() {
    // Works on what the box holds now, not on m_textoBusqueda. With the query closed or the box
    // empty the current row stays where it is.
    const QString texto = ui->wwIncrementalSearchScan->text();
    if (!zkQueryScan.active() || texto.isEmpty())
        return;
    // A qualified column (from the mode list) names the result's field after the '.'.
    const QString campo = m_campoIncremental.section(QLatin1Char('.'), -1).trimmed();
    // CLIENTES.NOMBRE has become NOMBRE by now, and a plain name is unchanged. A column that is
    // not in the result ends the positioning quietly.
    const zk::Field* f = campo.isEmpty() ? nullptr : zkQueryScan.findField(campo);
    if (!f)
        return;
    try {
        zkQueryScan.locate(f->fieldName(), zk::Value(texto), zk::LocateOptions{true, true});
    } catch (...) {
        // positioning is a convenience; a value the field cannot take finds nothing
    }
}

// --- switching ---------------------------------------------------------------------

void TzkScan::CambiarBusqueda(int modo) {
    try {
        QString campo;
        // The second display column is the one for modes 1 and 2; mode 0 takes the first one
        // below.
        if (m_listaVisualizacion.size() > 1)
            campo = campoDeLinea(m_listaVisualizacion.at(1));
        m_modo = int16_t(modo);
        ponerTituloModo(modo);
        if (modo == 0)
            campo = campoDeLinea(m_listaVisualizacion.value(0));
        // The statements are built from m_textoBusqueda, so the box has to be read before
        // EjecutarBusqueda() is called.
        m_textoBusqueda = ui->wwIncrementalSearchScan->text();
        m_campoIncremental = campo;
        posicionarIncremental();
        EjecutarBusqueda();
        ui->wwIncrementalSearchScan->setFocus();
    } catch (...) {
        // the rest of the switch is skipped
    }
}

void TzkScan::CambiarOtraBusqueda(int index) {
    try {
        QString columna;
        // The origin list gives the column when it was supplied; an empty or missing entry falls
        // back to the field of the display line with the same index.
        if (m_origenDado)
            columna = m_listaOrigen.value(index);
        if (columna.isEmpty())
            columna = campoDeLinea(m_listaVisualizacion.value(index));
        m_campoIncremental = columna;

        const QString entrada = ui->ComboBoxOtrasBusquedas->itemText(index);
        // The first two entries search with the text already held; the others ask for a new one
        // and share mode 2, differing only in the column.
        if (index == 0 || index == 1) {
            m_modo = int16_t(index);
            setWindowTitle(m_captionVentana + QStringLiteral(" Búsqueda por ") + entrada);
        } else {
            m_modo = 2;
            setWindowTitle(m_captionVentana + QStringLiteral(" Scan por ") + entrada);
            // The answer starts empty; a cancelled question answers with it, so the old
            // text is not searched for in the new column.
            QString respuesta;
            if (!PedirTexto(QStringLiteral("Scan por ") + entrada.toUpper(), QStringLiteral("Cadena a Buscar"), respuesta))
                respuesta.clear();
            m_textoBusqueda = respuesta;
            ui->wwIncrementalSearchScan->setText(respuesta);
        }
        // A name with a dot is already qualified. Otherwise the statement's qualifier goes in
        // front: with qualifier C, NOMBRE becomes C.NOMBRE.
        m_columnaNombre = columna.contains(QLatin1Char('.')) ? columna : m_select.qualifier + QLatin1Char('.') + columna;
        m_columnaResaltada = m_columnaNombre;

        // Without a text no search is started here, so choosing an entry then changes only the
        // mode, the title and the column.
        if (!m_textoBusqueda.isEmpty()) {
            EjecutarBusqueda();
            ui->wwIncrementalSearchScan->setFocus();
        }
    } catch (...) {
    }
}

void TzkScan::LanzarF6() {
    if (!OnBotonF6Click)
        return;
    // Stays empty when the query is closed or has no rows; the handler is called all the same.
    QString codigo;
    if (zkQueryScan.active() && !zkQueryScan.isEmpty() && zkQueryScan.fieldCount() > 0) {
        // The code handed over is the first field of the current record, whatever columns the grid
        // shows.
        const zk::Field& f = zkQueryScan.field(0);
        codigo = zk::valueText(f.dataType(), f.value());
    }
    OnBotonF6Click(ui->wwIncrementalSearchScan, codigo);
}

void TzkScan::cambiarTarifa() {
    if (!m_usarDatosAuxiliares)
        return;
    try {
        zk::Param& p = m_copiaParametros.paramByName(QStringLiteral("ParCodigoTarifa"));
        // The items are in the order Configurar() gave them: 0 the default tariff, 1 the
        // customer's. The new value reaches the queries when EjecutarBusqueda() binds the copy
        // again.
        p.Value = zk::Value(ui->RGTarifaVentas->itemIndex() == 0 ? m_tarifaDefecto : m_tarifaCliente);
    } catch (const std::exception& e) {
        zk::showError(zk::errorText(e));
        return;
    }
    EjecutarBusqueda();
}

// --- the incremental search box and the keys ---------------------------------------

void TzkScan::textoCajaCambiado(const QString& text) {
    posicionarIncremental();
    // The search started below can set the box's text and so call this again; the flag stops that
    // second call from searching once more.
    if (m_cambiandoCaja || (m_grande && m_funcionamientoGrande))
        return;
    // Kept so that the next search can return to this text when it finishes.
    m_textoGuardado = text;
    // From five characters on, each change searches again: GARC only moves the current row, GARCI
    // starts a search.
    if (text.size() >= 5 && m_autoscan) {
        m_cambiandoCaja = true;
        CambiarBusqueda(m_modo);
        // Reached even when the search fails, because CambiarBusqueda() lets no exception out.
        m_cambiandoCaja = false;
    }
}

void TzkScan::dibujarCelda(zk::Field* field, bool selected, QColor& text) {
    // The names are compared without regard to letter case; a column with no field keeps its
    // colour.
    if (field && !m_columnaResaltada.isEmpty() &&
        field->fieldName().compare(m_columnaResaltada.trimmed(), Qt::CaseInsensitive) == 0)
        text = selected ? QColor(Qt::white) : kNavy;
}

bool TzkScan::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // A child that is a window of its own, such as a drop-down list, keeps its keys, so Enter
    // there does not close the dialog.
    if (!widget || widget->window() != this)
        return QDialog::eventFilter(watched, event);

    // In a scrolling view the mouse events arrive at the viewport, not at the grid itself.
    if (event->type() == QEvent::MouseButtonDblClick && watched == ui->zkDBGridScan->viewport()) {
        ui->BitBtnAceptar->click();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);

    auto* key = static_cast<QKeyEvent*>(event);
    // The filter runs before the box handles the key, so this is the text without the character
    // being typed.
    m_textoBusqueda = ui->wwIncrementalSearchScan->text();
    // Returning true stops a key here, so it reaches neither the focused control nor the dialog's
    // own handling of Enter and Escape.
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: ui->BitBtnAceptar->click(); return true;
    case Qt::Key_Escape: ui->BitBtnCancelar->click(); return true;
    case Qt::Key_F2: CambiarBusqueda(0); return true;
    case Qt::Key_F4: CambiarBusqueda(1); return true;
    case Qt::Key_F5: CambiarBusqueda(2); return true;
    case Qt::Key_F6: LanzarF6(); return true;
    default: break;
    }
    if (watched == ui->wwIncrementalSearchScan) {
        if (key->key() == Qt::Key_Down) {
            ui->zkDBGridScan->setFocus();
            return true;
        }
        // Rubbing out stops the automatic search until the check box is next cleared. The key is
        // not consumed, so the box still deletes the character.
        if (key->key() == Qt::Key_Backspace)
            m_autoscan = false;
    }
    return QDialog::eventFilter(watched, event);
}
