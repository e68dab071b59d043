// The styled speed button, drawn into images: bevels, the modern style's gradient bands,
// glyph strips and layouts, groups, clicks and keys, AutoSize and the action link.
#include "components/zkBoton.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Draws TzkBoton widgets into images and compares pixels, colour boxes and pixel counts with
// values worked out by hand, and sends synthetic mouse, key and focus events to check state and
// signals. shot() renders a widget; px(), boxOf() and count() read the result, looking for colours
// such as these, which differ so that a hit tells what was drawn. The Boton fixture supplies a
// coloured parent with a font that is not antialiased, since the counts need exact colours.
// RecordingBoton overrides two virtual methods to capture the caption's place and to pretend a
// colour depth.
const QColor kPanel(90, 120, 150);
const QColor kFace(200, 200, 200);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kFuchsia(255, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kGrey(0x80, 0x80, 0x80);

std::string hex(const QColor& c) {
    return c.name().toStdString();
}

std::string px(const QImage& image, int x, int y) {
    return hex(QColor(image.pixel(x, y)));
}

// Pixel (x, y) of the image is point (x, y) of the widget as long as the device pixel ratio is 1.
// RGB32 gives all shots one format without alpha.
QImage shot(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

/// Bounding box of the pixels of one colour; empty when there are none.
QRect boxOf(const QImage& image, const QColor& c) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)) == c)
                box |= QRect(x, y, 1, 1);
    return box;
}

int count(const QImage& image, const QColor& c) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += QColor(image.pixel(x, y)) == c;
    return n;
}

/// A glyph strip of images w × h: fuchsia ground (the bottom-left pixel, so transparent)
/// and a block of one colour from (1, 1) to (w - 2, h - 2) in each image.
QPixmap strip(int w, int h, const std::vector<QColor>& marks) {
    // With w = 10, h = 12 and two marks the pixmap is 20 × 12, with blocks at x 1 to 8 and 11 to
    // 18, y 1 to 10. marks must not be empty, and w and h must exceed 2 for a block to appear.
    QPixmap pm(w * int(marks.size()), h);
    pm.fill(kFuchsia);
    QPainter p(&pm);
    for (size_t i = 0; i < marks.size(); ++i)
        p.fillRect(int(i) * w + 1, 1, w - 2, h - 2, marks[i]);
    return pm;
}

/// Records what the button asks to draw as caption, and can pretend a low-colour display.
class RecordingBoton : public TzkBoton {
public:
    using TzkBoton::TzkBoton;
    // These hold the arguments of the latest caption drawing, so a test has to call shot() before
    // it reads them. If no caption is drawn, text stays empty.
    QPoint textPos;
    QString text;
    bool bold = false;
    int depth = 32;

protected:
    // The base method still runs, so the caption also appears in the image. Bold is taken from the
    // painter, whose font is the one in force for this very drawing.
    void drawCaption(QPainter& p, const QPoint& pos, const QString& t) override {
        textPos = pos;
        text = t;
        bold = p.font().bold();
        TzkBoton::drawCaption(p, pos, t);
    }
    int displayDepth() const override { return depth; }
};

// A release reports the buttons still held, so the released one is left out, while a press
// includes its own. sendEvent delivers at once, so the event may live on the stack and its effects
// are there on return.
void mouse(QWidget& w, QEvent::Type type, Qt::MouseButton button, QPoint pos = {5, 5}) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, pos, w.mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

void press(QWidget& w, Qt::MouseButton button = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonPress, button);
}

void release(QWidget& w, Qt::MouseButton button = Qt::LeftButton, QPoint pos = {5, 5}) {
    mouse(w, QEvent::MouseButtonRelease, button, pos);
}

void clickOn(QWidget& w) {
    press(w);
    release(w);
}

