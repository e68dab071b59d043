// zkBoton: the styled speed button (see the header for what it is and how its events map).
#include "components/zkBoton.h"

#include <QApplication>
#include <QDynamicPropertyChangeEvent>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

// Bands are numbered 0 to 31, which is why drawGradient divides by this count less one.
constexpr int kGradientBands = 32;
const QColor kDisabledText(0x80, 0x80, 0x80);
const QColor kImageListBackground(255, 0, 255);  // fuchsia, the glyph copied from an action

enum class HAlign { Left, Right, Centre };

// Right is tested before centre, so a value holding both flags counts as right; anything without
// either flag counts as left.
HAlign horizontal(Qt::Alignment a) {
    if (a & Qt::AlignRight)
        return HAlign::Right;
    if (a & Qt::AlignHCenter)
        return HAlign::Centre;
    return HAlign::Left;
}

/// One image of the glyph strip, with the colour of its bottom-left pixel made transparent.
QImage glyphImage(const QPixmap& strip, int sourceLeft, int width, int height) {
    QImage image = strip.toImage().copy(sourceLeft, 0, width, height).convertToFormat(QImage::Format_ARGB32);
    // The mask drops the alpha byte, so pixels are compared by colour alone. The image needs at
    // least one row and one column, which paintEvent checks before calling.
    const QRgb key = image.pixel(0, height - 1) & RGB_MASK;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            if ((line[x] & RGB_MASK) == key)
                line[x] = 0;
    }
    return image;
}

/// Where the caption's and the glyph's top left corners go.
struct ContentPlace {
    int textTop = 0, glyphTop = 0, textLeft = 0, glyphLeft = 0;
};

/// The placement of caption and glyph for a layout and an alignment, on a button of
/// size `button` pressed by `d` pixels, with a text of size `text` and a glyph image of
/// size `glyph`. Integer division truncates toward zero, as the placement rules want.
ContentPlace placeContent(TzkBoton::TzkBotonLayout layout, HAlign align, QSize button, QSize text, QSize glyph,
                          int d) {
    // On a 100 by 23 button, not pressed, with a 40 by 13 text and a 16 by 16 glyph at the left
    // and centred, textTop is 5 and glyphTop is 3. The spare width halves to 22, so the glyph
    // starts at 22 and the text at 38.
    const int w = button.width(), h = button.height();
    const int tw = text.width(), th = text.height();
    const int gw = glyph.width(), gh = glyph.height();
    ContentPlace at;
    switch (layout) {
    case TzkBoton::blGlyphLeft:
    case TzkBoton::blGlyphRight:
        at.textTop = (h - th) / 2 + d;
        at.glyphTop = (h - gh) / 2 + d;
        break;
    case TzkBoton::blGlyphTop: {
        // Here c is the top of text and glyph taken as one block. With a height of 60, a text of
        // 13 and a glyph of 16 it is 15, so the glyph sits at 15 and the text at 31.
        const int c = (h - th - gh) / 2;
        at.textTop = c + gh + d;
        at.glyphTop = c + d;
        break;
    }
    case TzkBoton::blGlyphBottom: {
        const int c = (h - th - gh) / 2;
        at.textTop = c + d;
        at.glyphTop = c + th + d;
        break;
    }
    }
    // The vertical places are settled above; this second switch sets the horizontal ones. The 4
    // used below is the margin to the button's edge, while the gap between text and glyph comes
    // from the blank that captionBesideGlyph adds.
    const int c = (w - tw - gw) / 2;
    switch (layout) {
    case TzkBoton::blGlyphLeft:
        switch (align) {
        case HAlign::Left: at.textLeft = d + gw + 4; at.glyphLeft = d + 4; break;
        case HAlign::Right: at.textLeft = w - 4 - tw + d; at.glyphLeft = w - 4 - tw - gw + d; break;
        case HAlign::Centre: at.textLeft = c + gw + d; at.glyphLeft = c + d; break;
        }
        break;
    case TzkBoton::blGlyphRight:
        switch (align) {
        case HAlign::Left: at.textLeft = d + 4; at.glyphLeft = d + tw + 4; break;
        case HAlign::Right: at.textLeft = w - 4 - tw - gw + d; at.glyphLeft = w - 4 - gw + d; break;
        case HAlign::Centre: at.textLeft = c + d; at.glyphLeft = c + tw + d; break;
        }
        break;
    case TzkBoton::blGlyphTop:
    case TzkBoton::blGlyphBottom:
        switch (align) {
        case HAlign::Left: at.textLeft = d + 4; at.glyphLeft = d + 4; break;
        case HAlign::Right: at.textLeft = w - 4 - tw + d; at.glyphLeft = w - 4 - gw + d; break;
        case HAlign::Centre: at.textLeft = (w - tw) / 2 + d; at.glyphLeft = (w - gw) / 2 + d; break;
        }
        break;
    }
    return at;
}

