/*
 * A line edit with a search button that turns what the user types or picks into a row of a SELECT.
 * BuscarSinVentana runs a direct statement for the text and AbrirVentanaScan opens a search
 * window; both hand the row to CopiarFilaResultado, which stores it in m_resultado and sets
 * m_valorElegido. ConfirmarCambios then writes the text to the linked field and calls the handler.
 * m_valorElegido decides whether leaving the edit searches again, and entering clears it. The SQL
 * of m_query doubles as the stored setting, so a search that changes it must put it back.
 */
#include "components/LookupEdit.h"

#include "components/Dialogs.h"
#include "components/ErrorText.h"
#include "components/LookupSql.h"
#include "components/StorableText.h"
#include "components/zkScan.h"
#include "components/zkTabOrder.h"
#include "db/Connection.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QToolButton>

// The glyphs live in a static library; their resources must be registered by hand.
static void registerLookupResources() {
    // The static makes the registration run once, however many edits are created. Q_INIT_RESOURCE
    // cannot be used inside a namespace, so this function has to stay outside the unnamed one
    // below.
    static const bool done = [] {
        Q_INIT_RESOURCE(lookup);
        return true;
    }();
    (void)done;
}

namespace {


/// Columns longer than this are cut when a row is copied into DataSetResultado.
constexpr int kMaxResultColumn = 8190;

} // namespace

QString TCustomZkDBEditLookup::CarpetaIconos = QStringLiteral(":/bitmaps/");

TCustomZkDBEditLookup::TCustomZkDBEditLookup(QWidget* parent) : QLineEdit(parent), m_link(this) {
    try {
        registerLookupResources();
        m_query.setObjectName(QStringLiteral("Q_") + objectName());
        m_resultado.setObjectName(QStringLiteral("DataSetResultado"));
        resize(135, height());

        m_button = new QToolButton(this);
        m_button->setObjectName(QStringLiteral("Boton"));
        m_button->setFocusPolicy(Qt::NoFocus);
        m_button->setCursor(Qt::ArrowCursor);
        m_button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        m_button->setGeometry(0, 0, m_widthButton, height() - 5);
        connect(m_button, &QToolButton::clicked, this, &TCustomZkDBEditLookup::searchFromButton);

        connect(&m_link, &zk::FieldDataLink::dataChange, this, &TCustomZkDBEditLookup::readField);
        // What is typed is looked up and stored: text the database cannot hold stays out.
        zk::refuseUnstorableText(this);

        if (loadGlyph(true))
            m_ownEnabled = true;
        else
            zk::showMessage(QStringLiteral("Icono del boton inacesible"));
        placeButton();
        AjustarMargenes();
    } catch (const std::exception& e) {
        zk::showMessage(QStringLiteral("Error en Create\r\n") + zk::errorText(e));
    }
}

TCustomZkDBEditLookup::~TCustomZkDBEditLookup() {
    try {
        if (m_query.active())
            m_query.close();
        if (m_resultado.active())
            m_resultado.close();
    } catch (const std::exception& e) {
        // A destructor shows nothing: the parts go all the same, the failure is only logged.
        qWarning("Error en Destroy: %s", qUtf8Printable(zk::errorText(e)));
    }
}

// --- settings ------------------------------------------------------------------

const QStringList& TCustomZkDBEditLookup::SQL() const { return const_cast<zk::SqlDataSet&>(m_query).SQL(); }

// The query is closed before its text is replaced and left alone when the text is the same; the
// parameters are copied in both cases.
void TCustomZkDBEditLookup::setSQL(const QStringList& lines) {
    try {
        if (m_query.SQL() != lines) {
            m_query.close();
            m_query.SQL() = lines;
        }
        copyParamsToQuery();
    } catch (const std::exception& e) {
        zk::showMessage(QStringLiteral("Error en SetSQL\r\n") + zk::errorText(e));
    }
}

