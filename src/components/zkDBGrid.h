// zkDBGrid: the data grid of the series selection and of the search window. A table view
// over a DataSetModel whose current row and the dataset's current record follow each
// other. Enter and Tab move across the columns of the row; on the last column they go
// on to the next row only with MoveByRow, which also lets the arrow and page keys move
// between rows. Check-box columns change on a double click and on the space bar, never
// on a single click. The Insert key adds a record where the dataset can take one. Every
// data cell is offered to OnDrawColumnCell, which may change its background, text colour
// and font. With GuardarColumnas the column layout is kept in "Rejillas.ini" beside the
// program, one section per grid. Ctrl+Tab and Ctrl+Shift+Tab leave the grid for the next
// or previous control, as Tab moves between its cells. Its columns may be fitted to their
// widest text and some of them stretched over the width the grid has to spare.
#pragma once

#include "components/zkDataSetModel.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QTableView>

#include <functional>

/// How a cell is being drawn.
struct TzkGridDrawState {
    bool selected = false;    ///< drawn as selected (the current cell, or its row with whole-row selection)
    bool focused = false;     ///< the grid's current cell
    bool currentRow = false;  ///< on the grid's current row
};

/// What a cell is drawn with; OnDrawColumnCell may change any of it.
struct TzkCellStyle {
    QColor background;
    QColor text;
    QFont font;
};

/// Raised for every data cell: its rectangle, column index, field (null when the
/// dataset lacks it) and state, with the colours and font it is about to be drawn with.
using TzkDrawColumnCellEvent = std::function<void(const QRect& rect, int column, zk::Field* field,
                                                  const TzkGridDrawState& state, TzkCellStyle& style)>;

class TzkDBGrid : public QTableView {
    Q_OBJECT
    Q_PROPERTY(bool EnterToTab READ enterToTab WRITE setEnterToTab)
    Q_PROPERTY(bool MoveByRow READ moveByRow WRITE setMoveByRow)
    Q_PROPERTY(bool AllowInsert READ allowInsert WRITE setAllowInsert)
    Q_PROPERTY(bool GuardarColumnas READ guardarColumnas WRITE setGuardarColumnas)
    Q_PROPERTY(bool FiltrarRejillas READ filtrarRejillas WRITE setFiltrarRejillas)
    Q_PROPERTY(QColor TitleColor READ titleColor WRITE setTitleColor)
    Q_PROPERTY(int TitleLines READ titleLines WRITE setTitleLines)
    Q_PROPERTY(QStringList Selected READ selected WRITE setSelected)

public:
    explicit TzkDBGrid(QWidget* parent = nullptr);
    ~TzkDBGrid() override;

    bool enterToTab() const { return m_enterToTab; }
    void setEnterToTab(bool value) { m_enterToTab = value; }
    bool moveByRow() const { return m_moveByRow; }
    void setMoveByRow(bool value) { m_moveByRow = value; }
    /// The Insert key adds a new record at the current row, when the grid can be
    /// edited and its dataset can store new records.
    bool allowInsert() const { return m_allowInsert; }
    void setAllowInsert(bool value) { m_allowInsert = value; }
    /// Keep the column layout in the layout file.
    bool guardarColumnas() const { return m_guardarColumnas; }
    void setGuardarColumnas(bool value) { m_guardarColumnas = value; }
    /// Replace a stored layout whose number of columns does not fit the grid's.
    bool filtrarRejillas() const { return m_filtrarRejillas; }
    void setFiltrarRejillas(bool value) { m_filtrarRejillas = value; }
    QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor& value);
    int titleLines() const { return m_titleLines; }
    void setTitleLines(int value);
    /// Font of the title row (the cells use the grid's own font).
    QFont titleFont() const;
    void setTitleFont(const QFont& font);

    void setDataSource(zk::DataSource* source);
    zk::DataSource* dataSource() const;
    zk::DataSetModel* dataModel() const { return m_model; }

    /// Column selection: one line per column, field name, tab, width in characters, tab,
    /// title, and optionally a tab and "T" for a read-only column.
    QStringList selected() const;
    void setSelected(const QStringList& lines);
    void setColumns(const QList<zk::GridColumn>& columns);
    /// Shows a field as a check box with its ticked and clear values.
    void setCheckBoxField(const QString& fieldName, const zk::Value& checked = zk::Value(int32_t(1)),
                          const zk::Value& unchecked = zk::Value(int32_t(0)));
    void setDisplayFormat(const QString& fieldName, const QString& format);
    /// Each column at least as wide as the widest text it shows, so that nothing is cut.
    bool fitColumnsToText() const { return m_fitColumnsToText; }
    void setFitColumnsToText(bool value);
    /// The columns of these fields share the width the grid has beyond its columns' own.
    void setStretchFields(const QStringList& fieldNames);

    /// The current column, from 0; -1 when there is no current cell.
    int currentColumn() const;
    void setCurrentColumn(int column);
    /// Field of the current column.
    zk::Field* currentField() const;

    /// The layout file: "Rejillas.ini" in the program's folder.
    static QString layoutFilePath();
    /// The grid's section in it: its window's object name followed by its own.
    QString layoutSection() const;
    /// Whether the grid reads and writes the layout file now (switched on by the focus
    /// while GuardarColumnas is on).
    bool layoutFileAttributes() const { return m_layoutAttributes; }
    void saveLayout();
    void loadLayout();

    TzkDrawColumnCellEvent OnDrawColumnCell;

signals:
    /// A key going down, when the grid raises it; setting key to 0 consumes it.
    void keyDown(int& key, Qt::KeyboardModifiers modifiers);
    void keyUp(int& key, Qt::KeyboardModifiers modifiers);
    void columnEntered(int column);
    void columnExited(int column);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class TzkDBGridDelegate;
    void followDataSet(int row);
    void modelWasReset();
    /// Measures every column (its title, and its rows' text when fitted) and lays them out.
    void applyColumnWidths();
    /// The measured widths laid out across the grid's width: what it has to spare goes to
    /// the stretched columns. Measures nothing: a resize of the window only lays out again.
    void layOutColumns();
    /// The widths again once the events at hand are over (rows added or changed).
    void scheduleColumnWidths();
    /// The width of a cell's text in the fitted columns' font; each text measured once.
    int fittedTextWidth(const QString& text, const QFontMetrics& metrics);
    int charWidth() const;
    /// Enter or Tab: next (previous) column, or the next (previous) row's first (last)
    /// column past the end when MoveByRow allows. False when the key is swallowed.
    void moveColumn(bool forward, bool wrapToRow);
    void toggleCheck(const QModelIndex& index);
    /// The Insert key's new record; false when the grid or its dataset allows none.
    bool insertRecord();
    bool focusGoesInside() const;

    zk::DataSetModel* m_model;
    bool m_enterToTab = true;
    bool m_moveByRow = true;
    bool m_allowInsert = true;
    bool m_guardarColumnas = true;
    bool m_filtrarRejillas = true;
    bool m_layoutAttributes = false;
    bool m_following = false;    // moving the view to the dataset's record
    bool m_focusInside = false;  // the focus went to the grid's own cell editor
    int m_lastColumn = 0;
    QColor m_titleColor;
    int m_titleLines = 2;
    bool m_fitColumnsToText = false;
    bool m_widthsPending = false;
    QStringList m_stretchFields;
    QList<int> m_measuredWidths;  // by column, before the spare width is shared
    // Text widths already measured: a tick or an edit measures every row again, and most
    // of a grid's texts (codes, names) repeat from one measure to the next.
    QHash<QString, int> m_textWidths;
    QFont m_textWidthsFont;
};
