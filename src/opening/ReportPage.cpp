/*
 * Builds a page of text in a QTextDocument and prints such a document page by page. Writer appends
 * at one cursor: its public methods choose formats and pass through startBlock, which either fills
 * the empty block waiting at the end or opens a new one, so their calls appear in the order made.
 * The edit opened by the constructor closes in the destructor, so the Writer has to be gone before
 * the document is laid out. printPages then works on a clone: it fits the clone to the device,
 * lays it out in parts, and draws each page as a window onto one tall document, with a foot below.
 */
#include "opening/ReportPage.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <memory>

namespace report_page {

namespace {

const QColor kHeaderColour(0xfd, 0xe0, 0x8a);  // the header of the report's tables since its first version
const QColor kShadedRow(0xf2, 0xf2, 0xf2);

constexpr double kFontPoints = 10;
constexpr double kColumnGap = 14;       // pixels between two columns
constexpr double kWidestColumn = 300;   // a longer cell runs past the next tab stop
constexpr int kCellsMeasured = 40;      // per column: the longest cells are measured, not every one

QTextCharFormat charFormat(double points, bool bold = false, bool italic = false) {
    QTextCharFormat f;
    f.setFontFamilies({QStringLiteral("Verdana")});
    f.setFontPointSize(points);
    if (bold)
        f.setFontWeight(QFont::Bold);
    if (italic)
        f.setFontItalic(true);
    return f;
}

/// A cell's text on one line: tabs and line ends would break the columns.
QString oneLine(QString s) {
    // Replaced one for one, so the length stays the same and a "\r\n" becomes two spaces.
    for (QChar& c : s)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return s;
}

} // namespace

// Written out rather than left to QLocale: its Spanish grouping leaves four figures alone
// as it should, but also every group after the first of a longer number ("1234.567").
QString number(qint64 n) {
    // Points go in from the right, so an insertion does not shift the places still to come:
    // 1234567 takes one at 4 ("1234.567"), then at 1 ("1.234.567"). The loop stops at 0, so 567
    // gets no leading point. The sign is put back last, out of the way of the grouping.
    QString digits = QString::number(n < 0 ? -n : n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char('.'));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

QString percent(qint64 part, qint64 whole) {
    if (whole == 0)
        return {};
    // In hundredths, rounded; a whole percentage goes without its decimals.
    const qint64 hundredths = qRound64(10000.0 * double(part) / double(whole));
    // 5 of 28 gives 1786 hundredths: 17 before the comma, 86 after it. The remainder is padded to
    // two digits, so 3 hundredths read "0,03" and not "0,3"; 500 hundredths read "5".
    QString shown = number(hundredths / 100);
    if (hundredths % 100 != 0)
        shown += QLatin1Char(',') + QStringLiteral("%1").arg(hundredths % 100, 2, 10, QLatin1Char('0'));
    // A no-break space keeps the sign with its number.
    return shown + QChar(0x00A0) + QLatin1Char('%');
}

QString count(qint64 n, const QString& singular, const QString& plural) {
    // Zero takes the plural, as in "0 series".
    return number(n) + QLatin1Char(' ') + (n == 1 ? singular : plural);
}

Writer::Writer(QTextDocument& document) : m_document(document) {
    m_document.clear();
    // Tens of thousands of insertions: none of them is kept to be undone.
    m_document.setUndoRedoEnabled(false);
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(kFontPoints);
    m_document.setDefaultFont(font);
    m_cursor = QTextCursor(&m_document);
    // Gathers everything written into one edit, so the layout hears of it once, at the end, and
    // not at each insertion. The document must outlive the Writer, whose destructor ends this
    // edit.
    m_cursor.beginEditBlock();
}

Writer::~Writer() { m_cursor.endEditBlock(); }

// An empty block waits in two places: in the document just cleared and after a table. Inserting
// another there would leave a blank line above the text, so the waiting one is given the formats
// instead. Whoever leaves the cursor in such a block must set m_emptyBlock again.
void Writer::startBlock(const QTextBlockFormat& block, const QTextCharFormat& chars) {
    if (m_emptyBlock) {
        m_cursor.setBlockFormat(block);
        m_cursor.setBlockCharFormat(chars);
        m_emptyBlock = false;
    } else {
        m_cursor.insertBlock(block, chars);
    }
}

void Writer::title(const QString& text) {
    QTextBlockFormat block;
    block.setBottomMargin(6);
    const QTextCharFormat chars = charFormat(16, true);
    startBlock(block, chars);
    m_cursor.insertText(text, chars);
}

void Writer::heading(const QString& text, bool newPage, double points) {
    QTextBlockFormat block;
    block.setTopMargin(14);
    block.setBottomMargin(6);
    if (newPage)
        block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    const QTextCharFormat chars = charFormat(points, true);
    startBlock(block, chars);
    m_cursor.insertText(text, chars);
}

void Writer::paragraph(const QString& text, Style style) {
    QTextBlockFormat block;
    block.setBottomMargin(6);
    const QTextCharFormat chars = charFormat(kFontPoints, style == Style::Bold, style == Style::Italic);
    startBlock(block, chars);
    m_cursor.insertText(text, chars);
}

void Writer::bullet(const QString& text) {
    static const QString mark = QStringLiteral("•  ");
    const QTextCharFormat chars = charFormat(kFontPoints);
    // The left margin moves every line in by the width of the mark and the negative indent pulls
    // the first one back. With a mark 12 wide the margin is 18, the mark starts at 6, and both the
    // first words and the wrapped lines start at 18.
    const double indent = QFontMetricsF(chars.font()).horizontalAdvance(mark);
    QTextBlockFormat block;
    block.setLeftMargin(6 + indent);
    block.setTextIndent(-indent);
    block.setBottomMargin(3);
    startBlock(block, chars);
    m_cursor.insertText(mark + text, chars);
}

void Writer::smallTable(const std::vector<std::pair<QString, QString>>& rows) {
    if (rows.empty())
        return;
    // Clears whatever format the waiting block carries before the table goes in after it.
    if (m_emptyBlock)
        startBlock({}, charFormat(kFontPoints));
    QTextTableFormat format;
    format.setBorder(1);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderCollapse(true);
    format.setCellPadding(3);
    format.setCellSpacing(0);
    format.setBottomMargin(10);  // the heading after it keeps its distance
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setColumnWidthConstraints(
        {QTextLength(QTextLength::PercentageLength, 40), QTextLength(QTextLength::PercentageLength, 60)});
    QTextTable* table = m_cursor.insertTable(int(rows.size()), 2, format);
    QTextTableCellFormat shaded;
    shaded.setBackground(kHeaderColour);
    for (int r = 0; r < int(rows.size()); ++r) {
        QTextTableCell what = table->cellAt(r, 0);
        what.setFormat(shaded);
        what.firstCursorPosition().insertText(rows[size_t(r)].first, charFormat(kFontPoints, true));
        table->cellAt(r, 1).firstCursorPosition().insertText(rows[size_t(r)].second, charFormat(kFontPoints));
    }
    // insertTable left the cursor in the first cell; without this move the next paragraph would be
    // written inside the table. The end of the document is the empty block that follows the table.
    m_cursor.movePosition(QTextCursor::End);
    m_emptyBlock = true;
}

void Writer::columns(const QStringList& headers, const std::vector<QStringList>& rows) {
    const QTextCharFormat plain = charFormat(kFontPoints);
    const QTextCharFormat bold = charFormat(kFontPoints, true);
    const QFontMetricsF plainMetrics(plain.font()), boldMetrics(bold.font());
    // Each column as wide as its widest cell: the longest cells by their length are
    // measured (a few per column, whatever the number of rows).
    const qsizetype n = headers.size();
    std::vector<double> widths(size_t(n), 0);
    for (qsizetype c = 0; c < n; ++c) {
        widths[size_t(c)] = boldMetrics.horizontalAdvance(headers[c]);
        std::vector<const QString*> cells;
        cells.reserve(rows.size());
        for (const QStringList& row : rows)
            if (c < row.size())
                cells.push_back(&row[c]);
        const size_t measured = std::min(cells.size(), size_t(kCellsMeasured));
        // Length in characters is just a guess at width in a proportional font, which is why
        // several candidates are measured and not the longest alone. A partial sort puts those in
        // front without ordering the rest, and the pointers spare copying the texts.
        std::partial_sort(cells.begin(), cells.begin() + qsizetype(measured), cells.end(),
                          [](const QString* a, const QString* b) { return a->size() > b->size(); });
        for (size_t i = 0; i < measured; ++i)
            widths[size_t(c)] = std::max(widths[size_t(c)], plainMetrics.horizontalAdvance(*cells[i]));
    }
    QList<QTextOption::Tab> tabs;
    double x = 0;
    // The last column needs no stop after it. Widths of 50, 350 and 80 give stops at 64 (50 + 14)
    // and 378 (64 + 300 + 14), the second column being held to the widest allowed.
    for (qsizetype c = 0; c + 1 < n; ++c) {
        x += std::min(widths[size_t(c)], kWidestColumn) + kColumnGap;
        tabs << QTextOption::Tab(x, QTextOption::LeftTab);
    }
    QTextBlockFormat header;
    header.setTabPositions(tabs);
    header.setBackground(kHeaderColour);
    header.setTopMargin(2);
    QTextBlockFormat even;
    even.setTabPositions(tabs);
    QTextBlockFormat odd = even;
    odd.setBackground(kShadedRow);

    startBlock(header, bold);
    m_cursor.insertText(headers.join(QLatin1Char('\t')), bold);
    for (size_t r = 0; r < rows.size(); ++r) {
        QStringList cells;
        cells.reserve(rows[r].size());
        for (const QString& cell : rows[r])
            cells << oneLine(cell);
        // Inserted directly, since the header has already used any waiting empty block. Counting
        // from 0, the second, fourth and later even rows are the shaded ones.
        m_cursor.insertBlock(r % 2 ? odd : even, plain);
        m_cursor.insertText(cells.join(QLatin1Char('\t')), plain);
    }
}

bool printPages(const QTextDocument& source, QPagedPaintDevice& device, const QString& foot, PrintProgress* progress,
                const QString& printed) {
    // Set before painting begins, so that the width and height read below are those inside the
    // margins.
    device.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // Gives up the print job where the device is a printer; another kind of device keeps what it
    // has received. The false it returns is passed on by each caller.
    auto stop = [&] {
        if (auto* printer = dynamic_cast<QPrinter*>(&device))
            printer->abort();
        return false;
    };
    // A copy laid out for the paper, as QTextDocument::print lays one out.
    const std::unique_ptr<QTextDocument> doc(source.clone());
    doc->setUndoRedoEnabled(false);
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    // Lines are then broken with the device's own metrics, at its resolution, and not the
    // screen's.
    layout->setPaintDevice(&device);
    QFont footFont(source.defaultFont());
    footFont.setPointSizeF(8);
    const QFontMetricsF footMetrics(footFont, &device);
    // Two foot lines are kept free below the text: the first stays blank as a gap, the second
    // holds the foot. With a height of 1000 and foot lines of 10, the body ends at 980 and the
    // foot takes 990 to 1000.
    const QRectF body(0, 0, device.width(), device.height() - 2 * footMetrics.height());
    doc->setPageSize(body.size());

    // The layout in parts, so that the window is repainted and "Cancelar" heard between them.
    constexpr int kBlocksPerPart = 400;
    const int blocks = doc->blockCount();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if ((b.blockNumber() + 1) % kBlocksPerPart != 0 && b.next().isValid())
            continue;
        // Asking for a block's rectangle makes the layout work down to that block. With 950 blocks
        // this happens at 400, 800 and 950; the last block is included whatever the count, so the
        // layout is complete before the pages are counted.
        layout->blockBoundingRect(b);
        if (progress) {
            progress->preparing(b.blockNumber() + 1, blocks);
            if (progress->cancelled())
                return stop();
        }
    }
    const int pages = doc->pageCount();
    for (int page = 1; page <= pages; ++page) {
        if (progress) {
            progress->printing(page, pages);
            if (progress->cancelled())
                return stop();
        }
        // The painter has already opened the first page, so a new one is asked for from the second
        // on.
        if (page > 1 && !device.newPage())
            return stop();
        const QRectF view(0, (page - 1) * body.height(), body.width(), body.height());
        painter.save();
        // Shifts the document up so that this page's slice lands at the top of the paper; with a
        // body of 980, page 3 starts at 1960. The clip is set after the shift because it is in
        // document coordinates, and it keeps neighbouring pages' lines out of the foot. The
        // restore below undoes both before the foot is drawn.
        painter.translate(0, -view.top());
        painter.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        // Otherwise the default text colour would come from the application's palette, which may
        // be a light one.
        context.palette.setColor(QPalette::Text, Qt::black);
        layout->draw(&painter, context);
        painter.restore();

        painter.setFont(footFont);
        painter.setPen(Qt::black);
        // The date and the page number whole; what is said of the page, cut short if need be.
        QString pageText = QStringLiteral("página %1 de %2").arg(number(page), number(pages));
        if (!printed.isEmpty())
            pageText = printed + QStringLiteral(" · ") + pageText;
        // Measured first, because the foot text at the left gets the width this leaves, less a gap
        // of 20.
        const double pageWidth = footMetrics.horizontalAdvance(pageText);
        const QRectF line(0, body.height() + footMetrics.height(), body.width(), footMetrics.height());
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         footMetrics.elidedText(foot, Qt::ElideRight, line.width() - pageWidth - 20));
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, pageText);
    }
    return painter.end();
}

} // namespace report_page