void TCustomZkDBEditLookup::copyParamsToQuery() {
    for (const zk::Param& p : *m_parametros)
        m_query.setParam(p.Name, p.Value);
}

// Only the address is kept: the list stays the caller's and must outlive its use here. Values
// changed in it later still reach a search, since BuscarSinVentana copies them into the query
// again and AbrirVentanaScan hands over the list as it then is.
void TCustomZkDBEditLookup::setParametrosSQL(zk::Params& list) {
    try {
        if (&list == m_parametros)
            return;
        m_parametros = &list;
        copyParamsToQuery();
    } catch (const std::exception& e) {
        zk::showMessage(QStringLiteral("Error en SetParams\r\n") + zk::errorText(e));
    }
}

zk::Param* TCustomZkDBEditLookup::ParamByName(const QString& name) {
    try {
        return &m_parametros->paramByName(name);
    } catch (const std::exception& e) {
        zk::showMessage(QStringLiteral("Error en ParamByName\r\n") + zk::errorText(e));
        return nullptr;
    }
}

void TCustomZkDBEditLookup::setFormatoCampos(const QStringList& lines) {
    try {
        if (lines != m_formatoCampos) {
            m_formatoCampos.clear();
            m_formatoCampos = lines;
        }
    } catch (const std::exception& e) {
        zk::showMessage(QStringLiteral("Error en SetFormatoCampos\r\n") + zk::errorText(e));
    }
}

void TCustomZkDBEditLookup::setOrigenFormatoCampos(const QStringList& lines) {
    try {
        if (lines != m_origenFormatoCampos) {
            m_origenFormatoCampos.clear();
            m_origenFormatoCampos = lines;
        }
    } catch (const std::exception& e) {
        zk::showMessage(QStringLiteral("Error en SetOrigenFormatoCampos\r\n") + zk::errorText(e));
    }
}

void TCustomZkDBEditLookup::setOpcionesBusqueda(TConjuntoOpciones options) {
    if (options == m_opciones)
        return;
    // Each pair is exclusive: given together, neither stays.
    if (options.contains(Es_Tabla_Articulos) && options.contains(Es_Tabla_Clientes)) {
        options -= Es_Tabla_Articulos;
        options -= Es_Tabla_Clientes;
    }
    if (options.contains(Filtrar_por_Grupo_de_Empresas) && options.contains(Filtrar_por_Empresa)) {
        options -= Filtrar_por_Grupo_de_Empresas;
        options -= Filtrar_por_Empresa;
    }
    m_opciones = options;
}

void TCustomZkDBEditLookup::setDataSource(zk::DataSource* source) {
    if (source == m_link.dataSource())
        return;
    m_link.setDataSource(source);
    // The link keeps a guarded pointer, so a destroyed data source reads as none.
}

// --- the button -------------------------------------------------------------------

bool TCustomZkDBEditLookup::loadGlyph(bool enabled) {
    QPixmap glyph(CarpetaIconos + (enabled ? QStringLiteral("ICONOBOTON") : QStringLiteral("ICONOBOTONAPAGADO")));
    if (glyph.isNull())
        return false;
    setImageButton(glyph);
    return true;
}

// m_glyph keeps the image as given, while the mask goes on a copy. A glyph with its own alpha
// channel is used as it is; a null one leaves the button without an icon.
void TCustomZkDBEditLookup::setImageButton(const QPixmap& glyph) {
    m_glyph = glyph;
    QPixmap shown = glyph;
    if (!shown.isNull() && !shown.hasAlphaChannel())
        shown.setMask(shown.createMaskFromColor(Qt::white)); // white is the transparent colour
    // A single image: the same one whether the button is enabled or not.
    QIcon icon;
    if (!shown.isNull()) {
        icon.addPixmap(shown, QIcon::Normal);
        icon.addPixmap(shown, QIcon::Disabled);
    }
    m_button->setIcon(icon);
    m_button->setIconSize(glyph.size());
    m_button->update();
}

