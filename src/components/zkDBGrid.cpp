/*
 * Draws and drives a table view whose current cell and the dataset's current record are kept in
 * step. A row change in the dataset reaches followDataSet, while a move in the view reaches
 * currentChanged, which asks the model to move its record; m_following marks moves made on the
 * dataset's behalf so that they are not sent back. The delegate paints the cells, opens their
 * editors and passes Enter and Tab from an editor to the grid's keyPressEvent. Column widths are
 * first measured into m_measuredWidths and then laid out, so a resize can share out spare width
 * without measuring again. Focus entering and leaving the grid loads and saves the column layout,
 * and m_focusInside keeps a trip to the cell editor from counting as leaving.
 */
#include "components/zkDBGrid.h"

#include "components/Dialogs.h"
#include "components/ErrorText.h"
#include "components/zkDBEdit.h"
#include "components/zkTabOrder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QTimer>

#include <exception>

namespace {

const QColor kTitleColour(253, 224, 138);
const QColor kTextColour(42, 42, 42);

QFont verdana(int points, bool bold) {
    QFont f;
    // Verdana where installed, otherwise the closest wide sans face
    f.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("Bitstream Vera Sans")});
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

// The number is padded to three digits so that loadLayout can sort the keys as text and still get
// column order: index 1 gives Columna002, which sorts before Columna010.
QString columnKey(int i) { return QStringLiteral("Columna%1").arg(i + 1, 3, 10, QChar('0')); }

} // namespace

// The title row (and the indicator column): the title colour and font, titles wrapped
// over the title lines, and the space past the last column painted as title too.
class TzkDBGridHeader : public QHeaderView {
public:
    TzkDBGridHeader(Qt::Orientation orientation, TzkDBGrid* grid) : QHeaderView(orientation, grid), m_grid(grid) {
        setSectionsClickable(false);
        setHighlightSections(false);
    }

    QSize sizeHint() const override {
        QSize s = QHeaderView::sizeHint();
        // The height depends on the title font and the number of title lines: two lines of a
        // 15-pixel font give 2 * 15 + 6 = 36 pixels. setTitleLines must therefore have the
        // geometry worked out again.
        if (orientation() == Qt::Horizontal)
            s.setHeight(m_grid->titleLines() * QFontMetrics(font()).height() + 6);
        else
            s.setWidth(QFontMetrics(m_grid->font()).height());
        return s;
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The sections are painted first; the fill below covers only what lies right of the last
        // one. With no columns, end is 0 and the whole row is filled.
        QHeaderView::paintEvent(event);
        // past the last column the title row goes on in the title colour
        const int end = count() > 0 ? sectionViewportPosition(logicalIndex(count() - 1)) +
                                          sectionSize(logicalIndex(count() - 1))
                                    : 0;
        QPainter p(viewport());
        if (orientation() == Qt::Horizontal && end < viewport()->width())
            p.fillRect(QRect(end, 0, viewport()->width() - end, viewport()->height()), m_grid->titleColor());
    }

    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override {
        p->save();
        p->fillRect(rect, m_grid->titleColor());
        p->setPen(m_grid->titleColor().darker(160));
        p->drawLine(rect.topRight(), rect.bottomRight());
        p->drawLine(rect.bottomLeft(), rect.bottomRight());
        const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
        // The title's text colour comes from the ButtonText role, which the grid's constructor
        // sets on both headers.
        p->setPen(palette().color(QPalette::ButtonText));
        p->setFont(orientation() == Qt::Horizontal ? font() : m_grid->font());
        p->drawText(rect.adjusted(2, 1, -2, -1), Qt::AlignCenter | Qt::TextWordWrap, text);
        p->restore();
    }

private:
    TzkDBGrid* m_grid;
};