// Keystroke macros: {NAME} keys with their Qt key and the text they type.
struct NamedKey {
    const char* name;
    Qt::Key key;
    const char* text;
};
// An empty text marks keys that type no character; sendKey still delivers their key code.
constexpr NamedKey kNamedKeys[] = {
    {"TAB", Qt::Key_Tab, "\t"},         {"ENTER", Qt::Key_Return, "\r"},  {"ESC", Qt::Key_Escape, "\x1b"},
    {"BS", Qt::Key_Backspace, "\b"},    {"DEL", Qt::Key_Delete, ""},      {"INS", Qt::Key_Insert, ""},
    {"HOME", Qt::Key_Home, ""},         {"END", Qt::Key_End, ""},         {"LEFT", Qt::Key_Left, ""},
    {"RIGHT", Qt::Key_Right, ""},       {"UP", Qt::Key_Up, ""},           {"DOWN", Qt::Key_Down, ""},
    {"PGUP", Qt::Key_PageUp, ""},       {"PGDN", Qt::Key_PageDown, ""},
};

/// The Qt key of a {NAME} key (0 when unknown) and the text it types.
int namedKey(const QString& name, QString* text) {
    for (const NamedKey& k : kNamedKeys) {
        if (name == QLatin1String(k.name)) {
            *text = QString::fromLatin1(k.text);
            return k.key;
        }
    }
    text->clear();
    bool isNumber = false;
    // Names outside the table can still be function keys: "F12" gives 12 and so Qt::Key_F1 + 11.
    // "F13" is out of range and yields 0, which sendKeys skips.
    const int f = name.mid(1).toInt(&isNumber);
    if (name.startsWith(QLatin1Char('F')) && isNumber && f >= 1 && f <= 12)
        return Qt::Key_F1 + f - 1;
    return 0;
}

/// Presses and releases one key on whatever has the focus in the target's window, as a
/// keyboard would; sendEvent returns only when the key has been handled.
void sendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    // The receiver is looked up anew for the press and for the release, because the press may move
    // the focus, as Tab does. The release then goes to the widget that has the focus by that time.
    const auto receiver = [target]() -> QWidget* {
        QWidget* focus = target->window()->focusWidget();
        return focus ? focus : target;
    };
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(receiver(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(receiver(), &release);
}

} // namespace

// ---------------------------------------------------------------------------------------
// TzkBotonActionLink

TzkBotonActionLink::TzkBotonActionLink(TzkBoton* client, QAction* action)
    : QObject(client), m_client(client), m_action(action), m_checked(action->isChecked()),
      m_groupIndex(groupIndexOf(action)) {
    connect(action, &QAction::changed, this, &TzkBotonActionLink::actionChanged);
    // GroupIndex is a dynamic property of the action. Qt announces a change of it as an event to
    // the object, so the filter is needed beside the changed signal.
    action->installEventFilter(this);
}

int TzkBotonActionLink::groupIndexOf(const QAction* action) {
    // An action without the property gives 0, the value that stands for no group.
    return action ? action->property("GroupIndex").toInt() : 0;
}

// The button follows the action's checked state only while it is in a group that may be all up and
// its own state still equals the last one seen from the action. A button that was pressed apart
// from the action stops following until the two agree again.
bool TzkBotonActionLink::isCheckedLinked() const {
    return m_client->groupIndex() != 0 && m_client->allowAllUp() && m_checked == m_client->isDown();
}

bool TzkBotonActionLink::isGroupIndexLinked() const {
    return m_groupIndex == m_client->groupIndex();
}

void TzkBotonActionLink::setChecked(bool value) {
    // The test compares against the old m_checked, so that field must be updated after it.
    if (isCheckedLinked())
        m_client->setDown(value);
    m_checked = value;
}

