// zkScan: the modal search window of the lookup edit. It runs the edit's SELECT with a
// condition on the text the user types (by code, by name, or anywhere in the name),
// shows the rows in a grid with the columns of the edit's FormatoCampos, counts them,
// and closes with "accept" on the row the user picks; the edit then reads the current
// row of zkQueryScan. The typed text reaches the server only as statement parameters.
#pragma once

#include "components/LookupOptions.h"
#include "components/LookupSql.h"
#include "components/data/DataSet.h"
#include "components/data/Params.h"
#include "components/data/zkIBQuery.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class TzkScan;
}

namespace db {
class Connection;
}

class QLineEdit;
class TzkDBGrid;

class TzkScan : public QDialog {
    Q_OBJECT
public:
    explicit TzkScan(QWidget* parent = nullptr);
    ~TzkScan() override;

    /// The lookup's settings the window works with.
    struct Configuracion {
        /// Es_Compras, Es_Tabla_Articulos, Es_Tabla_Clientes, Incluir_Valores_Repetidos,
        /// Filtrar_por_Empresa, Filtrar_por_Grupo_de_Empresas and Usar_Datos_Auxiliares.
        TConjuntoOpciones OpcionesBusqueda;
        int ValorGrupoEmpresas = 0;
        /// The search the window opens with: 0 by code, 1 by name, 2 scan.
        int16_t modo = 0;
        QStringList SQL, FormatoCampos, OrigenFormatoCampos;
        /// The lookup's text.
        QString texto;
        QString Caption_Ventana;
        db::Connection* DataBase = nullptr;
        zk::Params ParametrosSQL;
        bool Ventana_Scan_Grande = true;
        bool Funcionamiento_Grande = false;
        bool Control_En_Rejilla = false;
        bool Contar_Registros_Seleccion = true;
        /// The tariff codes and names and the warehouse, shown with Usar_Datos_Auxiliares.
        TDatosAuxiliares Datos_Auxiliares;
    };
    /// Hands the window the lookup's settings; called before the window is shown.
    void Configurar(const Configuracion& conf);

    /// The lookup's F6 handler, when it has one.
    TOnF6BotonEventoScan OnBotonF6Click;

    /// The result query (its current row is the picked one) and the count query.
    zk::TzkIBQuery zkQueryScan;
    zk::TzkIBQuery zkQueryScanCount;
    zk::DataSource dsqScan;

    /// Composes the result and count queries for the current mode and search text.
    void ConstruirSQL();
    /// Counts and runs the search.
    void EjecutarBusqueda();
    /// Switches the search to code (0), name (1) or scan (2) and searches again.
    void CambiarBusqueda(int modo);
    /// The user picked an entry of the "Otras Búsquedas por Scan" list.
    void CambiarOtraBusqueda(int index);
    void LanzarF6();
    void MostrarErrorScan(const QString& text);

    /// Asks for the text of a scan entry of the mode list; true when the user answered.
    /// Tests replace it.
    std::function<bool(const QString& title, const QString& prompt, QString& value)> PedirTexto;

    // What the window holds, for the lookup and for tests.
    int modoBusqueda() const { return m_modo; }
    const QString& textoBusqueda() const { return m_textoBusqueda; }
    const QString& textoGuardado() const { return m_textoGuardado; }
    const QString& columnaClave() const { return m_select.keyColumn; }
    const QString& columnaNombre() const { return m_columnaNombre; }
    const QString& columnaResaltada() const { return m_columnaResaltada; }
    const QString& tabla() const { return m_select.table; }
    const QString& cualificador() const { return m_select.qualifier; }
    const QStringList& sentenciaBase() const { return m_select.base; }
    const QString& lineaGroup() const { return m_select.groupLine; }
    const QString& lineaOrder() const { return m_select.orderLine; }
    const QStringList& listaVisualizacion() const { return m_listaVisualizacion; }
    const QStringList& listaOrigen() const { return m_listaOrigen; }
    bool origenDado() const { return m_origenDado; }
    int cuentaAnchos() const { return m_cuentaAnchos; }
    bool autoscan() const { return m_autoscan; }
    const zk::Params& copiaParametros() const { return m_copiaParametros; }
    /// The incremental search box's search field.
    const QString& campoBusquedaIncremental() const { return m_campoIncremental; }
    /// The width the window takes when shown.
    int anchoVentana() const;

    QLineEdit* cajaBusqueda() const;
    TzkDBGrid* rejilla() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void aplicarDisposicion();
    void ponerTituloModo(int modo);
    /// Positions the grid on the first row whose search field starts with the box's text.
    void posicionarIncremental();
    void textoCajaCambiado(const QString& text);
    /// The tariff radio group: the search runs again with the chosen tariff.
    void cambiarTarifa();
    void dibujarCelda(zk::Field* field, bool selected, QColor& text);
    static QString campoDeLinea(const QString& line);

    std::unique_ptr<Ui::TzkScan> ui;

    bool m_esCompras = false, m_esArticulos = false, m_esClientes = false, m_incluirRepetidos = false;
    bool m_filtrarEmpresa = false, m_filtrarGrupo = false;
    int m_valorGrupoEmpresas = 0;
    QString m_captionVentana;
    bool m_grande = true, m_funcionamientoGrande = false, m_controlEnRejilla = false, m_contar = true;
    bool m_usarDatosAuxiliares = false;
    QString m_tarifaDefecto, m_tarifaCliente;

    int16_t m_modo = 0;
    QString m_textoBusqueda, m_textoGuardado;
    /// The lookup's SELECT as Configurar read it; the name column may change with the
    /// mode list, so it is kept apart.
    zk::lookup::Select m_select;
    QString m_columnaNombre, m_columnaResaltada;
    QStringList m_listaVisualizacion, m_listaOrigen;
    bool m_origenDado = false;
    int m_cuentaAnchos = 0;
    zk::Params m_copiaParametros;
    bool m_autoscan = false;
    bool m_mostrando = true;
    QString m_campoIncremental;
    bool m_cambiandoCaja = false;
    bool m_primeraVez = true;

    // Designed distance to the right edge of the controls anchored right.
    QList<QPair<QWidget*, int>> m_anclados;
};