// Cells: drawn here so that OnDrawColumnCell decides their colours and font; check-box
// cells show a centred box that only the grid changes; other cells edit in a data edit.
class TzkDBGridDelegate : public QStyledItemDelegate {
public:
    explicit TzkDBGridDelegate(TzkDBGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        auto* edit = new TzkDBEdit(parent);
        edit->setInsideGrid(true);
        edit->setEnterToTab(false);  // Enter and Tab belong to the grid here
        edit->setFrame(false);
        edit->setFont(m_grid->font());
        if (zk::Field* f = m_grid->dataModel()->fieldAt(index.column())) {
            edit->setFloatInput(f->isFloat());
            // A text field with a declared size limits what can be typed; a size of 0 leaves the
            // editor's own limit.
            if (f->isText() && f->size() > 0)
                edit->setMaxLength(f->size());
        }
        return edit;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        static_cast<TzkDBEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        auto* edit = static_cast<TzkDBEdit*>(editor);
        // An editor closed without typing writes nothing, so merely opening a cell does not count
        // as a change to the record.
        if (edit->isModified())
            model->setData(index, edit->text(), Qt::EditRole);
    }

    // Enter and Tab in the cell editor move as they do on the grid itself (the move
    // commits the cell and closes the editor); Escape and the rest as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Tab:
            case Qt::Key_Backtab: {
                // The editor has the focus, so the grid would not see this key by itself. It gets
                // a copy through its normal event path and ends up in keyPressEvent; returning
                // true keeps both the editor and the base delegate from acting on the same key
                // again.
                QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
                QCoreApplication::sendEvent(m_grid, &copy);
                return true;
            }
            default: break;
            }
        }
        return QStyledItemDelegate::eventFilter(watched, event);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        // The base delegate would toggle a checkable cell on mouse release. Refusing the event
        // here leaves toggleCheck, called for a double click or the space bar, as the grid's way
        // to change it.
        if (m_grid->dataModel()->isCheckBoxColumn(index.column()))
            return false;  // a single click never changes a check box
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QModelIndex current = m_grid->currentIndex();
        TzkGridDrawState state;
        state.selected = opt.state & QStyle::State_Selected;
        state.focused = index == current;
        state.currentRow = current.isValid() && index.row() == current.row();
        // An open cell editor takes the focus away from the grid itself, so a focused descendant
        // also counts; otherwise the colours would turn inactive while a cell is being edited.
        const QPalette::ColorGroup group = m_grid->hasFocus() || m_grid->isAncestorOf(QApplication::focusWidget())
                                               ? QPalette::Active
                                               : QPalette::Inactive;
        TzkCellStyle style;
        style.font = opt.font;
        style.background = state.selected ? opt.palette.color(group, QPalette::Highlight)
                                          : opt.palette.color(group, QPalette::Base);
        style.text = state.selected ? opt.palette.color(group, QPalette::HighlightedText)
                                    : opt.palette.color(group, QPalette::Text);
        // The style already holds the default colours and font, so a handler changes only what it
        // wants. All painting comes after the call; a check-box cell uses just the background, a
        // text cell all three values.
        if (m_grid->OnDrawColumnCell)
            m_grid->OnDrawColumnCell(opt.rect, index.column(), m_grid->dataModel()->fieldAt(index.column()), state,
                                     style);

        painter->save();
        painter->fillRect(opt.rect, style.background);
        if (m_grid->dataModel()->isCheckBoxColumn(index.column())) {
            QStyleOptionViewItem box = opt;
            const QStyle* st = m_grid->style();
            const QRect indicator = st->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, m_grid);
            // The style's indicator rectangle is used for its size only; the box is then moved to
            // the middle of the cell.
            box.rect = QRect(QPoint(0, 0), indicator.size());
            box.rect.moveCenter(opt.rect.center());
            // The state is built afresh from enabled and ticked, so the box itself is not drawn
            // with the cell's selected or focused look.
            box.state = (opt.state & QStyle::State_Enabled) |
                        (opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
            st->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, m_grid);
        } else {
            painter->setFont(style.font);
            painter->setPen(style.text);
            const QRect r = opt.rect.adjusted(2, 0, -2, 0);
            const QString text = QFontMetrics(style.font).elidedText(opt.text, Qt::ElideRight, r.width());
            painter->drawText(r, int(opt.displayAlignment) | Qt::TextSingleLine, text);
        }
        painter->restore();
    }

private:
    TzkDBGrid* m_grid;
};