void TzkBotonActionLink::setGroupIndex(int value) {
    // With both at 0, a new value of 3 moves the button to group 3. A button that was given group
    // 5 by itself no longer matches and keeps it.
    if (isGroupIndexLinked())
        m_client->setGroupIndex(value);
    m_groupIndex = value;
}

void TzkBotonActionLink::actionChanged() {
    if (!m_action)
        return;
    // The checked state goes through the link because it follows conditions of its own;
    // actionChange copies the remaining properties.
    if (m_action->isChecked() != m_checked)
        setChecked(m_action->isChecked());
    m_client->actionChange(false);
}

bool TzkBotonActionLink::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_action && event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "GroupIndex") {
        const int value = groupIndexOf(m_action);
        if (value != m_groupIndex)
            setGroupIndex(value);
    }
    // Returning false lets the action receive the event as well.
    return false;
}

// ---------------------------------------------------------------------------------------
// TzkBoton

TzkBoton::TzkBoton(QWidget* parent) : QWidget(parent), m_color(QGuiApplication::palette().color(QPalette::Window)) {
    resize(100, 23);
    setMouseTracking(true);  // mouseMove is raised without a button held, too
}

TzkBoton::~TzkBoton() = default;

// An opaque button is painted before the call returns, so a setter's effect shows even if the
// caller then keeps the event loop waiting. A transparent one queues its painting, and Qt merges
// several such requests.
void TzkBoton::redraw() {
    if (m_transparent)
        update();
    else
        repaint();
}

void TzkBoton::setAlignment(Qt::Alignment value) {
    m_alignment = value;
    redraw();
}

void TzkBoton::setAllowAllUp(bool value) {
    m_allowAllUp = value;
    redraw();
}

void TzkBoton::setAutoSize(bool value) {
    m_autoSize = value;
    adjustBounds();
    redraw();
}

void TzkBoton::setCaption(const QString& value) {
    m_caption = value;
    redraw();
}

QColor TzkBoton::color() const {
    return m_parentColor ? palette().color(QPalette::Active, QPalette::Window) : m_color;
}

void TzkBoton::setColor(const QColor& value) {
    m_color = value;
    // An explicit colour ends the tie to the palette; otherwise color() would go on ignoring
    // m_color.
    m_parentColor = false;
    redraw();
}

void TzkBoton::setParentColor(bool value) {
    // color() has to be read while the flag is still set, since it then answers from the palette.
    if (!value && m_parentColor)
        m_color = color();  // keeps the colour it was showing
    m_parentColor = value;
    redraw();
}

void TzkBoton::setColorWhenDown(const QColor& value) {
    m_colorWhenDown = value;
    redraw();
}

// Pressing one button of a group raises the others, the group being direct children of the same
// parent with the same non-zero index. An unchanged value returns early and touches no sibling.
void TzkBoton::setDown(bool value) {
    if (value == m_down)
        return;
    m_down = value;
    if (m_groupIndex != 0 && parentWidget()) {
        // The others are set up directly: through setDown they would release this one.
        const auto siblings = parentWidget()->findChildren<TzkBoton*>(QString(), Qt::FindDirectChildrenOnly);
        for (TzkBoton* other : siblings) {
            if (other != this && other->m_groupIndex == m_groupIndex && other->m_down) {
                other->m_down = false;
                other->redraw();
            }
        }
    }
    redraw();
}

void TzkBoton::setFlat(bool value) {
    m_flat = value;
    redraw();
}

QColor TzkBoton::fontColor() const {
    return palette().color(QPalette::Active, QPalette::WindowText);
}

void TzkBoton::setFontColor(const QColor& value) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, value);
    setPalette(p);
    redraw();
}

void TzkBoton::setGlyph(const QPixmap& value) {
    m_glyph = value;
    // The images are taken to be square, so a 32 by 16 strip counts as 2. This replaces an earlier
    // setNumGlyphs, so a different count has to be set after the glyph. An empty pixmap gives 0,
    // and paintEvent then draws no image.
    m_numGlyphs = value.height() > 0 ? value.width() / value.height() : 0;
    redraw();
}

void TzkBoton::setGroupIndex(int value) {
    m_groupIndex = value;
    redraw();
}

void TzkBoton::setGlyphLayout(TzkBotonLayout value) {
    m_layout = value;
    redraw();
}

void TzkBoton::setLightColor(const QColor& value) {
    m_lightColor = value;
    redraw();
}