QString TCustomZkDBEditLookup::TextButton() const { return m_button->text(); }

void TCustomZkDBEditLookup::setTextButton(const QString& text) {
    if (text == m_button->text())
        return;
    m_button->setText(text);
    m_button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

// Widths outside 1 to 74 are ignored: 80 leaves the button as it is, though the margins are still
// set again. resizeEvent passes the current width just to have button and margins placed anew.
void TCustomZkDBEditLookup::setWidthButton(int width) {
    if (width >= 1 && width <= 74) {
        m_widthButton = width;
        placeButton();
    }
    AjustarMargenes();
    update();
}

void TCustomZkDBEditLookup::setFlatButton(bool on) {
    if (on == m_flatButton)
        return;
    m_flatButton = on;
    m_button->setAutoRaise(on);
    m_button->update();
}

void TCustomZkDBEditLookup::setTransparentButton(bool on) {
    if (on == m_transparentButton)
        return;
    m_transparentButton = on;
    m_button->setStyleSheet(on ? QStringLiteral("QToolButton { background: transparent; border: none; }") : QString());
    m_button->update();
}

void TCustomZkDBEditLookup::setVisibleButton(bool on) {
    if (on == m_visibleButton)
        return;
    m_visibleButton = on;
    // 1 is the smallest width setWidthButton takes, so a hidden button still leaves a text margin
    // of 1 + 2 = 3 pixels. Showing it again gives 16, whatever width it had before.
    setWidthButton(on ? 16 : 1);
    m_button->setVisible(on);
}

QFont TCustomZkDBEditLookup::FontButton() const { return m_button->font(); }

void TCustomZkDBEditLookup::setFontButton(const QFont& font) { m_button->setFont(font); }

void TCustomZkDBEditLookup::setSide(TSide side) {
    if (side == m_side)
        return;
    m_side = side;
    placeButton();
    update();
    AjustarMargenes();
}

void TCustomZkDBEditLookup::setAlignment(Qt::Alignment alignment) {
    alignment &= Qt::AlignHorizontal_Mask;
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    QLineEdit::setAlignment(alignment | Qt::AlignVCenter);
}

void TCustomZkDBEditLookup::setCtl3D(bool on) {
    if (on == m_ctl3D)
        return;
    m_ctl3D = on;
    placeButton();
    update();
}

// The button's place in the edit's client area, which starts inside the frame.
void TCustomZkDBEditLookup::placeButton() {
    // Example with a 3D frame, width 135, height 20 and a 16 pixel button on the right: frame is
    // 2, clientWidth 131 and left 115, so the button starts at x 117 and ends at 133, against the
    // inner edge of the frame; its height is 16.
    const int frame = hasFrame() ? (m_ctl3D ? 2 : 1) : 0;
    const int clientWidth = width() - 2 * frame;
    const int left = m_side == sbLeft ? (m_ctl3D ? 0 : 1) : clientWidth - m_widthButton - (m_ctl3D ? 0 : 1);
    const int top = m_ctl3D ? 0 : 1;
    const int h = m_ctl3D ? height() - 4 : height() - 2;
    m_button->setGeometry(frame + left, frame + top, m_widthButton, std::max(h, 1));
}

// The text area stops 2 pixels short of the button, so typed text does not run under it: a 16
// pixel button on the right gives side margins of 1 and 18. It reads the button's real width, so
// it must follow placeButton when that changes.
void TCustomZkDBEditLookup::AjustarMargenes() {
    setTextMargins(0, 0, 0, 0);
    if (m_side == sbRight)
        setTextMargins(1, 0, m_button->width() + 2, 0);
    else
        setTextMargins(m_button->width() + 2, 0, 0, 0);
}

void TCustomZkDBEditLookup::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    setWidthButton(m_widthButton);
}

// --- enabling ----------------------------------------------------------------------