// The model is created in the initialiser list because the setters called below, such as
// setTitleFont, already read its columns. Model, headers and delegate have the grid as parent, and
// Qt deletes them with it.
TzkDBGrid::TzkDBGrid(QWidget* parent) : QTableView(parent), m_model(new zk::DataSetModel(this)) {
    m_titleColor = kTitleColour;
    setHorizontalHeader(new TzkDBGridHeader(Qt::Horizontal, this));
    setVerticalHeader(new TzkDBGridHeader(Qt::Vertical, this));
    setItemDelegate(new TzkDBGridDelegate(this));
    setModel(m_model);

    setFont(verdana(8, false));
    setTitleFont(verdana(9, true));
    QPalette p = palette();
    p.setColor(QPalette::Text, kTextColour);
    setPalette(p);
    QPalette title = horizontalHeader()->palette();
    title.setColor(QPalette::ButtonText, kTextColour);
    horizontalHeader()->setPalette(title);
    verticalHeader()->setPalette(title);
    setTitleColor(kTitleColour);

    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // insertRecord reads these triggers too: a grid set to NoEditTriggers also refuses the Insert
    // key.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // With this on, Qt hands a plain Tab to the view's key handling instead of moving the focus to
    // the next control. Ctrl+Tab is dealt with in keyPressEvent.
    setTabKeyNavigation(true);
    setWordWrap(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The minimum is lowered before the row height is set. Rows get the height of the cell font
    // plus 4 pixels, so a 13-pixel font gives rows of 17; the font has to be set before this
    // point.
    verticalHeader()->setMinimumSectionSize(8);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);

    connect(m_model, &zk::DataSetModel::currentRowChanged, this, &TzkDBGrid::followDataSet);
    // Connected after setModel, so the view's own reset has already run when modelWasReset chooses
    // the current cell again. Connected earlier, the view would clear that cell afterwards.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TzkDBGrid::modelWasReset);
    // Fitted columns follow the rows shown.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
        if (m_fitColumnsToText)
            scheduleColumnWidths();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_fitColumnsToText)
            scheduleColumnWidths();
    });
}

TzkDBGrid::~TzkDBGrid() = default;

void TzkDBGrid::setTitleColor(const QColor& value) {
    m_titleColor = value;
    // the corner button over the indicator column is drawn as a title too
    if (auto* corner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        QPalette p = corner->palette();
        p.setColor(QPalette::Button, value);
        p.setColor(QPalette::Window, value);
        corner->setPalette(p);
    }
    // Both headers ask for titleColor() each time they paint, so a repaint is enough to show the
    // new colour.
    horizontalHeader()->viewport()->update();
    verticalHeader()->viewport()->update();
}

void TzkDBGrid::setTitleLines(int value) {
    m_titleLines = std::max(1, value);
    horizontalHeader()->updateGeometry();
    updateGeometries();
}

QFont TzkDBGrid::titleFont() const { return horizontalHeader()->font(); }

void TzkDBGrid::setTitleFont(const QFont& font) {
    horizontalHeader()->setFont(font);
    updateGeometries();
    // The longest word of a title sets a lower limit for its column, so a new title font means
    // measuring again.
    applyColumnWidths();
}

void TzkDBGrid::setDataSource(zk::DataSource* source) { m_model->setDataSource(source); }

zk::DataSource* TzkDBGrid::dataSource() const { return m_model->dataSource(); }

QStringList TzkDBGrid::selected() const { return m_model->selectedLines(); }

void TzkDBGrid::setSelected(const QStringList& lines) { m_model->setSelectedLines(lines); }

void TzkDBGrid::setColumns(const QList<zk::GridColumn>& columns) { m_model->setColumns(columns); }

void TzkDBGrid::setCheckBoxField(const QString& fieldName, const zk::Value& checked, const zk::Value& unchecked) {
    m_model->setCheckBoxField(fieldName, checked, unchecked);
}

void TzkDBGrid::setDisplayFormat(const QString& fieldName, const QString& format) {
    m_model->setDisplayFormat(fieldName, format);
}

int TzkDBGrid::currentColumn() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : -1;
}

void TzkDBGrid::setCurrentColumn(int column) {
    if (column < 0 || column >= m_model->columnCount())
        return;
    // With no current cell, the dataset's row is used. If there is no row either, the column is
    // kept in m_lastColumn, and followDataSet uses it once a record appears.
    const int row = currentIndex().isValid() ? currentIndex().row() : m_model->currentRow();
    if (row < 0) {
        m_lastColumn = column;
        return;
    }
    setCurrentIndex(m_model->index(row, column));
}

zk::Field* TzkDBGrid::currentField() const { return m_model->fieldAt(currentColumn()); }