void TzkBoton::setNumGlyphs(int value) {
    m_numGlyphs = value;
    redraw();
}

void TzkBoton::setShadowColor(const QColor& value) {
    m_shadowColor = value;
    redraw();
}

void TzkBoton::setButtonStyle(TzkBotonStyle value) {
    // On displays of 256 colours or fewer any requested style becomes bsNormal.
    if (displayDepth() <= 8)
        value = bsNormal;
    m_style = value;
    // The modern style resets the alignment to centre, so a different one must be set after the
    // style.
    if (value == bsModern)
        m_alignment = Qt::AlignHCenter;
    redraw();
}

void TzkBoton::setTransparent(bool value) {
    m_transparent = value;
    redraw();
}

void TzkBoton::setWordWrap(bool value) {
    m_wordWrap = value;
    adjustBounds();
    update();
}

QAction* TzkBoton::action() const {
    return m_actionLink ? m_actionLink->action() : nullptr;
}

void TzkBoton::setAction(QAction* action) {
    // Destroying the old link also ends its signal connection and event filter, so the former
    // action no longer drives the button. A null action leaves the properties as they were last
    // set.
    delete m_actionLink;
    m_actionLink = nullptr;
    if (action) {
        m_actionLink = new TzkBotonActionLink(this, action);
        actionChange(false);
    }
}

// With checkDefaults false the action's values overwrite the button's. With it true the caption
// and tool tip are taken only if still empty, and the enabled and visible states only if the
// button is enabled and not hidden.
void TzkBoton::actionChange(bool checkDefaults) {
    QAction* a = action();
    if (!a)
        return;
    // What every control takes from its action.
    if (!checkDefaults || m_caption.isEmpty())
        setCaption(a->text());
    if (!checkDefaults || isEnabled())
        setEnabled(a->isEnabled());
    if (!checkDefaults || toolTip().isEmpty())
        setToolTip(a->toolTip());
    // Without a parent the button would be a window of its own, and showing it would open that
    // window.
    if (parentWidget() && (!checkDefaults || !isHidden()))
        setVisible(a->isVisible());
    // The speed button's own part.
    if (checkDefaults || m_groupIndex == 0)
        setGroupIndex(TzkBotonActionLink::groupIndexOf(a));
    // The icon is used only while there is no glyph, so a glyph set earlier stays, and so does one
    // copied from a previous icon.
    if (m_glyph.isNull() && !a->icon().isNull()) {
        const QSize size = a->icon().availableSizes().value(0, QSize(16, 16));
        QPixmap image(size);
        // glyphImage removes the colour of the bottom-left pixel. Where the icon is transparent
        // there, that pixel is this fill, so the whole background disappears when painted.
        image.fill(kImageListBackground);
        QPainter p(&image);
        p.drawPixmap(0, 0, a->icon().pixmap(size));
        p.end();
        m_glyph = image;  // NumGlyphs is left as it was
        redraw();
    }
}

int TzkBoton::displayDepth() const {
    const QScreen* s = screen();
    // With no screen to ask, 32 is reported, so setButtonStyle keeps the requested style.
    return s ? s->depth() : 32;
}

QString TzkBoton::textToDraw() const {
    return m_caption;
}

QColor TzkBoton::faceColor() const {
    // An invalid colour means that none was chosen for the pressed state, and the normal one
    // stays.
    return m_down && m_colorWhenDown.isValid() ? m_colorWhenDown : color();
}

// ---------------------------------------------------------------------------------------
// Painting

void TzkBoton::drawGradient(QPainter& painter, int left, int top, int right, int bottom, const QColor& from,
                            const QColor& to) {
    if (right <= left)
        return;
    const int span = bottom - top;
    const auto channel = [](int a, int b, int band) {
        // Going from 100 to 200, band 10 gives 100 + 1000 / 31, cut to 132.
        return static_cast<int>(a + (b - a) * band / double(kGradientBands - 1));  // truncated
    };
    for (int i = 0; i < kGradientBands; ++i) {
        // With top 2 and bottom 95 the bands start at 2, 5, 8 and so on, and are 4 rows high. The
        // next band paints over the extra row, which covers gaps left by the integer division.
        // Band 31 starts at the bottom itself and is skipped.
        const int start = top + span * i / (kGradientBands - 1);
        const int end = std::min(bottom, start + span / (kGradientBands - 1) + 1);
        if (end <= start)
            continue;
        painter.fillRect(QRect(left, start, right - left, end - start),
                         QColor(channel(from.red(), to.red(), i), channel(from.green(), to.green(), i),
                                channel(from.blue(), to.blue(), i)));
    }
}