void TCustomZkDBEditLookup::SetEnabled(bool on) {
    if (on == m_ownEnabled)
        return;
    // Without its glyph the edit stays as it was, button and all; it is only repainted.
    if (applyEnabled(on) && isEnabled() != on) {
        // QLineEdit::setEnabled sends EnabledChange before it returns; the flag keeps changeEvent
        // from running applyEnabled a second time for it.
        m_applyingEnabled = true;
        QLineEdit::setEnabled(on);
        m_applyingEnabled = false;
    }
    update();
}

// Glyph, button and typed length follow the enabled state; a failure ends the steps.
bool TCustomZkDBEditLookup::applyEnabled(bool on) {
    m_ownEnabled = on;
    m_button->setIcon(QIcon());
    if (!loadGlyph(on))
        return false;
    m_button->setEnabled(on);
    m_longitudTecleada = 0;
    return true;
}

void TCustomZkDBEditLookup::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    // Enabled or disabled from outside (the widget's own call or a parent's).
    if (event->type() == QEvent::EnabledChange && !m_applyingEnabled && isEnabled() != m_ownEnabled)
        applyEnabled(isEnabled());
}

// --- data link ---------------------------------------------------------------------

void TCustomZkDBEditLookup::readField() {
    const zk::Field* f = m_link.field();
    if (!f)
        return;
    // The edit text while the user may change the field, the display text otherwise;
    // the library shows both the same way.
    setText(zk::valueText(f->dataType(), f->value()));
}

// --- focus -------------------------------------------------------------------------

void TCustomZkDBEditLookup::DoEnter() {
    m_longitudTecleada = int(text().size());
    m_valorElegido = false;
    m_button->update();
    m_labels.highlight();
    update(); // the frame is redrawn
    emit entered();
}

void TCustomZkDBEditLookup::DoExit() {
    m_longitudTecleada = 0;
    m_labels.restore();
    // A chosen row has already been through ConfirmarCambios, so it is not confirmed twice. An
    // empty text ends here too: leaving the edit neither searches for it nor touches the field.
    if (!m_valorElegido && !text().isEmpty())
        ConfirmarCambios();
    emit exited();
}

void TCustomZkDBEditLookup::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Coming back from another window (the search window) is no entering.
    if (!m_entered) {
        // m_entered stays true while another window has the focus, so the return from the search
        // window does not run DoEnter, which would clear the choice just made there.
        m_entered = true;
        DoEnter();
    }
}

void TCustomZkDBEditLookup::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Another window taking the focus (the search window opening) is no leaving.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    if (m_entered) {
        m_entered = false;
        DoExit();
    }
}

// --- keys --------------------------------------------------------------------------

bool TCustomZkDBEditLookup::lookupReady() const {
    // DataBase is tested first because connected() is called through it. A SELECT of blank lines
    // counts as none; while this is false the search keys and arrows fall through to QLineEdit.
    return DataBase && !SQL().join(QString()).trimmed().isEmpty() && DataBase->connected();
}