// At least 1, because saveLayout divides by it.
int TzkDBGrid::charWidth() const { return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0'))); }

void TzkDBGrid::setFitColumnsToText(bool value) {
    m_fitColumnsToText = value;
    applyColumnWidths();
}

void TzkDBGrid::setStretchFields(const QStringList& fieldNames) {
    m_stretchFields = fieldNames;
    applyColumnWidths();
}

// Many changes in one pass of the event loop lead to a single measurement: the first sets the
// flag, later ones return, and applyColumnWidths clears it. The timer is tied to the grid, so it
// does not fire once the grid is destroyed.
void TzkDBGrid::scheduleColumnWidths() {
    if (m_widthsPending)
        return;
    m_widthsPending = true;
    QTimer::singleShot(0, this, [this] { applyColumnWidths(); });
}

void TzkDBGrid::applyColumnWidths() {
    m_widthsPending = false;
    const QFontMetrics title(titleFont());
    const auto& columns = m_model->columns();
    // The current cell is drawn bold: fitted columns measure their text so.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics cells(bold);
    QList<int> widths;
    for (int i = 0; i < columns.size(); ++i) {
        // wide enough for the characters asked and for the longest word of the title
        int width = columns[i].width * charWidth() + 4;
        // Words are split at blanks and at "~", so "Fecha~de alta" is measured as three words.
        // Only the longest has to fit, because paintSection wraps the title between words.
        for (const QString& word : columns[i].title.split(QRegularExpression(QStringLiteral("[\\s~]+")), Qt::SkipEmptyParts))
            width = std::max(width, title.horizontalAdvance(word) + 6);
        // A check-box cell shows no text, so its column keeps the width worked out from its
        // characters and title.
        if (m_fitColumnsToText && !m_model->isCheckBoxColumn(i)) {
            for (int row = 0; row < m_model->rowCount(); ++row)
                width = std::max(width, fittedTextWidth(m_model->index(row, i).data().toString(), cells) + 10);
        }
        widths << width;
    }
    // These widths are kept without any share of the spare room. Storing the stretched widths
    // instead would make the columns grow again at every layout.
    m_measuredWidths = widths;
    layOutColumns();
}

// The cache is keyed by text alone, so the metrics passed must belong to the grid's current font
// in bold, as applyColumnWidths passes them. A changed grid font empties it, and so does growth
// beyond 100000 texts, which bounds the memory used.
int TzkDBGrid::fittedTextWidth(const QString& text, const QFontMetrics& metrics) {
    if (m_textWidthsFont != font() || m_textWidths.size() > 100000) {
        m_textWidths.clear();
        m_textWidthsFont = font();
    }
    auto it = m_textWidths.constFind(text);
    if (it == m_textWidths.constEnd())
        it = m_textWidths.insert(text, metrics.horizontalAdvance(text));
    return it.value();
}

void TzkDBGrid::layOutColumns() {
    const auto& columns = m_model->columns();
    // The columns have changed since they were measured, so the widths cannot be matched to them;
    // resizeEvent makes the same test and measures again instead.
    if (m_measuredWidths.size() != columns.size())
        return;
    QList<int> widths = m_measuredWidths;
    // What the grid has to spare goes to the stretched columns, shared evenly.
    QList<int> stretched;
    for (int i = 0; i < columns.size(); ++i)
        if (m_stretchFields.contains(columns[i].fieldName))
            stretched << i;
    if (!stretched.isEmpty()) {
        int used = 0;
        for (int w : widths)
            used += w;
        // With a viewport of 500 and columns adding up to 390, the spare 110 over three stretched
        // columns gives 36 each and a remainder of 2, so they grow by 37, 37 and 36. When nothing
        // is spare, the measured widths stand.
        const int spare = viewport()->width() - used;
        if (spare > 0) {
            for (int k = 0; k < stretched.size(); ++k)
                widths[stretched[k]] += spare / int(stretched.size()) + (k < spare % int(stretched.size()) ? 1 : 0);
        }
    }
    for (int i = 0; i < widths.size(); ++i)
        setColumnWidth(i, widths[i]);
}

void TzkDBGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // Without stretched columns the widths do not depend on the grid's width, so widths the user
    // dragged survive a resize.
    if (!m_stretchFields.isEmpty()) {
        if (m_measuredWidths.size() == m_model->columns().size())
            layOutColumns();
        else
            applyColumnWidths();
    }
}