void TzkBoton::drawCaption(QPainter& painter, const QPoint& pos, const QString& text) {
    painter.setPen(isEnabled() ? fontColor() : kDisabledText);
    // Qt places text by its baseline, so the ascent is added to turn the top of the line into one.
    painter.drawText(pos.x(), pos.y() + painter.fontMetrics().ascent(), text);
}

void TzkBoton::paintBackground(QPainter& p, int pressOffset, const QColor& face) {
    // Nothing is filled, so what lies behind the button stays visible.
    if (m_transparent)
        return;
    const int w = width();
    const int h = height();
    if (m_style == bsModern) {
        // The colour runs from light to face over the first quarter and back to light over the
        // rest. At a height of 23 the two parts meet at row 5, or at row 6 while pressed.
        drawGradient(p, 2, 2, w - 2, h / 4 + pressOffset, m_lightColor, face);
        drawGradient(p, 2, h / 4 + pressOffset, w - 2, h - 1, face, m_lightColor);
    } else {
        p.fillRect(rect(), face);
    }
}

void TzkBoton::paintBorder(QPainter& p, const QColor& face) {
    const int w = width();
    const int h = height();
    if (m_style == bsModern) {
        p.setBrush(Qt::NoBrush);
        // While the button is up the inner frame has the face colour; pressing turns it to the
        // shadow colour.
        p.setPen(m_down ? m_shadowColor : face);
        p.drawRect(1, 1, w - 3, h - 3);
        p.setPen(m_shadowColor);
        p.drawRoundedRect(QRectF(0, 0, w - 1, h - 1), 3, 3);
    } else if (isEnabled() && (!m_flat || m_mouseOver || m_down)) {
        // Swapping light and shadow makes the pressed button look sunken. A flat button gets this
        // frame just while it is down or under the mouse, and a disabled one not at all.
        const QColor& topLeft = m_down ? m_shadowColor : m_lightColor;
        const QColor& bottomRight = m_down ? m_lightColor : m_shadowColor;
        // Each strip leaves out one corner, so no pixel is painted twice: the top-left belongs to
        // the top edge, the top-right to the right, the bottom-right to the bottom and the
        // bottom-left to the left.
        p.fillRect(0, 1, 1, h - 1, topLeft);      // left edge, bottom to top
        p.fillRect(0, 0, w - 1, 1, topLeft);      // top edge, left to right
        p.fillRect(w - 1, 0, 1, h - 1, bottomRight);  // right edge, top to bottom
        p.fillRect(1, h - 1, w - 1, 1, bottomRight);  // bottom edge, right to left
    }
}

// The added blank is the gap between caption and glyph, and it counts in the measured width. An
// empty caption would leave that blank alone, so it is cleared and the glyph is centred by its own
// width.
QString TzkBoton::captionBesideGlyph() const {
    QString text = textToDraw();
    if (!m_glyph.isNull())
        text = m_layout == blGlyphLeft ? QLatin1Char(' ') + text : text + QLatin1Char(' ');
    if (text == QLatin1String(" "))
        text.clear();
    return text;
}

void TzkBoton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A pressed button shifts its content by one pixel, except in the bsEncarta style, which shows
    // the press with bold text instead.
    const int d = m_down && m_style != bsEncarta ? 1 : 0;
    const QColor face = faceColor();
    paintBackground(p, d, face);
    paintBorder(p, face);

    QFont f = font();
    if (m_down && m_style == bsEncarta)
        f.setBold(true);
    // The font must be set before the metrics are read below, or bold text would be placed by the
    // widths of the normal font.
    p.setFont(f);

    const QString text = captionBesideGlyph();
    const QFontMetrics fm = p.fontMetrics();
    const QSize textSize(fm.horizontalAdvance(text), fm.height());
    const int gh = m_glyph.height();
    // A count of 0 gives a width of 0, which avoids the division and makes the test below skip the
    // glyph.
    const int gw = m_numGlyphs > 0 ? m_glyph.width() / m_numGlyphs : 0;
    // The second image of the strip is the disabled one. In a 32 by 16 strip of 2 it starts at 16
    // and fits; with a single 16 by 16 image, 16 + 16 exceeds the width and a disabled button
    // shows no glyph.
    const int source = isEnabled() ? 0 : gw;
    const ContentPlace at = placeContent(m_layout, horizontal(m_alignment), size(), textSize, QSize(gw, gh), d);

    p.save();
    // A long caption is cut one pixel inside the edge, so it does not run over the outer frame.
    // The clip is lifted again before the glyph is drawn.
    p.setClipRect(QRect(QPoint(1, 1), QPoint(width() - 2, height() - 2)));
    drawCaption(p, QPoint(at.textLeft, at.textTop), text);
    p.restore();

    if (gw > 0 && gh > 0 && source + gw <= m_glyph.width())
        p.drawImage(at.glyphLeft, at.glyphTop, glyphImage(m_glyph, source, gw, gh));
}

