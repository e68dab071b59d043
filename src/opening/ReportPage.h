// The pages the wizard shows and prints (the opening report, the question before an undo):
// written straight into a QTextDocument, and printed page by page with a foot on every
// page ("página N de M"). A page of the large demo holds tens of thousands of rows, so it is
// made only of what lays out in time linear in its rows: paragraphs, long lists as columns
// at tab stops (a paragraph per row), and tables of a few rows. Qt's own lists and tables
// cost more per row the longer they are (a list item looks up its number among all the
// list's items; a table is laid out whole, at once): 5,000 rows took seconds.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTextCursor>

#include <vector>

class QPagedPaintDevice;
class QTextDocument;

namespace report_page {

/// A whole number as the program writes it in Spanish, a point between each group of three
/// digits as its grids show them: 59.976, 5.000.
QString number(qint64 n);
/// `part` of `whole` as a Spanish percentage: "17,86 %", "100 %"; empty when `whole` is 0.
QString percent(qint64 part, qint64 whole);
/// "1 serie", "5000 series": a count and its noun, singular or plural.
QString count(qint64 n, const QString& singular, const QString& plural);

/// Writes a page into a document, from its start, replacing what it held. Sizes are in
/// points, so that the page prints at the sizes it shows with.
class Writer {
public:
    explicit Writer(QTextDocument& document);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    /// The page's title (16 points, bold).
    void title(const QString& text);
    /// A section's heading (bold, 12 points unless told); with `newPage`, a printed copy
    /// starts a page with it.
    void heading(const QString& text, bool newPage = false, double points = 12);
    enum class Style { Plain, Italic, Bold };
    void paragraph(const QString& text, Style style = Style::Plain);
    /// A line of a list: a bullet and the text, wrapped under the text.
    void bullet(const QString& text);
    /// A few rows (a summary) as a bordered table, its first column shaded as a header.
    void smallTable(const std::vector<std::pair<QString, QString>>& rows);
    /// Rows of any number as columns: a paragraph per row, the cells at tab stops fitted to
    /// the widest cell of each column, under a shaded header; every other row is shaded
    /// lightly so that the eye follows it across.
    void columns(const QStringList& headers, const std::vector<QStringList>& rows);

private:
    void startBlock(const QTextBlockFormat& block, const QTextCharFormat& chars);

    QTextDocument& m_document;
    QTextCursor m_cursor;
    bool m_emptyBlock = true;  ///< the cursor is in an empty block a paragraph can take
};

/// What a printing reports as it goes, and how it is told to stop.
class PrintProgress {
public:
    virtual ~PrintProgress() = default;
    /// Laying out the pages: `done` of `total` parts.
    virtual void preparing(int done, int total) = 0;
    /// Drawing page `page` of `pages`.
    virtual void printing(int page, int pages) = 0;
    /// Whether the person asked to stop.
    virtual bool cancelled() = 0;
};

/// Prints `source` on `device` page by page, with 2 cm margins and, at the foot of every
/// page, `foot` (cut short when the line is too long) and, whole at its right, `printed`
/// and "página N de M". The page layout (lines broken for the paper) is done
/// in parts, so that `progress` hears from it between them and can stop it. Returns false
/// when stopped or when the device cannot be painted on; what was printed up to then is the
/// caller's to discard.
bool printPages(const QTextDocument& source, QPagedPaintDevice& device, const QString& foot,
                PrintProgress* progress = nullptr, const QString& printed = {});

} // namespace report_page