void TzkDBGrid::followDataSet(int row) {
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex current = currentIndex();
    // Already on that row: this is also the case when the move began in the view, and it ends the
    // exchange between view and dataset.
    if (current.isValid() && current.row() == row)
        return;
    // After a reset there is no current cell, so the last column used is taken, limited to those
    // that exist: column 5 in a grid now of three becomes column 2. With no columns the result is
    // -1 and nothing is selected.
    const int column = current.isValid() ? current.column() : std::min(m_lastColumn, m_model->columnCount() - 1);
    if (column < 0)
        return;
    // setCurrentIndex calls currentChanged before it returns. The flag stops that call from asking
    // the model to move to the row it has just reported.
    m_following = true;
    setCurrentIndex(m_model->index(row, column));
    m_following = false;
}

void TzkDBGrid::modelWasReset() {
    applyColumnWidths();
    followDataSet(m_model->currentRow());
}

void TzkDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // An invalid index leaves m_lastColumn alone, so the column can be found again after the rows
    // have gone and come back.
    if (current.isValid())
        m_lastColumn = current.column();
    // The exit is signalled before the entry, and a move between rows in the same column signals
    // neither.
    if (previous.isValid() && (!current.isValid() || previous.column() != current.column()))
        emit columnExited(previous.column());
    if (current.isValid() && (!previous.isValid() || previous.column() != current.column()))
        emit columnEntered(current.column());
    if (m_following || !current.isValid() || current.row() == m_model->currentRow())
        return;
    // Moving the record can fail with an exception. It is shown and stopped here, because Qt does
    // not support exceptions passing through its event handling.
    try {
        m_model->setCurrentRow(current.row());
    } catch (const std::exception& e) {
        zk::showError(zk::errorText(e));
    }
    // a refused move (a record that cannot be posted) takes the view back
    const int row = m_model->currentRow();
    // The model's row decides, whether the move threw or was simply not made. m_following is set
    // so that going back does not start another record move.
    if (row >= 0 && currentIndex().row() != row) {
        m_following = true;
        setCurrentIndex(m_model->index(row, std::max(0, currentIndex().column())));
        m_following = false;
    }
}

// Works out the target cell and leaves the record move to currentChanged. In a grid of five
// columns, going forward from column 4 leads to column 0 of the next row if wrapping is allowed,
// and going back from column 0 leads to column 4 of the previous row. At the first or last row the
// cell stays where it is.
void TzkDBGrid::moveColumn(bool forward, bool wrapToRow) {
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    const int last = m_model->columnCount() - 1;
    int row = current.row();
    int column = current.column() + (forward ? 1 : -1);
    if (column < 0 || column > last) {
        if (!wrapToRow)
            return;
        row += forward ? 1 : -1;
        if (row < 0 || row >= m_model->rowCount())
            return;
        column = forward ? 0 : last;
    }
    setCurrentIndex(m_model->index(row, column));
}