void TzkBoton::adjustBounds() {
    if (!m_autoSize)
        return;
    QString text = textToDraw();
    // An empty caption, or a lone "&", is measured with a blank added, so the button does not
    // shrink to nothing.
    if (text.isEmpty() || text == QLatin1String("&"))
        text += QLatin1Char(' ');
    int flags = Qt::TextExpandTabs | Qt::TextIncludeTrailingSpaces;
    if (m_wordWrap)
        flags |= Qt::TextWordWrap;
    // Fractional extents rounded as the integer metrics that painting uses round them.
    const QRectF extent = QFontMetricsF(font()).boundingRect(QRectF(rect()), flags, text);
    const QSize measured(qRound(extent.width()), qRound(extent.height()));

    HAlign align = horizontal(m_alignment);
    // In a right-to-left layout left and right trade places, as the alignment is meant relative to
    // the reading direction.
    if (layoutDirection() == Qt::RightToLeft && align != HAlign::Centre)
        align = align == HAlign::Left ? HAlign::Right : HAlign::Left;
    int left = x();
    if (align == HAlign::Right)
        left += width() - measured.width();
    setGeometry(left, y(), measured.width(), measured.height());
}

// ---------------------------------------------------------------------------------------
// Mouse, click and keys

void TzkBoton::pressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos) {
    // The signal goes out before the state changes, so a handler still sees the button as it was.
    emit mouseDown(button, modifiers, pos);
    // An ungrouped button goes down on any press. In a group, pressing the one that is down raises
    // it only with AllowAllUp; otherwise it stays down.
    if (m_groupIndex == 0 || !m_down)
        setDown(true);
    else if (m_allowAllUp)
        setDown(false);
}

void TzkBoton::mousePressEvent(QMouseEvent* event) {
    // Remembered for the release, which counts as a click only if the left press began on this
    // button.
    if (event->button() == Qt::LeftButton)
        m_clicking = true;
    pressed(event->button(), event->modifiers(), event->position().toPoint());
}

void TzkBoton::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click raises doubleClicked, not a second click.
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    // m_clicking stays false here, so the release that follows a double click does not call
    // click().
    pressed(event->button(), event->modifiers(), event->position().toPoint());
}

void TzkBoton::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && m_clicking) {
        m_clicking = false;
        // Letting go outside the button abandons the click, but the release is still reported
        // below.
        if (rect().contains(pos)) {
            // A handler run by the click may delete this button. The guarded pointer then turns
            // null, and no member may be touched any more.
            const QPointer<TzkBoton> self(this);
            click();  // still drawn pressed while the click runs
            if (!self)
                return;
        }
    }
    emit mouseUp(event->button(), event->modifiers(), pos);
    // An ungrouped button comes up again; a grouped one keeps the state that the press gave it.
    if (m_groupIndex == 0)
        setDown(false);
}

void TzkBoton::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMove(event->modifiers(), event->position().toPoint());
}

void TzkBoton::enterEvent(QEnterEvent*) {
    m_mouseOver = true;
    redraw();
    emit mouseEnter();
}

void TzkBoton::leaveEvent(QEvent*) {
    m_mouseOver = false;
    redraw();
    emit mouseExit();
}

// The order is fixed: the keys are sent and handled first, then clicked is raised, then the action
// is triggered. Each stage may delete the button, so the guard is tested before the next one.
void TzkBoton::click() {
    const QPointer<TzkBoton> self(this);
    if (!KeysToSend.isEmpty() && KeysTarget) {
        // sendKey delivers to the focus widget of the target's window, so the target has to be
        // given the focus first.
        KeysTarget->setFocus();
        sendKeys(KeysTarget, KeysToSend);
    }
    if (!self)
        return;
    emit clicked();
    if (self && action())
        action()->trigger();
}