void TCustomZkDBEditLookup::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        QLineEdit::keyPressEvent(event);
        m_button->update();
        return;
    }
    bool consumed = false;
    try {
        if (lookupReady()) {
            if (enter) {
                // The focus moves on once the key has been handled, as a Tab would.
                QPointer<TCustomZkDBEditLookup> self(this);
                // Being queued, the move runs after keyPressEvent has returned. The edit may be
                // gone or have lost the focus by then, hence the guarded pointer and the hasFocus
                // test.
                QMetaObject::invokeMethod(
                    this,
                    [self] {
                        if (self && self->hasFocus())
                            zk::focusNextControl(self, true);
                    },
                    Qt::QueuedConnection);
            } else if ((key == Qt::Key_Up || key == Qt::Key_Down) && parentWidget() &&
                       parentWidget()->focusPolicy() == Qt::NoFocus) {
                // A parent that takes no focus (a group box, a page) would leave no control
                // with it: the arrow moves to the previous or next control instead.
                zk::focusNextControl(this, key == Qt::Key_Down);
                consumed = true;
            } else if (key == Qt::Key_Escape || key == Qt::Key_Up || key == Qt::Key_Down) {
                if (QWidget* parent = parentWidget()) {
                    parent->setFocus(Qt::OtherFocusReason);
                    QApplication::postEvent(parent, new QKeyEvent(QEvent::KeyPress, key, modifiers, event->text()));
                    consumed = true;
                }
            } else if (key == Qt::Key_F2) {
                // The number becomes the window's modo: F2 and the button give 0, F4 gives 1 and
                // F5 gives 2. The key is not marked consumed, so QLineEdit still receives it
                // afterwards.
                AbrirVentanaScan(0);
            } else if (key == Qt::Key_F4) {
                AbrirVentanaScan(1);
            } else if (key == Qt::Key_F5) {
                AbrirVentanaScan(2);
            }
        }
    } catch (const std::exception& e) {
        zk::showError(zk::errorText(e));
    }
    // Every key but Tab reaches the key-down handlers once, those sent to the parent too.
    emit keyDown(key, modifiers);
    if (!consumed) {
        if (key != 0 && !enter) {
            QLineEdit::keyPressEvent(event);
        } else if (enter && key != 0 && !lookupReady()) {
            QLineEdit::keyPressEvent(event); // the window's default button may take it
        } else {
            event->accept(); // the Return character is swallowed
        }
    } else {
        event->accept();
    }
    if (m_button)
        m_button->update();
}

void TCustomZkDBEditLookup::keyReleaseEvent(QKeyEvent* event) {
    // Repeats of a held key are passed on without completing; the real release at the end runs the
    // search.
    if (event->isAutoRepeat()) {
        QLineEdit::keyReleaseEvent(event);
        return;
    }
    int key = event->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        // Deleting does not complete, or the removed text would come straight back. The count
        // restarts at the selection or the cursor: ABC cut to AB gives 2, and typing D then makes
        // Autocompletar count 3.
        m_longitudTecleada = hasSelectedText() ? int(selectionStart()) : cursorPosition();
    } else if (AutoScan) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Leaving at once, although the focus stays until the posted move.
            m_labels.restore();
            // When a row is found here m_valorElegido becomes true, so DoExit does not search for
            // and write the same text again.
            if (!m_valorElegido)
                ConfirmarCambios();
            emit exited();
        } else if (!(key >= Qt::Key_F1 && key <= Qt::Key_F12)) {
            Autocompletar();
        }
    }
    emit keyUp(key, event->modifiers());
    QLineEdit::keyReleaseEvent(event);
}

// --- the button click ---------------------------------------------------------------

void TCustomZkDBEditLookup::searchFromButton() {
    try {
        // The focus comes before the search because DoEnter clears m_valorElegido; taken
        // afterwards, it would wipe the choice.
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
        if (lookupReady())
            AbrirVentanaScan(0);
        if (OnButtonClick)
            OnButtonClick(m_button);
        setFocus(Qt::MouseFocusReason);
        m_button->update();
    } catch (...) {
        // a failed click leaves things as they are, without a message
    }
}

// --- the lookups ---------------------------------------------------------------------