void TzkDBGrid::toggleCheck(const QModelIndex& index) {
    // The model's flags decide whether the cell can be ticked at all; a cell that is not
    // user-checkable is left alone.
    if (!index.isValid() || !(m_model->flags(index) & Qt::ItemIsUserCheckable))
        return;
    const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    m_model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

// The order of the tests matters: Ctrl+Tab first, then the EnterToTab moves, then keyDown for the
// listeners, and only afterwards Insert, Space, the decimal key and the table view's own handling.
// Keys typed in a cell editor arrive here too when the delegate forwards them.
void TzkDBGrid::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool shift = modifiers & Qt::ShiftModifier;
    const int column = currentColumn();
    const int last = m_model->columnCount() - 1;

    // Ctrl+Tab leaves the grid, as Tab moves between its cells; an open cell editor keeps
    // what was typed.
    const bool controlTab = (key == Qt::Key_Tab || key == Qt::Key_Backtab) && (modifiers & Qt::ControlModifier);
    if (controlTab) {
        event->accept();
        // Shift+Tab may arrive as Key_Backtab or as Key_Tab with Shift; both mean backward.
        const bool forward = key == Qt::Key_Tab && !shift;
        QWidget* editor = QApplication::focusWidget();
        if (state() == EditingState && editor && viewport()->isAncestorOf(editor)) {
            // The data must be committed while the editor is still open. NoHint keeps the view
            // from opening an editor in a neighbouring cell, and the base closeEditor is called
            // directly, so the override's test for leaving the grid is skipped.
            commitData(editor);
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
        QWidget* next = this;
        // Stops inside the grid are passed over, or the focus would land back in one of its own
        // children. The walk ends at an outside control, at the grid itself or when there is no
        // further stop; only the first of these moves the focus.
        do
            next = zk::nextTabStop(next, forward);
        while (next && next != this && isAncestorOf(next));
        if (next && next != this)
            next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }

    if (m_enterToTab) {
        const bool forward = (key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter) && !shift;
        const bool backward = key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift);
        if (forward || backward) {
            event->accept();
            // With no current cell the column is -1, which the next test keeps out of moveColumn,
            // so the key goes to the listeners instead.
            const bool atEnd = forward ? column >= last : column <= 0;
            if (column >= 0 && !atEnd) {
                moveColumn(forward, false);  // within the row: no event
                return;
            }
            // Raised only where the row has no further column in that direction. A listener that
            // sets key to 0 prevents the move to another row.
            emit keyDown(key, modifiers);
            if (key != 0 && m_moveByRow)
                moveColumn(forward, true);
            // Enter in a cell editor that had nowhere to go still stores the cell
            const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
            QWidget* editor = QApplication::focusWidget();
            if (enter && state() == EditingState && editor && viewport()->isAncestorOf(editor)) {
                commitData(editor);
                QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
            }
            return;
        }
        const bool rowKey =
            key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down;
        // Without MoveByRow these keys are only reported to the listeners; the table view does not
        // get them, so it cannot change the row.
        if (rowKey && !m_moveByRow) {
            event->accept();
            emit keyDown(key, modifiers);
            return;
        }
    }

    // Setting key to 0 ends the handling here. Any other value affects only the Insert and Space
    // tests below, because the table view is given the event and not this variable.
    emit keyDown(key, modifiers);
    if (key == 0) {
        event->accept();
        return;
    }
    // The keypad flag is masked out so that the keypad's Insert works as well, while Ctrl+Insert
    // and Shift+Insert pass on. When insertRecord refuses, the key goes on to the table view.
    if (key == Qt::Key_Insert && (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier && insertRecord()) {
        event->accept();
        return;
    }
    const QModelIndex current = currentIndex();
    if (key == Qt::Key_Space && state() != EditingState && current.isValid() &&
        m_model->isCheckBoxColumn(current.column())) {
        event->accept();
        toggleCheck(current);
        return;
    }
    const QString typed = event->text();
    // In a float column either sign stands for the decimal separator: if that is a comma, typing
    // "." starts the editor with ",". The table view gets a replacement event, whose accepted
    // state is copied back so that Qt treats the original key accordingly.
    if ((typed == "." || typed == ",") && currentField() && currentField()->isFloat()) {
        QKeyEvent changed(event->type(), event->key(), modifiers, QString(zk::decimalSeparator()),
                          event->isAutoRepeat(), event->count());
        QTableView::keyPressEvent(&changed);
        event->setAccepted(changed.isAccepted());
        return;
    }
    QTableView::keyPressEvent(event);
}

bool TzkDBGrid::insertRecord() {
    zk::DataSource* source = dataSource();
    zk::DataSet* ds = source ? source->dataSet() : nullptr;
    // Besides the grid's own settings, the dataset has to be open and able to insert, and no cell
    // may be in edit.
    if (!m_allowInsert || editTriggers() == QAbstractItemView::NoEditTriggers || !ds || !ds->active() ||
        !ds->canInsert() || state() == EditingState)
        return false;
    ds->insert();
    return true;
}

void TzkDBGrid::keyReleaseEvent(QKeyEvent* event) {
    int key = event->key();
    emit keyUp(key, event->modifiers());
    if (key == 0) {
        event->accept();
        return;
    }
    QTableView::keyReleaseEvent(event);
}

void TzkDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // The cell is noted before the handlers run, since they may move the current cell. The box is
    // toggled only if the clicked cell is still the current one afterwards.
    const QModelIndex clicked = indexAt(event->position().toPoint());
    QTableView::mouseDoubleClickEvent(event);  // the double-click handlers run first
    const QModelIndex current = currentIndex();
    if (event->button() == Qt::LeftButton && clicked.isValid() && current == clicked &&
        m_model->isCheckBoxColumn(current.column()))
        toggleCheck(current);
}

void TzkDBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableView::closeEditor(editor, hint);
    // the focus left the grid straight from its cell editor: that is leaving the grid
    if (m_focusInside && !hasFocus() && !focusGoesInside()) {
        m_focusInside = false;
        if (m_guardarColumnas) {
            m_layoutAttributes = true;
            saveLayout();
        }
    }
}

bool TzkDBGrid::focusGoesInside() const {
    QWidget* w = QApplication::focusWidget();
    return w && w != this && isAncestorOf(w);
}

QString TzkDBGrid::layoutFilePath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Rejillas.ini"));
}

// The section depends on both object names: grids with the same name in windows of the same name
// share one stored layout.
QString TzkDBGrid::layoutSection() const { return window()->objectName() + objectName(); }

void TzkDBGrid::saveLayout() {
    QSettings ini(layoutFilePath(), QSettings::IniFormat);
    ini.beginGroup(layoutSection());
    // An empty key removes the whole current group. Without this, a grid that went from eight
    // columns to five would leave three old entries behind for loadLayout to read.
    ini.remove(QString());
    const auto& columns = m_model->columns();
    for (int i = 0; i < columns.size(); ++i) {
        // Reverses the width formula of applyColumnWidths and rounds to the nearest character:
        // with 7-pixel characters, 74 pixels give (74 - 4 + 3) / 7 = 10, and a column dragged to
        // 78 gives 11.
        const int chars = std::max(1, (columnWidth(i) - 4 + charWidth() / 2) / charWidth());
        ini.setValue(columnKey(i), columns[i].fieldName + '\t' + QString::number(chars) + '\t' + columns[i].title +
                                       (columns[i].readOnly ? "\tT" : ""));
    }
    ini.endGroup();
    ini.sync();
}

void TzkDBGrid::loadLayout() {
    QSettings ini(layoutFilePath(), QSettings::IniFormat);
    ini.beginGroup(layoutSection());
    QStringList keys = ini.childKeys();
    keys.sort();
    QStringList lines;
    for (const QString& k : keys)
        lines << ini.value(k).toString();
    ini.endGroup();
    // With nothing stored, or a layout equal to the present one, the model is left untouched and
    // the current cell with it.
    if (lines.isEmpty() || lines == m_model->selectedLines())
        return;
    // The field is remembered by name because the stored layout may put it at another position. If
    // the new columns lack it, the first column becomes current.
    const QString field = currentField() ? currentField()->fieldName() : QString();
    m_model->setSelectedLines(lines);
    if (!field.isEmpty())
        setCurrentColumn(std::max(0, m_model->columnOf(field)));
}

void TzkDBGrid::focusInEvent(QFocusEvent* event) {
    if (m_focusInside) {
        m_focusInside = false;  // back from the cell editor
    } else if (m_guardarColumnas) {
        zk::DataSet* ds = m_model->dataSet();
        const bool open = ds && ds->active();
        // When the number of stored entries differs from the grid's columns, the section is
        // rewritten from the grid before it is loaded. A section not yet written counts 0 entries
        // and is created in the same way.
        if (m_filtrarRejillas && open) {
            QSettings ini(layoutFilePath(), QSettings::IniFormat);
            ini.beginGroup(layoutSection());
            const bool fits = ini.childKeys().size() == m_model->columnCount();
            ini.endGroup();
            if (!fits)
                saveLayout();
        }
        // The layout is read only while the dataset is open; otherwise the grid keeps the columns
        // it has.
        m_layoutAttributes = open;
        if (open)
            loadLayout();
    }
    QTableView::focusInEvent(event);
}

void TzkDBGrid::focusOutEvent(QFocusEvent* event) {
    // When Qt sends this event the application's focus widget is already the new one, so a move
    // into the cell editor can be told from leaving the grid. Only the latter saves the layout.
    if (focusGoesInside()) {
        m_focusInside = true;
    } else if (m_guardarColumnas) {
        m_layoutAttributes = true;
        saveLayout();
    }
    QTableView::focusOutEvent(event);
}