// Reads a macro from left to right: "+", "^" and "%" add Shift, Ctrl and Alt to the next key, and
// braces hold a named key or a literal character. "^{HOME}a" sends Ctrl+Home and then a plain "a".
void TzkBoton::sendKeys(QWidget* target, const QString& keys) {
    if (!target)
        return;
    Qt::KeyboardModifiers modifiers;
    for (int i = 0; i < keys.size(); ++i) {
        const QChar c = keys.at(i);
        if (c == QLatin1Char('+')) {
            modifiers |= Qt::ShiftModifier;
            continue;
        }
        if (c == QLatin1Char('^')) {
            modifiers |= Qt::ControlModifier;
            continue;
        }
        if (c == QLatin1Char('%')) {
            modifiers |= Qt::AltModifier;
            continue;
        }
        QString raw;  // what stands between braces
        if (c == QLatin1Char('{')) {
            // Searching from i + 2 makes "{}}" yield "}". When no closing brace is found, the rest
            // of the macro is dropped.
            const int close = keys.indexOf(QLatin1Char('}'), i + 2);  // "{}}" is a literal brace
            if (close < 0)
                break;
            raw = keys.mid(i + 1, close - i - 1);
            i = close;
        }
        int key = 0;
        QString text;
        // Longer contents are a key name. A single character in braces is sent as itself, so "{+}"
        // types a plus sign instead of adding Shift.
        if (raw.size() > 1) {
            key = namedKey(raw.toUpper(), &text);
            // Qt reports Shift+Tab as a key of its own, and widgets that move the focus backwards
            // look for that one.
            if (key == Qt::Key_Tab && (modifiers & Qt::ShiftModifier))
                key = Qt::Key_Backtab;
        } else {
            const QChar ch = raw.isEmpty() ? c : raw.at(0);
            // Qt's codes for letters and digits equal their upper case character codes, so "a"
            // becomes Qt::Key_A while the text stays "a" unless Shift is held.
            key = ch.toUpper().unicode();
            text = (modifiers & Qt::ShiftModifier) ? ch.toUpper() : ch;
        }
        if (key != 0) {
            // With Ctrl or Alt the key is a command, so it carries no text that an editor could
            // insert.
            if (modifiers & (Qt::ControlModifier | Qt::AltModifier))
                text.clear();
            sendKey(target, key, modifiers, text);
        }
        // Modifiers hold for one key; they are cleared even when the name was unknown and nothing
        // was sent.
        modifiers = {};
    }
}

void TzkBoton::doEnter() {
    emit entered();
}

void TzkBoton::doExit() {
    emit exited();
}

// The key is passed by reference, and a handler consumes it by setting it to 0.
void TzkBoton::doKeyDown(int& key, Qt::KeyboardModifiers modifiers) {
    emit keyDown(key, modifiers);
}

void TzkBoton::doKeyUp(int& key, Qt::KeyboardModifiers modifiers) {
    emit keyUp(key, modifiers);
}

// As with the key, a handler consumes the character by setting it to null.
void TzkBoton::doKeyPress(QChar& ch) {
    emit keyPress(ch);
}

void TzkBoton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    doEnter();
}

void TzkBoton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    doExit();
}

void TzkBoton::keyPressEvent(QKeyEvent* event) {
    // A key event here is the key-down and the character in one: each is raised, and
    // the event goes on to the parent unless a handler consumed one of them.
    int key = event->key();
    doKeyDown(key, event->modifiers());
    // keyPress is raised for a key with text even if keyDown has already consumed it; either of
    // the two is enough to stop the event.
    bool consumed = key == 0;
    if (!event->text().isEmpty()) {
        QChar ch = event->text().at(0);
        doKeyPress(ch);
        consumed = consumed || ch.isNull();
    }
    // An event that is not accepted is passed on by Qt to the parent widget.
    event->setAccepted(consumed);
}

void TzkBoton::keyReleaseEvent(QKeyEvent* event) {
    int key = event->key();
    doKeyUp(key, event->modifiers());
    // The release follows the same rule: it goes on to the parent unless a handler set the key to
    // 0.
    event->setAccepted(key == 0);
}