void TCustomZkDBEditLookup::Autocompletar() {
    // The second option is on for this search alone and is put back at the end, so the search made
    // by ConfirmarCambios runs with it off.
    m_locateOptions = zk::LocateOptions{true, true};
    // Taken before the search, because CopiarFilaResultado may replace the edit's text with the
    // found value.
    const QString typed = text();
    ++m_longitudTecleada;
    BuscarSinVentana(typed);
    if (m_valorElegido && m_resultado.active() && m_resultado.fieldCount() > 0) {
        const zk::Field& first = m_resultado.field(0);
        const QString found = zk::valueText(first.dataType(), first.value());
        // With A typed, a count of 1 and ALFA found, mid(1) gives LFA and the text becomes ALFA.
        // from is then 1, so the cursor goes to 4 and 3 characters back, which selects LFA.
        const QString completed = typed + found.mid(m_longitudTecleada);
        setText(completed);
        // The completed part is selected, so the next character replaces it.
        const int from = std::min(m_longitudTecleada, int(completed.size()));
        setCursorPosition(int(completed.size()));
        cursorBackward(true, int(completed.size()) - from);
        // A completion is a proposal, not a choice: with the flag cleared, ConfirmarCambios
        // searches again for the text finally left in the edit.
        m_valorElegido = false;
    }
    m_locateOptions = zk::LocateOptions{true, false};
}

void TCustomZkDBEditLookup::BuscarSinVentana(const QString& texto) {
    if (!DataBase || !DataBase->connected())
        return;
    // SQL() is the stored setting as well as the text being run, so this copy has to be put back
    // on success and on failure. Otherwise the next search would parse the derived statement, and
    // the search window would receive it too.
    const QStringList saved = m_query.SQL();
    try {
        m_valorElegido = false;
        m_query.close();
        m_query.setDatabase(DataBase);
        m_query.setTransaction(nullptr); // the connection's default transaction
        for (const zk::Param& p : *m_parametros)
            m_query.setParam(p.Name, p.Value);

        // The statement as run; the lookup's own SELECT comes back afterwards.
        const zk::lookup::Statement st = zk::lookup::directLookup(
            zk::lookup::parse(saved), texto,
            {m_opciones.contains(Filtrar_por_Empresa), m_opciones.contains(Filtrar_por_Grupo_de_Empresas),
             ValorGrupoEmpresas});
        m_query.SQL() = st.sql;
        for (const auto& [name, value] : st.params)
            m_query.setParam(name, value);

        m_query.open();
        // locate looks for the text in the first column and leaves the query on the matching row.
        // Without a match, or with no columns, nothing is copied and m_valorElegido stays false.
        if (m_query.fieldCount() > 0 &&
            m_query.locate(m_query.field(0).fieldName(), zk::Value(texto), m_locateOptions))
            CopiarFilaResultado(m_query);
        m_query.close();
        m_query.SQL() = saved;
    } catch (const std::exception& e) {
        // A failing close must not keep the SQL from being put back.
        try {
            m_query.close();
        } catch (...) {
        }
        m_query.SQL() = saved;
        m_valorElegido = false;
        zk::showMessage(QStringLiteral("Error al Cargar el DataSet Resultado \"Sin Ventana\":\r\n") + objectName() +
                        QStringLiteral("\r\n") + zk::errorText(e));
    }
}

void TCustomZkDBEditLookup::CopiarFilaResultado(zk::DataSet& query) {
    try {
        // The result table is rebuilt for each copied row from the query's own columns, so it
        // follows whatever SELECT was run. A column of size 32000 is created with 8190, while one
        // of 40 keeps its 40.
        m_resultado.close();
        m_resultado.clearFields();
        for (const auto& f : query.fields()) {
            if (f->dataType() == zk::FieldType::Unknown)
                continue;
            const int size = f->size() > kMaxResultColumn ? kMaxResultColumn : f->size();
            m_resultado.addField(f->fieldName(), f->dataType(), size);
        }
        try {
            m_resultado.open();
        } catch (const std::exception& e) {
            zk::showMessage(zk::errorText(e));
        }
        m_resultado.edit(); // on the empty table this starts a new record
        for (const auto& f : query.fields())
            if (f->dataType() != zk::FieldType::Unknown)
                m_resultado.fieldByName(f->fieldName()).setValue(f->value());
        m_resultado.post();
        // Set only once the row is posted; a failure in the steps below clears it again in the
        // catch.
        m_valorElegido = true;

        const zk::Field& first = m_resultado.field(0);
        const QString shown = zk::valueText(first.dataType(), first.value());
        if (m_link.bound() && m_link.field()) {
            // With a bound field the text changes only in the editing state, which is requested
            // first where the link allows it. Otherwise the edit keeps its text, although the row
            // counts as chosen.
            if (!m_link.editing() && m_link.canModify())
                m_link.dataSource()->edit();
            if (m_link.editing())
                setText(shown);
        } else {
            setText(shown);
        }
    } catch (...) {
        m_valorElegido = false;
        return;
    }
    // Only a row from the search window is confirmed here. Rows of m_query come through
    // BuscarSinVentana, called either by ConfirmarCambios, which goes on to confirm by itself, or
    // by Autocompletar, which still reads m_resultado; confirming now would close that table and
    // take half-typed text as final.
    if (&query != &m_query)
        ConfirmarCambios();
}