void mouseOver(QWidget& w, bool over) {
    if (over) {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w.mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(&w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(&w, &e);
    }
}

class Boton : public ::testing::Test {
protected:
    // The palette and auto fill give the panel a known colour, which shows through wherever a
    // button leaves its face out. The font has a fixed pixel size, so text does not grow with the
    // screen's resolution. Showing the panel matters for the keystroke test: a child is visible
    // only while its parent is.
    void SetUp() override {
        panel.resize(400, 300);
        QPalette p = panel.palette();
        p.setColor(QPalette::Window, kPanel);
        panel.setPalette(p);
        panel.setAutoFillBackground(true);
        QFont f(QStringLiteral("Verdana"));
        f.setStyleHint(QFont::SansSerif);
        f.setPixelSize(11);
        f.setStyleStrategy(QFont::NoAntialias);  // caption pixels are exactly the pen colour
        panel.setFont(f);
        panel.show();
    }
    QWidget panel;
};

TEST_F(Boton, NewButtonDefaults) {
    TzkBoton b(&panel);
    EXPECT_EQ(b.size(), QSize(100, 23));
    EXPECT_EQ(b.alignment(), Qt::AlignLeft);
    EXPECT_FALSE(b.allowAllUp());
    EXPECT_FALSE(b.autoSize());
    EXPECT_TRUE(b.caption().isEmpty());
    EXPECT_TRUE(b.parentColor());
    EXPECT_EQ(hex(b.color()), hex(kPanel));
    EXPECT_FALSE(b.colorWhenDown().isValid());
    EXPECT_FALSE(b.isDown());
    EXPECT_FALSE(b.isFlat());
    EXPECT_TRUE(b.glyph().isNull());
    EXPECT_EQ(b.groupIndex(), 0);
    EXPECT_EQ(b.glyphLayout(), TzkBoton::blGlyphLeft);
    EXPECT_EQ(hex(b.lightColor()), hex(kWhite));
    EXPECT_EQ(b.numGlyphs(), 0);
    EXPECT_EQ(hex(b.shadowColor()), hex(kBlack));
    EXPECT_EQ(b.buttonStyle(), TzkBoton::bsNormal);
    EXPECT_FALSE(b.isTransparent());
    EXPECT_FALSE(b.wordWrap());
    EXPECT_FALSE(b.isMouseOver());
    // This attribute would promise Qt that the button paints all its pixels; rounded corners and
    // transparent buttons rely on the parent being painted beneath.
    EXPECT_FALSE(b.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_TRUE(b.KeysToSend.isEmpty());
    EXPECT_TRUE(b.KeysTarget.isNull());
    EXPECT_EQ(b.action(), nullptr);
}

TEST_F(Boton, PropertiesGoByTheComponentNames) {
    struct Case {
        const char* name;
        QVariant value;
    };
    const std::vector<Case> cases = {
        {"Alignment", QVariant::fromValue(Qt::Alignment(Qt::AlignRight))},
        {"AllowAllUp", true},
        {"AutoSize", true},
        {"Caption", QStringLiteral("CREAR")},
        {"Color", kRed},
        {"ColorWhenDown", kGreen},
        {"Down", true},
        {"Flat", true},
        {"FontColor", kBlue},
        {"GroupIndex", 3},
        {"Layout", QVariant::fromValue(TzkBoton::blGlyphBottom)},
        {"LightColor", QColor(1, 2, 3)},
        {"NumGlyphs", 2},
        {"ShadowColor", QColor(4, 5, 6)},
        {"Style", QVariant::fromValue(TzkBoton::bsEncarta)},
        {"Transparent", true},
        {"WordWrap", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TzkBoton b(&panel);
        // setProperty returns false for a name that is not a declared property, when it would
        // merely add a dynamic one, so this proves that the property exists.
        ASSERT_TRUE(b.setProperty(c.name, c.value));
        EXPECT_EQ(b.property(c.name), c.value);
    }
    TzkBoton b(&panel);
    b.setProperty("Style", QStringLiteral("bsModern"));  // as a designed layout writes it
    EXPECT_EQ(b.buttonStyle(), TzkBoton::bsModern);
}

TEST_F(Boton, BevelOfTheNormalAndEncartaStyles) {
    enum Bevel { None, Raised, Sunk };
    struct Case {
        const char* name;
        TzkBotonStyle style;
        bool flat, over, down, enabled;
        Bevel bevel;
    };
    // The four flags are flat, over, down and enabled. Down wins over flat, so a flat button shows
    // its sunk bevel even with the mouse away, while a disabled button has no bevel, pressed or
    // not.
    const std::vector<Case> cases = {
        {"normal, up", TzkBoton::bsNormal, false, false, false, true, Raised},
        {"normal, pressed", TzkBoton::bsNormal, false, false, true, true, Sunk},
        {"flat, mouse away", TzkBoton::bsNormal, true, false, false, true, None},
        {"flat, mouse over", TzkBoton::bsNormal, true, true, false, true, Raised},
        {"flat, pressed", TzkBoton::bsNormal, true, false, true, true, Sunk},
        {"disabled", TzkBoton::bsNormal, false, false, false, false, None},
        {"disabled, pressed", TzkBoton::bsNormal, false, false, true, false, None},
        {"encarta, up", TzkBoton::bsEncarta, false, false, false, true, Raised},
        {"encarta, pressed", TzkBoton::bsEncarta, false, false, true, true, Sunk},
        {"encarta flat, mouse away", TzkBoton::bsEncarta, true, false, false, true, None},
    };
    const QColor light(250, 240, 230), shadow(10, 20, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TzkBoton b(&panel);
        b.setGeometry(10, 10, 60, 20);
        b.setColor(kFace);
        b.setLightColor(light);
        b.setShadowColor(shadow);
        b.setButtonStyle(c.style);
        b.setFlat(c.flat);
        b.setDown(c.down);
        b.setEnabled(c.enabled);
        if (c.over)
            mouseOver(b, true);
        const QImage img = shot(b);
        // Top and left share one colour, bottom and right the other, and pressing swaps them:
        // raised is light at the top left, sunk is light at the bottom right.
        const QColor tl = c.bevel == None ? kFace : c.bevel == Raised ? light : shadow;
        const QColor br = c.bevel == None ? kFace : c.bevel == Raised ? shadow : light;
        EXPECT_EQ(px(img, 0, 10), hex(tl));
        EXPECT_EQ(px(img, 30, 0), hex(tl));
        // The left side takes the corner below it and the right side the one above it, so (0, 19)
        // has the first colour and (59, 0) the second.
        EXPECT_EQ(px(img, 0, 0), hex(tl));
        EXPECT_EQ(px(img, 0, 19), hex(tl));
        EXPECT_EQ(px(img, 59, 10), hex(br));
        EXPECT_EQ(px(img, 30, 19), hex(br));
        EXPECT_EQ(px(img, 59, 0), hex(br));
        EXPECT_EQ(px(img, 59, 19), hex(br));
        // One pixel in from the corner is face again: the bevel is one pixel thick.
        EXPECT_EQ(px(img, 1, 1), hex(kFace));
        EXPECT_EQ(px(img, 58, 18), hex(kFace));
    }
}

// No press is involved: enter and leave events alone bring the bevel and take it away, each with
// its own signal. Column 99 is the last of the default width of 100, where the shadow colour
// shows.
TEST_F(Boton, FlatButtonShowsItsBevelOnlyWhileTheMouseIsOver) {
    TzkBoton b(&panel);
    b.setColor(kFace);
    b.setFlat(true);
    QSignalSpy entered(&b, &TzkBoton::mouseEnter);
    QSignalSpy exited(&b, &TzkBoton::mouseExit);

    EXPECT_EQ(px(shot(b), 0, 10), hex(kFace));
    mouseOver(b, true);
    EXPECT_TRUE(b.isMouseOver());
    EXPECT_EQ(entered.count(), 1);
    EXPECT_EQ(px(shot(b), 0, 10), hex(kWhite));
    EXPECT_EQ(px(shot(b), 99, 10), hex(kBlack));
    mouseOver(b, false);
    EXPECT_FALSE(b.isMouseOver());
    EXPECT_EQ(exited.count(), 1);
    EXPECT_EQ(px(shot(b), 0, 10), hex(kFace));
    EXPECT_EQ(px(shot(b), 99, 10), hex(kFace));
}

TEST_F(Boton, FaceColourWhenDown) {
    struct Case {
        const char* name;
        QColor whenDown;
        bool down;
        QColor face;
    };
    const std::vector<Case> cases = {
        {"none, pressed", QColor(), true, kFace},
        {"set, pressed", kGreen, true, kGreen},
        {"set, up", kGreen, false, kFace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TzkBoton b(&panel);
        b.setColor(kFace);
        b.setColorWhenDown(c.whenDown);
        b.setDown(c.down);
        EXPECT_EQ(px(shot(b), 50, 11), hex(c.face));
    }
}

// Modern style, 40 × 84, face (131, 193, 224) and light white: the upper gradient runs
// from row 2 to row 21 (84 div 4) in single-row bands, the lower one from row 21 to row 83
// in bands two rows apart, so band i of it covers rows 21 + 2i and 22 + 2i; band colours
// step by (4, 2, 1) per band.
TEST_F(Boton, ModernStyleGradientBands) {
    // Chosen so that the distance to white is 124, 62 and 31, which are 31 steps of exactly 4, 2
    // and 1; no band colour needs rounding.
    const QColor face(131, 193, 224);
    TzkBoton b(&panel);
    b.setGeometry(0, 0, 40, 84);
    b.setColor(face);
    b.setButtonStyle(TzkBoton::bsModern);
    const QImage img = shot(b);

    struct Row {
        int y;
        QColor colour;
    };
    // The upper gradient squeezes its bands into 19 rows, so neighbours share a row and the later
    // one stays. Row 11 is thus 16 steps below white, 255 - 16 × 4 = 191, while row 52 is 15 steps
    // above the face, 131 + 15 × 4 = 191.
    const std::vector<Row> rows = {
        {2, QColor(251, 253, 254)},   // upper band 1 (band 0 shares its row)
        {3, QColor(243, 249, 252)},   // upper band 3
        {11, QColor(191, 223, 239)},  // upper band 15
        {20, QColor(135, 195, 225)},  // upper band 30, one 31st short of the face
        {21, face},                   // lower band 0
        {22, face},
        {23, QColor(135, 195, 225)},  // lower band 1
        {52, QColor(191, 223, 239)},  // lower band 15
        {81, QColor(251, 253, 254)},  // lower band 30, one 31st short of the light colour
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.y);
        EXPECT_EQ(px(img, 2, r.y), hex(r.colour));
        EXPECT_EQ(px(img, 20, r.y), hex(r.colour));
        EXPECT_EQ(px(img, 37, r.y), hex(r.colour));
    }
    // Inner frame in the face colour, outer rounded frame in the shadow colour.
    EXPECT_EQ(px(img, 20, 1), hex(face));
    EXPECT_EQ(px(img, 1, 40), hex(face));
    EXPECT_EQ(px(img, 38, 40), hex(face));
    EXPECT_EQ(px(img, 20, 82), hex(face));
    EXPECT_EQ(px(img, 20, 0), hex(kBlack));
    EXPECT_EQ(px(img, 20, 83), hex(kBlack));
    EXPECT_EQ(px(img, 0, 40), hex(kBlack));
    EXPECT_EQ(px(img, 39, 40), hex(kBlack));
    // Rounded corners: the very corner pixel is left to the parent.
    EXPECT_NE(px(img, 0, 0), hex(kBlack));
}

// Pressing changes two things: the inner frame turns from the face colour to the shadow colour,
// and the row where the lower gradient starts moves from 21 to 22. Row 22 is face in both states,
// so it is the check on row 21 that tells them apart.
TEST_F(Boton, ModernStylePressed) {
    const QColor face(131, 193, 224);
    TzkBoton b(&panel);
    b.setGeometry(0, 0, 40, 84);
    b.setColor(face);
    b.setShadowColor(QColor(10, 20, 30));
    b.setButtonStyle(TzkBoton::bsModern);
    b.setDown(true);
    const QImage img = shot(b);
    EXPECT_EQ(px(img, 20, 1), hex(QColor(10, 20, 30)));  // inner frame in the shadow colour
    EXPECT_EQ(px(img, 1, 40), hex(QColor(10, 20, 30)));
    EXPECT_EQ(px(img, 20, 22), hex(face));  // the gradients meet one row lower
    EXPECT_NE(px(img, 20, 21), hex(face));
}

// The finished colour is truncated, not the step. Rising to 100, band 1 is 100 / 31 = 3.2, so 3.
// Falling from 255, band 1 is 255 - 8.23 = 246.77, so 246; cutting the step to 8 first would give
// 247.
TEST(BotonGradient, BandsAndTruncation) {
    struct Case {
        const char* name;
        QColor from, to;
        int band;
        QColor colour;
    };
    const std::vector<Case> cases = {
        {"rising, band 0", QColor(0, 0, 0), QColor(100, 255, 31), 0, QColor(0, 0, 0)},
        {"rising, band 1", QColor(0, 0, 0), QColor(100, 255, 31), 1, QColor(3, 8, 1)},
        {"rising, band 30", QColor(0, 0, 0), QColor(100, 255, 31), 30, QColor(96, 246, 30)},
        {"falling, band 1", QColor(255, 255, 255), QColor(0, 0, 0), 1, QColor(246, 246, 246)},
        {"falling, band 30", QColor(255, 255, 255), QColor(0, 0, 0), 30, QColor(8, 8, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 62 rows: band i covers rows 2i and 2i + 1; columns 1 to 4 only.
        QImage img(6, 62, QImage::Format_RGB32);
        img.fill(kFuchsia);
        QPainter p(&img);
        TzkBoton::drawGradient(p, 1, 0, 5, 62, c.from, c.to);
        p.end();
        EXPECT_EQ(px(img, 1, 2 * c.band), hex(c.colour));
        EXPECT_EQ(px(img, 4, 2 * c.band + 1), hex(c.colour));
        EXPECT_EQ(px(img, 0, 2 * c.band), hex(kFuchsia));
        EXPECT_EQ(px(img, 5, 2 * c.band), hex(kFuchsia));
    }
}

// The arguments are left, top, right and bottom, with right and bottom not painted, so 3 to 5
// means rows 3 and 4. Two rows can't hold 31 separate bands, so bands must share them without
// spilling into row 2 or 5.
TEST(BotonGradient, ShortRectanglesLeaveNothingOutside) {
    QImage img(4, 10, QImage::Format_RGB32);
    img.fill(kFuchsia);
    QPainter p(&img);
    TzkBoton::drawGradient(p, 0, 3, 4, 5, kBlack, kWhite);  // two rows
    TzkBoton::drawGradient(p, 0, 8, 4, 7, kBlack, kWhite);  // upside down: nothing
    p.end();
    EXPECT_EQ(px(img, 0, 2), hex(kFuchsia));
    EXPECT_NE(px(img, 0, 3), hex(kFuchsia));
    EXPECT_NE(px(img, 0, 4), hex(kFuchsia));
    EXPECT_EQ(px(img, 0, 5), hex(kFuchsia));
    EXPECT_EQ(px(img, 0, 7), hex(kFuchsia));
    EXPECT_EQ(px(img, 0, 8), hex(kFuchsia));
}

// Where caption and glyph go: W = 120, H = 40, two glyph images of 10 × 12, caption "Ok"
// (drawn as " Ok" beside a left glyph, "Ok " otherwise); d is the press offset.
TEST_F(Boton, GlyphAndCaptionPlacement) {
    using Pos = std::function<int(int W, int H, int tw, int th, int gw, int gh, int d)>;
    // Each function turns the widget size, text size, image size and press offset into one
    // coordinate, so the expected places follow the font really in use.
    struct Case {
        TzkBotonLayout layout;
        Qt::Alignment align;
        Pos textLeft, glyphLeft, textTop, glyphTop;
    };
    const Pos middleText = [](int, int H, int, int th, int, int, int d) { return (H - th) / 2 + d; };
    const Pos middleGlyph = [](int, int H, int, int, int, int gh, int d) { return (H - gh) / 2 + d; };
    // With the glyph above or below, the two are stacked and the stack is centred. For a text
    // height of 14, (40 - 14 - 12) / 2 = 7: a glyph on top starts at 7 and its text at 19; with
    // the glyph underneath, the text starts at 7 and the glyph at 21.
    const Pos aboveText = [](int, int H, int, int th, int, int gh, int d) { return (H - th - gh) / 2 + gh + d; };
    const Pos aboveGlyph = [](int, int H, int, int th, int, int gh, int d) { return (H - th - gh) / 2 + d; };
    const Pos belowText = [](int, int H, int, int th, int, int gh, int d) { return (H - th - gh) / 2 + d; };
    const Pos belowGlyph = [](int, int H, int, int th, int, int gh, int d) { return (H - th - gh) / 2 + th + d; };
    // The distance from the left edge: a fixed margin of 4, plus 1 while pressed.
    const Pos four = [](int, int, int, int, int, int, int d) { return d + 4; };
    // Side by side, text and glyph are placed as one run: right aligned, the run ends 4 pixels
    // before the edge, at 116; centred, its total width counts. One above the other, each is
    // aligned by its own width.
    const std::vector<Case> cases = {
        {TzkBoton::blGlyphLeft, Qt::AlignLeft,
         [](int, int, int, int, int gw, int, int d) { return d + gw + 4; }, four, middleText, middleGlyph},
        {TzkBoton::blGlyphLeft, Qt::AlignRight,
         [](int W, int, int tw, int, int, int, int d) { return W - 4 - tw + d; },
         [](int W, int, int tw, int, int gw, int, int d) { return W - 4 - tw - gw + d; }, middleText, middleGlyph},
        {TzkBoton::blGlyphLeft, Qt::AlignHCenter,
         [](int W, int, int tw, int, int gw, int, int d) { return (W - tw - gw) / 2 + gw + d; },
         [](int W, int, int tw, int, int gw, int, int d) { return (W - tw - gw) / 2 + d; }, middleText, middleGlyph},
        {TzkBoton::blGlyphRight, Qt::AlignLeft, four,
         [](int, int, int tw, int, int, int, int d) { return d + tw + 4; }, middleText, middleGlyph},
        {TzkBoton::blGlyphRight, Qt::AlignRight,
         [](int W, int, int tw, int, int gw, int, int d) { return W - 4 - tw - gw + d; },
         [](int W, int, int, int, int gw, int, int d) { return W - 4 - gw + d; }, middleText, middleGlyph},
        {TzkBoton::blGlyphRight, Qt::AlignHCenter,
         [](int W, int, int tw, int, int gw, int, int d) { return (W - tw - gw) / 2 + d; },
         [](int W, int, int tw, int, int gw, int, int d) { return (W - tw - gw) / 2 + tw + d; }, middleText,
         middleGlyph},
        {TzkBoton::blGlyphTop, Qt::AlignLeft, four, four, aboveText, aboveGlyph},
        {TzkBoton::blGlyphTop, Qt::AlignRight,
         [](int W, int, int tw, int, int, int, int d) { return W - 4 - tw + d; },
         [](int W, int, int, int, int gw, int, int d) { return W - 4 - gw + d; }, aboveText, aboveGlyph},
        {TzkBoton::blGlyphTop, Qt::AlignHCenter,
         [](int W, int, int tw, int, int, int, int d) { return (W - tw) / 2 + d; },
         [](int W, int, int, int, int gw, int, int d) { return (W - gw) / 2 + d; }, aboveText, aboveGlyph},
        {TzkBoton::blGlyphBottom, Qt::AlignLeft, four, four, belowText, belowGlyph},
        {TzkBoton::blGlyphBottom, Qt::AlignRight,
         [](int W, int, int tw, int, int, int, int d) { return W - 4 - tw + d; },
         [](int W, int, int, int, int gw, int, int d) { return W - 4 - gw + d; }, belowText, belowGlyph},
        {TzkBoton::blGlyphBottom, Qt::AlignHCenter,
         [](int W, int, int tw, int, int, int, int d) { return (W - tw) / 2 + d; },
         [](int W, int, int, int, int gw, int, int d) { return (W - gw) / 2 + d; }, belowText, belowGlyph},
    };
    const int W = 120, H = 40, gw = 10, gh = 12;
    for (const Case& c : cases) {
        for (const bool down : {false, true}) {
            SCOPED_TRACE(testing::Message() << "layout " << c.layout << ", alignment " << int(c.align)
                                            << (down ? ", pressed" : ", up"));
            RecordingBoton b(&panel);
            b.setGeometry(0, 0, W, H);
            b.setColor(kFace);
            b.setCaption(QStringLiteral("Ok"));
            // setGlyph counts the images anew, so the number has to be set after it.
            b.setGlyph(strip(gw, gh, {kRed, kGreen}));
            b.setNumGlyphs(2);  // not square: width div height would count one
            b.setGlyphLayout(c.layout);
            b.setAlignment(c.align);
            b.setDown(down);
            const QImage img = shot(b);

            // The blank is what separates caption and glyph, so it goes on the side of the glyph;
            // with the glyph above or below it goes at the end. It counts in the measured width
            // too.
            const QString text = c.layout == TzkBoton::blGlyphLeft ? QStringLiteral(" Ok") : QStringLiteral("Ok ");
            const QFontMetrics fm(b.font());
            const int tw = fm.horizontalAdvance(text), th = fm.height(), d = down ? 1 : 0;
            EXPECT_EQ(b.text, text);
            EXPECT_EQ(b.textPos, QPoint(c.textLeft(W, H, tw, th, gw, gh, d), c.textTop(W, H, tw, th, gw, gh, d)));
            // The red block starts one pixel inside the first glyph image.
            EXPECT_EQ(boxOf(img, kRed).topLeft() - QPoint(1, 1),
                      QPoint(c.glyphLeft(W, H, tw, th, gw, gh, d), c.glyphTop(W, H, tw, th, gw, gh, d)));
            EXPECT_EQ(boxOf(img, kRed).size(), QSize(gw - 2, gh - 2));
            EXPECT_EQ(count(img, kGreen), 0);
            EXPECT_EQ(count(img, kFuchsia), 0);  // the glyph's ground is transparent
        }
    }
}

// The first image serves an enabled button and the second a disabled one. With a count of 1 a
// disabled button therefore shows no glyph, and with 0 none is drawn although the pixmap is set.
// The caption goes grey when disabled, whatever FontColor says.
TEST_F(Boton, HelpButtonGlyphAndCaptionFollowTheEnabledState) {
    struct Case {
        const char* name;
        bool enabled;
        int numGlyphs;
        QColor glyphShown;  // invalid: none
        QColor caption;
    };
    const std::vector<Case> cases = {
        {"enabled", true, 2, kRed, kBlue},
        {"disabled", false, 2, kGreen, kGrey},
        {"disabled, strip of one image", false, 1, QColor(), kGrey},
        {"no glyph count", true, 0, QColor(), kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TzkBoton b(&panel);
        b.setGeometry(0, 0, 120, 33);
        b.setColor(kFace);
        b.setFlat(true);
        b.setAlignment(Qt::AlignHCenter);
        b.setFontColor(kBlue);
        b.setCaption(QStringLiteral("Ayuda"));
        b.setGlyph(strip(16, 16, {kRed, kGreen}));
        b.setNumGlyphs(c.numGlyphs);
        b.setEnabled(c.enabled);
        const QImage img = shot(b);
        EXPECT_EQ(count(img, kRed) > 0, c.glyphShown == kRed);
        EXPECT_EQ(count(img, kGreen) > 0, c.glyphShown == kGreen);
        EXPECT_GT(count(img, c.caption), 0);
        EXPECT_EQ(count(img, c.caption == kGrey ? kBlue : kGrey), 0);
    }
}

// The strip is 32 × 16, so setGlyph counts two images by itself. Centred in 33 pixels an image
// starts at 17 / 2 = 8, and its block one further in, at (9, 9).
TEST_F(Boton, AGlyphWithoutCaptionIsCentredAlone) {
    RecordingBoton b(&panel);
    b.setGeometry(0, 0, 33, 33);
    b.setFlat(true);
    b.setAlignment(Qt::AlignHCenter);
    b.setGlyph(strip(16, 16, {kRed, kGreen}));
    const QImage img = shot(b);
    EXPECT_TRUE(b.text.isEmpty());  // the lone blank is dropped
    EXPECT_EQ(boxOf(img, kRed).topLeft(), QPoint((33 - 16) / 2 + 1, (33 - 16) / 2 + 1));
}

TEST_F(Boton, AssigningAGlyphCountsItsImages) {
    struct Case {
        const char* name;
        QPixmap glyph;
        int numGlyphs;
    };
    // The count is width div height: 40 × 16 gives 2 and 8 × 16 gives 0. An empty pixmap has
    // height 0 and must give 0 without a division.
    const std::vector<Case> cases = {
        {"two square images", QPixmap(32, 16), 2},
        {"three images", QPixmap(24, 8), 3},
        {"taller than wide", QPixmap(8, 16), 0},
        {"not a whole number", QPixmap(40, 16), 2},
        {"nothing", QPixmap(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TzkBoton b(&panel);
        // Starting from 5 shows that the assignment replaces an earlier count, also where the
        // result is 0.
        b.setNumGlyphs(5);
        b.setGlyph(c.glyph);
        EXPECT_EQ(b.numGlyphs(), c.numGlyphs);
        EXPECT_EQ(b.glyph().size(), c.glyph.size());
    }
}

// The encarta style marks a press by bold text and stays in place; the other two shift caption and
// glyph by one pixel right and down.
TEST_F(Boton, PressOffsetAndBoldCaptionPerStyle) {
    struct Case {
        const char* name;
        TzkBotonStyle style;
        int offset;
        bool boldWhenDown;
    };
    const std::vector<Case> cases = {
        {"normal", TzkBoton::bsNormal, 1, false},
        {"encarta", TzkBoton::bsEncarta, 0, true},
        {"modern", TzkBoton::bsModern, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingBoton b(&panel);
        b.setGeometry(0, 0, 113, 73);
        b.setColor(kFace);
        b.setButtonStyle(c.style);
        b.setAlignment(Qt::AlignLeft);
        b.setGlyphLayout(TzkBoton::blGlyphTop);  // text position does not depend on its width
        b.setCaption(QStringLiteral("CREAR"));
        b.setGlyph(strip(10, 10, {kRed, kGreen}));
        // Called for the painting, which fills textPos for the next line; the image itself is not
        // needed.
        shot(b);
        const QPoint upText = b.textPos;
        const QPoint upGlyph = boxOf(shot(b), kRed).topLeft();
        EXPECT_FALSE(b.bold);
        b.setDown(true);
        const QImage down = shot(b);
        EXPECT_EQ(b.textPos - upText, QPoint(c.offset, c.offset));
        EXPECT_EQ(boxOf(down, kRed).topLeft() - upGlyph, QPoint(c.offset, c.offset));
        EXPECT_EQ(b.bold, c.boldWhenDown);
    }
}

// The modern style sets the alignment to centred when it is really taken. On 8 bits it falls back
// to normal, and the alignment then stays at the default left.
TEST_F(Boton, StyleSetting) {
    struct Case {
        const char* name;
        int depth;
        TzkBotonStyle set, stored;
        Qt::Alignment alignment;
    };
    const std::vector<Case> cases = {
        {"modern centres", 32, TzkBoton::bsModern, TzkBoton::bsModern, Qt::AlignHCenter},
        {"encarta keeps the alignment", 32, TzkBoton::bsEncarta, TzkBoton::bsEncarta, Qt::AlignLeft},
        {"16 bits allow modern", 16, TzkBoton::bsModern, TzkBoton::bsModern, Qt::AlignHCenter},
        {"256 colours give normal", 8, TzkBoton::bsModern, TzkBoton::bsNormal, Qt::AlignLeft},
        {"256 colours, encarta", 8, TzkBoton::bsEncarta, TzkBoton::bsNormal, Qt::AlignLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingBoton b(&panel);
        // The depth has to be set first, because the style is decided when setButtonStyle runs.
        b.depth = c.depth;
        b.setButtonStyle(c.set);
        EXPECT_EQ(b.buttonStyle(), c.stored);
        EXPECT_EQ(b.alignment(), c.alignment);
    }
}

// Buttons a, bb and c form group 1 on the panel. The button other differs by its index and
// elsewhere by its parent; both start down, so a release that reaches beyond the group shows.
class BotonGroup : public Boton {
protected:
    void SetUp() override {
        Boton::SetUp();
        for (TzkBoton* b : {&a, &bb, &c})
            b->setGroupIndex(1);
        other.setGroupIndex(2);
        other.setDown(true);
        elsewhere.setGroupIndex(1);
        elsewhere.setDown(true);
    }
    std::vector<bool> downs() const { return {a.isDown(), bb.isDown(), c.isDown()}; }

    // The base class is built first, so panel exists when these take it as parent; otherPanel
    // likewise has to stand before elsewhere.
    TzkBoton a{&panel}, bb{&panel}, c{&panel};
    TzkBoton other{&panel};
    QWidget otherPanel{&panel};
    TzkBoton elsewhere{&otherPanel};
};

TEST_F(BotonGroup, PressingOneReleasesTheOthers) {
    struct Step {
        TzkBoton* clicked;
        std::vector<bool> withoutAllUp, withAllUp;
    };
    // The steps build on one another. Steps 1 and 2 both click bb: without AllowAllUp it stays
    // down, with it the second click lets it up. Steps 3 and 4 do the same with c, so the last
    // step starts with either c down or nothing down, and ends the same.
    const std::vector<Step> steps = {
        {&a, {true, false, false}, {true, false, false}},
        {&bb, {false, true, false}, {false, true, false}},
        {&bb, {false, true, false}, {false, false, false}},
        {&c, {false, false, true}, {false, false, true}},
        {&c, {false, false, true}, {false, false, false}},
        {&a, {true, false, false}, {true, false, false}},
    };
    for (const bool allUp : {false, true}) {
        for (TzkBoton* b : {&a, &bb, &c}) {
            b->setAllowAllUp(allUp);
            b->setDown(false);
        }
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << (allUp ? "all up allowed" : "one stays down") << ", step " << i);
            clickOn(*steps[i].clicked);
            EXPECT_EQ(downs(), allUp ? steps[i].withAllUp : steps[i].withoutAllUp);
            EXPECT_TRUE(other.isDown());      // another group
            EXPECT_TRUE(elsewhere.isDown());  // same index, another parent
        }
    }
}

TEST_F(BotonGroup, SettingDownInCode) {
    a.setDown(true);
    bb.setDown(false);  // already up: nothing happens to the others
    EXPECT_EQ(downs(), (std::vector<bool>{true, false, false}));
    c.setDown(true);
    EXPECT_EQ(downs(), (std::vector<bool>{false, false, true}));
}

// A button without a group goes down on a press and up on the release, in a fixed order with the
// signals: mouseDown is sent while it is still up, clicked and then mouseUp while it is still
// down. Handlers that read isDown() depend on this.
TEST_F(Boton, ButtonOfNoGroupIsDownOnlyWhileHeld) {
    TzkBoton b(&panel);
    std::vector<std::string> events;
    QObject::connect(&b, &TzkBoton::mouseDown, [&](Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&) {
        events.push_back(b.isDown() ? "mouseDown(down)" : "mouseDown(up)");
    });
    QObject::connect(&b, &TzkBoton::clicked, [&] { events.push_back(b.isDown() ? "clicked(down)" : "clicked(up)"); });
    QObject::connect(&b, &TzkBoton::mouseUp, [&](Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&) {
        events.push_back(b.isDown() ? "mouseUp(down)" : "mouseUp(up)");
    });

    press(b);
    EXPECT_TRUE(b.isDown());
    release(b);
    EXPECT_FALSE(b.isDown());
    EXPECT_EQ(events, (std::vector<std::string>{"mouseDown(up)", "clicked(down)", "mouseUp(down)"}));

    events.clear();
    press(b);
    release(b, Qt::LeftButton, QPoint(150, 5));  // released outside: no click
    EXPECT_FALSE(b.isDown());
    EXPECT_EQ(events, (std::vector<std::string>{"mouseDown(up)", "mouseUp(down)"}));

    events.clear();
    // The right button moves it down and up too but gives no click.
    press(b, Qt::RightButton);
    EXPECT_TRUE(b.isDown());
    release(b, Qt::RightButton);
    EXPECT_FALSE(b.isDown());
    EXPECT_EQ(events, (std::vector<std::string>{"mouseDown(up)", "mouseUp(down)"}));
}

// Qt reports a double click as press, release, double click, release. The third event stands in
// for a press, so it takes the button down, but the release after it must not send a second
// clicked.
TEST_F(Boton, DoubleClickIsOneClickAndOneDoubleClick) {
    TzkBoton b(&panel);
    QSignalSpy clicked(&b, &TzkBoton::clicked);
    QSignalSpy doubleClicked(&b, &TzkBoton::doubleClicked);
    press(b);
    release(b);
    mouse(b, QEvent::MouseButtonDblClick, Qt::LeftButton);
    EXPECT_TRUE(b.isDown());
    release(b);
    EXPECT_FALSE(b.isDown());
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(doubleClicked.count(), 1);
}

// The handler deletes the button in the middle of its handling of the release, where mouseUp and
// the return to up would follow. That code must notice the deletion before it touches a member.
// QPointer turns null when the object goes.
TEST_F(Boton, AClickMayDestroyTheButton) {
    QPointer<TzkBoton> b = new TzkBoton(&panel);
    QObject::connect(b, &TzkBoton::clicked, [&] { delete b.data(); });
    clickOn(*b);
    EXPECT_TRUE(b.isNull());
}

TEST_F(Boton, AutoSize) {
    struct Case {
        const char* name;
        QString caption;
        bool wordWrap;
        Qt::Alignment alignment;
        Qt::LayoutDirection direction;
        std::function<QSize(const QFontMetrics&)> size;  // empty: checked below
        bool keepsRightEdge;
    };
    // Returns a function that measures the given text in the button's font. It keeps the pointer
    // alone, which works for string literals, as they last for the whole run.
    const auto line = [](const char* text) {
        return [text](const QFontMetrics& fm) {
            return QSize(fm.horizontalAdvance(QString::fromUtf8(text)), fm.height());
        };
    };
    // The edge that stays put is the one the text is aligned to on screen, so right to left swaps
    // the two. From x = 100 and width 60 the right edge is 160. An empty caption is measured as
    // one blank, and a lone & as "& ".
    const std::vector<Case> cases = {
        {"empty caption: one blank, one line", QString(), false, Qt::AlignLeft, Qt::LeftToRight, line(" "), false},
        {"lone ampersand", QStringLiteral("&"), false, Qt::AlignLeft, Qt::LeftToRight, line("& "), false},
        {"caption", QStringLiteral("ACTUALIZAR"), false, Qt::AlignLeft, Qt::LeftToRight, line("ACTUALIZAR"), false},
        {"right aligned", QStringLiteral("X"), false, Qt::AlignRight, Qt::LeftToRight, line("X"), true},
        {"left, right to left", QStringLiteral("X"), false, Qt::AlignLeft, Qt::RightToLeft, line("X"), true},
        {"right, right to left", QStringLiteral("X"), false, Qt::AlignRight, Qt::RightToLeft, line("X"), false},
        {"centred", QStringLiteral("X"), false, Qt::AlignHCenter, Qt::LeftToRight, line("X"), false},
        {"tab expanded", QStringLiteral("A\tB"), false, Qt::AlignLeft, Qt::LeftToRight, {}, false},
        {"word wrap", QStringLiteral("uno dos tres cuatro"), true, Qt::AlignLeft, Qt::LeftToRight, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TzkBoton b(&panel);
        b.setGeometry(100, 20, 60, 23);
        b.setLayoutDirection(c.direction);
        b.setCaption(c.caption);
        b.setAlignment(c.alignment);
        b.setWordWrap(c.wordWrap);
        EXPECT_EQ(b.size(), QSize(60, 23));  // nothing changes while AutoSize is off
        b.setAutoSize(true);
        const QFontMetrics fm(b.font());
        if (c.size) {
            EXPECT_EQ(b.size(), c.size(fm));
        }
        EXPECT_EQ(b.y(), 20);
        if (c.keepsRightEdge)
            EXPECT_EQ(b.x() + b.width(), 160);
        else
            EXPECT_EQ(b.x(), 100);
    }
    TzkBoton tab(&panel);
    tab.setCaption(QStringLiteral("A\tB"));
    tab.setAutoSize(true);
    EXPECT_GT(tab.width(), QFontMetrics(tab.font()).horizontalAdvance(QStringLiteral("A    B")));

    TzkBoton wrapped(&panel);
    // Word wrap takes its line width from the button: 60 pixels are too few for the caption, so it
    // needs at least two lines and ends up narrower than the caption on one line.
    wrapped.resize(60, 23);
    wrapped.setCaption(QStringLiteral("uno dos tres cuatro"));
    wrapped.setWordWrap(true);
    wrapped.setAutoSize(true);
    const QFontMetrics fm(wrapped.font());
    EXPECT_GE(wrapped.height(), 2 * fm.height());
    EXPECT_LT(wrapped.width(), fm.horizontalAdvance(wrapped.caption()));
}

TEST_F(Boton, TransparentLeavesTheFaceToTheParent) {
    struct Case {
        const char* name;
        TzkBotonStyle style;
        bool transparent;
        QColor inside;
    };
    const std::vector<Case> cases = {
        {"normal", TzkBoton::bsNormal, false, kFace},
        {"normal, transparent", TzkBoton::bsNormal, true, kPanel},
        {"modern, transparent", TzkBoton::bsModern, true, kPanel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TzkBoton b(&panel);
        b.setGeometry(10, 10, 60, 40);
        b.setColor(kFace);
        b.setButtonStyle(c.style);
        b.setTransparent(c.transparent);
        // A child added to a panel already shown stays hidden until it is shown itself, and a
        // hidden one would not be in the panel's image.
        b.show();
        // Taken from the panel, so the button starts at (10, 10) and covers columns 10 to 69 and
        // rows 10 to 49.
        const QImage img = shot(panel);
        EXPECT_EQ(px(img, 40, 30), hex(c.inside));
        // Even a transparent button draws its border; the modern frame has the shadow colour at
        // the top too, where the normal style has the light one.
        EXPECT_EQ(px(img, 40, 10), hex(c.style == TzkBoton::bsModern ? kBlack : kWhite));  // border drawn
        EXPECT_EQ(px(img, 40, 49), hex(kBlack));
    }
}

// The colour follows the parent's palette until setColor is called, which turns ParentColor off.
// Turning it back on takes the parent's present colour at once, here the red set in the meantime.
TEST_F(Boton, ParentColor) {
    TzkBoton b(&panel);
    EXPECT_EQ(hex(b.color()), hex(kPanel));
    QPalette p = panel.palette();
    p.setColor(QPalette::Window, kGreen);
    panel.setPalette(p);
    EXPECT_EQ(hex(b.color()), hex(kGreen));
    EXPECT_EQ(px(shot(b), 50, 11), hex(kGreen));

    b.setColor(kFace);
    EXPECT_FALSE(b.parentColor());
    p.setColor(QPalette::Window, kRed);
    panel.setPalette(p);
    EXPECT_EQ(hex(b.color()), hex(kFace));

    b.setParentColor(true);
    EXPECT_EQ(hex(b.color()), hex(kRed));
    b.setParentColor(false);  // keeps what it shows
    EXPECT_EQ(hex(b.color()), hex(kRed));
}

// These two signals go with the keyboard focus, while mouseEnter and mouseExit go with the
// pointer. The events are sent directly, so the window need not be active.
TEST_F(Boton, EnterAndExitFollowTheFocus) {
    TzkBoton b(&panel);
    QSignalSpy entered(&b, &TzkBoton::entered);
    QSignalSpy exited(&b, &TzkBoton::exited);
    QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
    QApplication::sendEvent(&b, &in);
    QApplication::sendEvent(&b, &out);
    EXPECT_EQ(entered.count(), 1);
    EXPECT_EQ(exited.count(), 1);
}

/// A form that sees the button's keys first and consumes one of them.
class KeyPreview : public QObject {
public:
    int seen = 0;
    int consumes = 0;
    // Runs before the button's own handling; returning true stops the event there. Other event
    // types pass uncounted, and the cast below relies on that check.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress)
            return false;
        ++seen;
        return static_cast<QKeyEvent*>(e)->key() == consumes;
    }
};

// Qt hands a key event that a widget ignores to its parent, so keys counts those the button passed
// on.
class KeyCountingPanel : public QWidget {
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        ++keys;
        e->accept();
    }
};

TEST(BotonKeys, KeysReachTheFormFirstThenTheButtonThenTheParent) {
    struct Case {
        const char* name;
        int key;
        bool zeroKey, zeroChar;
        int keyDowns, keyPresses, parentKeys;
    };
    // A handler consumes the key by setting its argument to 0. With the key zeroed in keyDown,
    // keyPress is still sent, but the parent gets nothing.
    const std::vector<Case> cases = {
        {"passed on", Qt::Key_B, false, false, 1, 1, 1},
        {"consumed by the form", Qt::Key_A, false, false, 0, 0, 0},
        {"key set to 0", Qt::Key_B, true, false, 1, 1, 0},
        {"character set to 0", Qt::Key_B, false, true, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyCountingPanel parent;
        TzkBoton b(&parent);
        KeyPreview form;
        form.consumes = Qt::Key_A;
        b.installEventFilter(&form);
        int keyDowns = 0, keyPresses = 0;
        QObject::connect(&b, &TzkBoton::keyDown, [&](int& key, Qt::KeyboardModifiers) {
            ++keyDowns;
            if (c.zeroKey)
                key = 0;
        });
        QObject::connect(&b, &TzkBoton::keyPress, [&](QChar& ch) {
            ++keyPresses;
            if (c.zeroChar)
                ch = QChar();
        });
        QKeyEvent e(QEvent::KeyPress, c.key, Qt::NoModifier, QString(QChar(c.key).toLower()));
        QApplication::sendEvent(&b, &e);
        EXPECT_EQ(form.seen, 1);
        EXPECT_EQ(keyDowns, c.keyDowns);
        EXPECT_EQ(keyPresses, c.keyPresses);
        EXPECT_EQ(parent.keys, c.parentKeys);
    }
}

TEST(BotonKeys, KeyUp) {
    TzkBoton b;
    std::vector<int> seen;
    QObject::connect(&b, &TzkBoton::keyUp, [&](int& key, Qt::KeyboardModifiers m) {
        seen.push_back(key);
        EXPECT_EQ(m, Qt::ShiftModifier);
        key = 0;
    });
    QKeyEvent e(QEvent::KeyRelease, Qt::Key_F5, Qt::ShiftModifier);
    // A new key event counts as accepted, so it is ignored first; otherwise the last check would
    // hold even if the button did nothing.
    e.ignore();
    QApplication::sendEvent(&b, &e);
    EXPECT_EQ(seen, std::vector<int>{Qt::Key_F5});
    EXPECT_TRUE(e.isAccepted());
}

TEST_F(Boton, ActionLink) {
    QAction act(QStringLiteral("ACTUALIZAR"));
    act.setToolTip(QStringLiteral("Actualizar las series"));
    act.setCheckable(true);
    // QAction has no GroupIndex of its own; a dynamic property carries it.
    act.setProperty("GroupIndex", 4);
    TzkBoton b(&panel);
    QSignalSpy triggered(&act, &QAction::triggered);
    b.setAction(&act);
    EXPECT_EQ(b.action(), &act);
    EXPECT_EQ(b.caption(), QStringLiteral("ACTUALIZAR"));
    EXPECT_EQ(b.toolTip(), QStringLiteral("Actualizar las series"));
    EXPECT_EQ(b.groupIndex(), 4);  // taken because the button had none

    act.setEnabled(false);
    EXPECT_FALSE(b.isEnabled());
    act.setEnabled(true);
    act.setText(QStringLiteral("CREAR"));
    EXPECT_EQ(b.caption(), QStringLiteral("CREAR"));

    // Checked follows only for a group that allows all up, while in step with Down.
    act.setChecked(true);
    // The group is 4 here, but AllowAllUp is off, so the check does not carry over.
    EXPECT_FALSE(b.isDown());
    act.setChecked(false);
    b.setAllowAllUp(true);
    act.setChecked(true);
    EXPECT_TRUE(b.isDown());
    act.setChecked(false);
    EXPECT_FALSE(b.isDown());
    b.setGroupIndex(0);  // no group: not linked
    act.setChecked(true);
    EXPECT_FALSE(b.isDown());
    b.setGroupIndex(4);
    act.setChecked(false);  // out of step: the button was up while the action was checked
    b.setDown(true);
    act.setChecked(true);  // out of step again, the other way round
    EXPECT_TRUE(b.isDown());
    act.setChecked(false);  // in step from the last change on
    EXPECT_FALSE(b.isDown());

    // The group index follows while the two agree.
    act.setProperty("GroupIndex", 7);
    EXPECT_EQ(b.groupIndex(), 7);
    // From here the two differ, 8 against 7, so the action's next value is not taken over.
    b.setGroupIndex(8);
    act.setProperty("GroupIndex", 9);
    EXPECT_EQ(b.groupIndex(), 8);

    // A click triggers the action.
    b.setDown(false);
    clickOn(b);
    // setChecked sends toggled and not triggered, so the changes above leave the count at 0 and
    // this one comes from the click.
    EXPECT_EQ(triggered.count(), 1);

    b.setAction(nullptr);
    EXPECT_EQ(b.action(), nullptr);
    act.setText(QStringLiteral("otra"));
    EXPECT_EQ(b.caption(), QStringLiteral("CREAR"));
}

TEST_F(Boton, GlyphCopiedFromAnActionIsDrawnOnlyOnceNumGlyphsIsSet) {
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    // The temporary painter ends with the statement, so the image is complete when it is copied.
    // It paints 8 × 8 = 64 pixels and leaves the bottom-left corner transparent.
    QPainter(&icon).fillRect(4, 4, 8, 8, kBlue);
    QAction act(QIcon(QPixmap::fromImage(icon)), QString());
    TzkBoton b(&panel);
    b.setColor(kFace);
    b.setAction(&act);
    ASSERT_EQ(b.glyph().size(), QSize(16, 16));
    // Transparent pixels of the icon become fuchsia in the glyph, because the colour at the bottom
    // left is the one left out when drawing.
    EXPECT_EQ(px(b.glyph().toImage(), 0, 15), hex(kFuchsia));
    // Unlike a call to setGlyph, the copy from an action leaves the count at 0, so nothing is
    // drawn yet.
    EXPECT_EQ(b.numGlyphs(), 0);
    EXPECT_EQ(count(shot(b), kBlue), 0);
    b.setNumGlyphs(1);
    const QImage img = shot(b);
    EXPECT_EQ(count(img, kBlue), 64);
    EXPECT_EQ(count(img, kFuchsia), 0);
}

TEST_F(Boton, KeystrokeMacroRunsBeforeTheClick) {
    // Tab goes through the children in the order of their creation unless told otherwise, so
    // second has to be made right after first.
    QLineEdit first(&panel), second(&panel);
    first.show();
    second.show();  // Tab moves only to a visible control
    TzkBoton b(&panel);
    b.KeysTarget = &first;
    // Typed in order: a, b, a backspace that removes b, c, a D because + adds Shift, a plain brace
    // for {{}, then {TAB} moves to second, where x lands. That makes acD{ in first and x in
    // second.
    b.KeysToSend = QStringLiteral("ab{BS}c+d{{}{TAB}x");
    QString seenAtClick;
    // Records both fields at the moment of the click; a lone | would mean that the keys came
    // afterwards.
    QObject::connect(&b, &TzkBoton::clicked, [&] { seenAtClick = first.text() + QLatin1Char('|') + second.text(); });
    clickOn(b);
    EXPECT_EQ(first.text(), QStringLiteral("acD{"));
    EXPECT_EQ(second.text(), QStringLiteral("x"));
    EXPECT_EQ(seenAtClick, QStringLiteral("acD{|x"));

    first.clear();
    b.KeysTarget = nullptr;  // both are needed
    clickOn(b);
    EXPECT_TRUE(first.text().isEmpty());
}

} // namespace
