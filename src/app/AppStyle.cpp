// The application's look: a proxy over the Fusion style that draws the push buttons of
// the dialogs in the house colours and hands every untouched widget to Fusion itself.
#include "app/AppStyle.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <QWindow>

// Q_INIT_RESOURCE cannot be used inside a namespace.
void registerApplicationPictures() {
    // The initialiser of a local static runs once, on the first call, so further calls leave the
    // resources as they are.
    static const bool registered = [] {
        Q_INIT_RESOURCE(app);
        return true;
    }();
    (void)registered;
}

namespace {

// Compared whole and case-sensitively, both with a window's class name and with its object name.
const QString kPreviewName = QStringLiteral("TQRStandardPreview");

// The two-colour constructor derives the remaining roles from the button and window colours. Calls
// to setColor without a group write the active, inactive and disabled groups alike, so the
// disabled text colours must be set last or they would be overwritten.
QPalette skinPalette() {
    const QColor text(0x1b, 0x26, 0x35);
    const QColor window(0xe6, 0xec, 0xf3);
    const QColor button(0xdd, 0xe6, 0xf0);
    QPalette p(button, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xf2, 0xf6, 0xfa));
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x6d, 0xb5));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xe1));  // the classic tooltip yellow
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::Link, QColor(0x1e, 0x5a, 0x9e));
    const QColor disabledText(0x8a, 0x96, 0xa3);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    return p;
}

// Holds no state of its own: the look of a button follows from the style option and from the
// widget's properties, read at each drawing. The proxy base class owns the Fusion style given to
// it.
class SkinStyle : public QProxyStyle {
public:
    SkinStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    QPalette standardPalette() const override { return skinPalette(); }

    // Fusion prepares the widget first; then a window gets the report-preview check, which leaves
    // windows of other names alone. Overriding this overload hides the ones for the palette and
    // the application, hence the using declaration.
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        if (widget && widget->isWindow())
            placeReportPreview(widget);
    }
    using QProxyStyle::polish;

    // Only the panel of a push button is replaced. Without a widget there are no properties to
    // ask, so that case goes to Fusion as well.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_PanelButtonCommand && widget && !isUnskinned(widget)) {
            drawButtonPanel(option, painter);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    /// Push buttons: a soft vertical gradient in a rounded blue-grey frame.
    static void drawButtonPanel(const QStyleOption* option, QPainter* painter) {
        // The cast gives null when the option is not a button's; the flat and default features
        // then count as absent.
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        const bool enabled = option->state & State_Enabled;
        // A checked button that stays on is drawn like one held down.
        const bool down = option->state & (State_Sunken | State_On);
        const bool hover = enabled && (option->state & State_MouseOver);
        const bool flat = button && (button->features & QStyleOptionButton::Flat);
        // A flat button shows a panel only while pressed, checked or under the mouse. At rest it
        // gets neither frame nor focus ring, even with the focus.
        if (flat && !down && !hover)
            return;
        const bool emphasised = enabled && ((option->state & State_HasFocus) ||
                                            (button && (button->features & QStyleOptionButton::DefaultButton)));

        QColor top(0xfb, 0xfd, 0xff), bottom(0xd3, 0xdf, 0xec);
        // The order sets the precedence: disabled beats pressed, and pressed beats hover. A
        // checked button that is disabled is therefore plain grey, with both gradient ends equal.
        if (!enabled) {
            top = bottom = QColor(0xee, 0xf1, 0xf4);
        } else if (down) {
            top = QColor(0xc0, 0xd0, 0xe4);
            bottom = QColor(0xdc, 0xe6, 0xf1);
        } else if (hover) {
            top = Qt::white;
            bottom = QColor(0xdf, 0xeb, 0xf8);
        }
        // Half a pixel inwards puts the one-pixel pen on pixel centres. A 100-pixel-wide button
        // runs from 0.5 to 99.5, so its frame fills the first and last columns sharply instead of
        // being smeared or clipped.
        const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        fill.setColorAt(0, top);
        fill.setColorAt(1, bottom);

        // The painter belongs to the caller and goes on to be used, so the brush, pen and
        // antialiasing set here are undone by restore() at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(fill);
        painter->setPen(enabled ? (emphasised ? QColor(0x3c, 0x7f, 0xc4) : QColor(0x7f, 0x9d, 0xb9))
                                : QColor(0xb5, 0xc0, 0xcb));
        painter->drawRoundedRect(r, 3, 3);
        // The focused button has a ring of its own inside the frame, so that the key that
        // presses it is seen apart from the default button's frame.
        if (enabled && (option->state & State_HasFocus)) {
            // Without clearing the brush the ring would fill its inside with the gradient again.
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(QColor(0x3c, 0x7f, 0xc4), 1, Qt::DotLine));
            painter->drawRoundedRect(r.adjusted(2.5, 2.5, -2.5, -2.5), 2, 2);
        }
        painter->restore();
    }
};

// Needs a living application object, because the font database is asked. The substitutes are
// registered only when Verdana is missing, and are tried in the order listed.
void setUpFonts(QApplication& app) {
    if (!QFontDatabase::hasFamily(QStringLiteral("Verdana")))
        QFont::insertSubstitutions(QStringLiteral("Verdana"),
                                   {QStringLiteral("DejaVu Sans"), QStringLiteral("Bitstream Vera Sans"),
                                    QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans")});
    // The dialogs were designed around 11-pixel Verdana.
    QFont font(QStringLiteral("Verdana"));
    // A size in pixels, unlike one in points, does not grow with the screen's logical resolution.
    font.setPixelSize(11);
    app.setFont(font);
}

// The widget must not be null; both callers see to that.
bool isPreview(const QWidget* w) {
    return w->isWindow() && (QLatin1String(w->metaObject()->className()) == kPreviewName ||
                             w->objectName() == kPreviewName);
}

} // namespace

void applyApplicationStyle(QApplication& app) {
    registerApplicationPictures();
    setUpFonts(app);
    auto* style = new SkinStyle;  // the application takes ownership
    // The pointer stays usable on the next line because the application keeps the style alive.
    QApplication::setStyle(style);
    app.setPalette(style->standardPalette());
}

// Walks from the widget upwards and stops at the first answer. For a button with "Skinned" true
// inside a band tagged 9999, the first step already returns false and the band's tag is not
// reached.
bool isUnskinned(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant skinned = w->property("Skinned");
        if (skinned.isValid())
            return !skinned.toBool();
        bool ok = false;
        // A missing property converts to 0 with ok false. A tag stored as the text "9999" converts
        // too and counts like the number.
        if (w->property("Tag").toInt(&ok) == kUnskinnedTag && ok)
            return true;
        // The window's own properties have been looked at by now. Stopping here keeps a dialog
        // from inheriting the tag of the window that is its parent.
        if (w->isWindow())
            break;
    }
    return false;
}

// The argument only decides whether the rule applies. The window moved is the first match in the
// application's list, which may be another one than the argument.
bool placeReportPreview(QWidget* window) {
    if (!window || !isPreview(window))
        return false;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!isPreview(w))
            continue;
        QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return false;
        // The screen's full size is the window's outer size: its frame, where the
        // platform already knows it, stays inside the screen too.
        const QMargins frame = w->windowHandle() ? w->windowHandle()->frameMargins() : QMargins();
        // setGeometry() takes the area inside the frame. On a 1920 x 1080 screen at 0,0 with a
        // frame of 30 at the top and 1 on the other sides, the window gets 1918 x 1049 at 1,30.
        w->setGeometry(screen->geometry().marginsRemoved(frame));
        return true;
    }
    return false;
}