void TCustomZkDBEditLookup::ConfirmarCambios() {
    try {
        // A text not yet matched is searched for first. Even if no row turns up, a non-empty text
        // is written to a field that is being edited and is not read-only; only the handler needs
        // a row.
        if (!m_valorElegido)
            BuscarSinVentana(text());
        if (m_link.bound()) {
            zk::Field* f = m_link.field();
            if (f && m_link.editing() && !f->readOnly()) {
                // The link writes what the edit shows; an empty text leaves the field alone,
                // and a text the field cannot hold (a word in a number or date field) is
                // reported here instead of being written as 0 or as nothing.
                if (!text().isEmpty())
                    m_link.write(zk::requireValueFromText(*f, text()));
            }
            // The handler runs before m_resultado is closed, so the chosen row is still there to
            // read. A text that requireValueFromText refuses throws earlier, and the handler is
            // not called.
            if (m_valorElegido && OnConfirmarCambios && f && !f->readOnly())
                OnConfirmarCambios(this);
        } else if (m_valorElegido && OnConfirmarCambios) {
            OnConfirmarCambios(this);
        }
        if (m_resultado.active())
            m_resultado.close();
        if (m_query.active())
            m_query.close();
    } catch (const zk::Abort&) {
        // ended on purpose: no message
    } catch (const std::exception& e) {
        zk::showMessage(QStringLiteral("Error en ConfirmarCambios\r\n") + zk::errorText(e));
    }
}

void TCustomZkDBEditLookup::AbrirVentanaScan(int modo) {
    if (isReadOnly())
        return;
    auto scan = std::make_unique<TzkScan>(nullptr);
    TzkScan::Configuracion conf;
    conf.OpcionesBusqueda = m_opciones;
    conf.ValorGrupoEmpresas = ValorGrupoEmpresas;
    conf.modo = int16_t(modo);
    conf.SQL = SQL();
    conf.FormatoCampos = m_formatoCampos;
    conf.OrigenFormatoCampos = m_origenFormatoCampos;
    conf.texto = text();
    conf.Caption_Ventana = Caption_Ventana;
    conf.DataBase = DataBase;
    conf.ParametrosSQL = *m_parametros;
    conf.Ventana_Scan_Grande = Ventana_Scan_Grande;
    conf.Funcionamiento_Grande = Funcionamiento_Grande;
    conf.Control_En_Rejilla = Control_En_Rejilla;
    conf.Contar_Registros_Seleccion = Contar_Registros_Seleccion;
    conf.Datos_Auxiliares = m_datosAuxiliares;
    scan->Configurar(conf);
    if (OnBotonF6Click)
        scan->OnBotonF6Click = OnBotonF6Click;
    // The row comes from the window's own query, so it must be copied while that query is open and
    // the window exists; CopiarFilaResultado then confirms it at once. If the window is not
    // accepted, nothing is copied and m_valorElegido is not touched here.
    if (scan->exec() == QDialog::Accepted)
        CopiarFilaResultado(scan->zkQueryScan);
    scan->zkQueryScan.close();
}
