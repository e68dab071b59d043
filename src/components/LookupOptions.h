// What the lookup edit and its search window share: the search options, the F6 handler
// the edit hands to the window, and the tariff and warehouse data the window may show.
// Both the edit (which opens the window) and the window include this, so that the
// window needs nothing of the edit.
#pragma once

#include <QString>

#include <functional>
#include <initializer_list>

class QObject;

/// Search options of the lookup edit and of its search window.
enum TOpciones {
    Filtrar_por_Grupo_de_Empresas,
    Filtrar_por_Empresa,
    Incluir_Valores_Repetidos,
    Es_Compras,
    Es_Tabla_Articulos,
    Es_Tabla_Clientes,
    Usar_Datos_Auxiliares
};

/// A set of TOpciones, one bit each from the lowest, in declaration order.
class TConjuntoOpciones {
public:
    constexpr TConjuntoOpciones() = default;
    constexpr TConjuntoOpciones(std::initializer_list<TOpciones> options) {
        for (TOpciones o : options)
            m_bits |= bit(o);
    }
    static constexpr TConjuntoOpciones fromBits(unsigned bits) {
        TConjuntoOpciones s;
        s.m_bits = bits & 0x7Fu;
        return s;
    }
    constexpr unsigned bits() const { return m_bits; }
    constexpr bool contains(TOpciones o) const { return (m_bits & bit(o)) != 0; }
    constexpr bool isEmpty() const { return m_bits == 0; }
    TConjuntoOpciones& operator+=(TOpciones o) { m_bits |= bit(o); return *this; }
    TConjuntoOpciones& operator-=(TOpciones o) { m_bits &= ~bit(o); return *this; }
    constexpr bool operator==(const TConjuntoOpciones&) const = default;

private:
    static constexpr unsigned bit(TOpciones o) { return 1u << unsigned(o); }
    unsigned m_bits = 0;
};

/// F6 in the search window: the sender is its incremental search box, Codigo the first
/// column of its current row.
using TOnF6BotonEventoScan = std::function<void(QObject* sender, const QString& Codigo)>;

/// Tariff and warehouse data the search window shows when asked to.
class TDatosAuxiliares {
public:
    const QString& CodigoTarifaVentas() const { return m_codigoTarifaVentas; }
    void setCodigoTarifaVentas(const QString& v) { assign(m_codigoTarifaVentas, v); }
    const QString& NombreTarifaVentas() const { return m_nombreTarifaVentas; }
    void setNombreTarifaVentas(const QString& v) { assign(m_nombreTarifaVentas, v); }
    const QString& CodigoTarifaCliente() const { return m_codigoTarifaCliente; }
    void setCodigoTarifaCliente(const QString& v) { assign(m_codigoTarifaCliente, v); }
    const QString& NombreTarifaCliente() const { return m_nombreTarifaCliente; }
    void setNombreTarifaCliente(const QString& v) { assign(m_nombreTarifaCliente, v); }
    const QString& CodigoAlmacen() const { return m_codigoAlmacen; }
    void setCodigoAlmacen(const QString& v) { assign(m_codigoAlmacen, v); }
    const QString& NombreAlmacen() const { return m_nombreAlmacen; }
    void setNombreAlmacen(const QString& v) { assign(m_nombreAlmacen, v); }

private:
    static void assign(QString& to, const QString& v) {
        if (to != v)
            to = v;
    }
    QString m_codigoTarifaVentas, m_nombreTarifaVentas, m_codigoTarifaCliente, m_nombreTarifaCliente,
        m_codigoAlmacen, m_nombreAlmacen;
};
