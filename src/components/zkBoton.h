// zkBoton: the library's styled speed button. A window-less push button drawn on its
// parent's surface: three drawing styles (the modern one with a 32-band gradient), an
// optional strip of glyph images, a caption with four glyph layouts and three
// alignments, a pressed state that can work as a radio group among the buttons of one
// parent, a mouse-over bevel for flat buttons and colours of its own for light, shadow
// and the pressed face. The dialogs use it for their help buttons (flat, centred, two
// glyph images, the second one for the disabled state) and for the big caption buttons
// of the process menu (modern style).
//
// The Qt properties carry the component's own names (Caption, Down, GroupIndex, ...).
// What the button takes from the widget unchanged: enabled, font (inherited from the
// parent unless set: ParentFont), toolTip (Hint), visible, layoutDirection (BiDiMode)
// and contextMenuPolicy (PopupMenu). The caption colour is the palette's WindowText,
// inherited from the parent unless set (FontColor). The events are signals: clicked
// (OnClick), doubleClicked (OnDblClick), entered/exited (OnEnter/OnExit, focus in and
// out), keyDown/keyPress/keyUp, mouseDown/mouseUp/mouseMove and mouseEnter/mouseExit.
// A form that wants to see the button's keys first installs an event filter on it.
#pragma once

#include <QAction>
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class TzkBoton;

/// Links a QAction to a button: the action's text, enabled and visible state, tool tip
/// and icon flow to the button, its checked state and its "GroupIndex" (a dynamic
/// property of the action, when it has one) follow the rules of the speed button.
class TzkBotonActionLink : public QObject {
    Q_OBJECT
public:
    TzkBotonActionLink(TzkBoton* client, QAction* action);
    QAction* action() const { return m_action; }

    /// Whether a change of the action's checked state is passed on to the button's Down:
    /// only for a button of a group that allows all up, and only while the action's
    /// checked state (the one before the change) equals the button's Down.
    bool isCheckedLinked() const;
    /// Whether a change of the action's group index is passed on to the button: only
    /// while the action's index (the one before the change) equals the button's.
    bool isGroupIndexLinked() const;

    /// The action's group index: its dynamic property "GroupIndex", 0 when it has none.
    static int groupIndexOf(const QAction* action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void actionChanged();
    void setChecked(bool value);
    void setGroupIndex(int value);

    TzkBoton* m_client;
    QPointer<QAction> m_action;
    bool m_checked;    // the action's state as last seen, so a change can be compared
    int m_groupIndex;  // with what the button had before it
};

class TzkBoton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(Qt::Alignment Alignment READ alignment WRITE setAlignment)
    Q_PROPERTY(bool AllowAllUp READ allowAllUp WRITE setAllowAllUp)
    Q_PROPERTY(bool AutoSize READ autoSize WRITE setAutoSize)
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(QColor ColorWhenDown READ colorWhenDown WRITE setColorWhenDown)
    Q_PROPERTY(bool Down READ isDown WRITE setDown)
    Q_PROPERTY(bool Flat READ isFlat WRITE setFlat)
    Q_PROPERTY(QColor FontColor READ fontColor WRITE setFontColor)
    Q_PROPERTY(QPixmap Glyph READ glyph WRITE setGlyph)
    Q_PROPERTY(int GroupIndex READ groupIndex WRITE setGroupIndex)
    Q_PROPERTY(TzkBotonLayout Layout READ glyphLayout WRITE setGlyphLayout)
    Q_PROPERTY(QColor LightColor READ lightColor WRITE setLightColor)
    Q_PROPERTY(int NumGlyphs READ numGlyphs WRITE setNumGlyphs)
    Q_PROPERTY(bool ParentColor READ parentColor WRITE setParentColor)
    Q_PROPERTY(QColor ShadowColor READ shadowColor WRITE setShadowColor)
    Q_PROPERTY(TzkBotonStyle Style READ buttonStyle WRITE setButtonStyle)
    Q_PROPERTY(bool Transparent READ isTransparent WRITE setTransparent)
    Q_PROPERTY(bool WordWrap READ wordWrap WRITE setWordWrap)

public:
    enum TzkBotonStyle { bsNormal, bsEncarta, bsModern };
    Q_ENUM(TzkBotonStyle)
    enum TzkBotonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
    Q_ENUM(TzkBotonLayout)

    explicit TzkBoton(QWidget* parent = nullptr);
    ~TzkBoton() override;

    /// Horizontal placement of glyph and caption: Qt::AlignLeft, AlignRight or AlignHCenter.
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment value);
    bool allowAllUp() const { return m_allowAllUp; }
    void setAllowAllUp(bool value);
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool value);
    QString caption() const { return m_caption; }
    void setCaption(const QString& value);
    /// Face colour; the parent's window colour while ParentColor is on.
    QColor color() const;
    void setColor(const QColor& value);
    bool parentColor() const { return m_parentColor; }
    void setParentColor(bool value);
    /// Face colour while pressed; an invalid colour (the default) means none: Color is kept.
    QColor colorWhenDown() const { return m_colorWhenDown; }
    void setColorWhenDown(const QColor& value);
    bool isDown() const { return m_down; }
    void setDown(bool value);
    bool isFlat() const { return m_flat; }
    void setFlat(bool value);
    QColor fontColor() const;
    void setFontColor(const QColor& value);
    /// Strip of equal-width images: the first for the enabled state, the second for the
    /// disabled one. Setting it sets NumGlyphs to width / height (0 for an empty pixmap).
    QPixmap glyph() const { return m_glyph; }
    void setGlyph(const QPixmap& value);
    /// Buttons on the same parent with the same non-zero index act as a radio group.
    int groupIndex() const { return m_groupIndex; }
    void setGroupIndex(int value);
    TzkBotonLayout glyphLayout() const { return m_layout; }
    void setGlyphLayout(TzkBotonLayout value);
    QColor lightColor() const { return m_lightColor; }
    void setLightColor(const QColor& value);
    /// Number of images in the glyph strip; 0 draws no glyph.
    int numGlyphs() const { return m_numGlyphs; }
    void setNumGlyphs(int value);
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor& value);
    /// On a display of 8 bits per pixel or fewer every style is stored as bsNormal;
    /// bsModern also centres the caption.
    TzkBotonStyle buttonStyle() const { return m_style; }
    void setButtonStyle(TzkBotonStyle value);
    bool isTransparent() const { return m_transparent; }
    void setTransparent(bool value);
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool value);

    /// The action whose text, state and icon the button shows and which a click triggers.
    QAction* action() const;
    void setAction(QAction* action);

    bool isMouseOver() const { return m_mouseOver; }

    /// Keystroke macro run before every click when both are set: KeysTarget gets the
    /// focus and receives KeysToSend, written as plain characters and {NAME} keys
    /// ({TAB}, {ENTER}, {ESC}, {BS}, {DEL}, {INS}, {HOME}, {END}, {LEFT}, {RIGHT}, {UP},
    /// {DOWN}, {PGUP}, {PGDN}, {F1}..{F12}, {{} and {}} for the braces), each optionally
    /// preceded by + (Shift), ^ (Control) and % (Alt).
    QString KeysToSend;
    QPointer<QWidget> KeysTarget;

    /// Fills (left, top)-(right, bottom), right and bottom excluded, with a vertical
    /// gradient of 32 bands from `from` towards `to`; the last band is empty, so the
    /// colours stop one 31st short of `to`.
    static void drawGradient(QPainter& painter, int left, int top, int right, int bottom,
                             const QColor& from, const QColor& to);

    /// Sends a keystroke macro (notation of KeysToSend) to `target`, synchronously.
    static void sendKeys(QWidget* target, const QString& keys);

signals:
    void clicked();
    void doubleClicked();
    void entered();
    void exited();
    /// Setting key to 0 consumes it; otherwise it goes on to the parent.
    void keyDown(int& key, Qt::KeyboardModifiers modifiers);
    void keyUp(int& key, Qt::KeyboardModifiers modifiers);
    /// Setting ch to 0 consumes it.
    void keyPress(QChar& ch);
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void mouseMove(Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void mouseEnter();
    void mouseExit();

protected:
    /// The text the button draws and measures: the caption.
    virtual QString textToDraw() const;
    /// With AutoSize on, sizes the button to its text; a right-aligned button keeps its
    /// right edge.
    virtual void adjustBounds();
    /// Draws the caption (already decorated for the glyph) with its top left at `pos`.
    virtual void drawCaption(QPainter& painter, const QPoint& pos, const QString& text);
    virtual void doEnter();
    virtual void doExit();
    virtual void doKeyDown(int& key, Qt::KeyboardModifiers modifiers);
    virtual void doKeyUp(int& key, Qt::KeyboardModifiers modifiers);
    virtual void doKeyPress(QChar& ch);
    /// Runs the keystroke macro, then raises clicked() and triggers the action.
    virtual void click();
    /// Copies the action's state to the button; `checkDefaults` only fills what is unset.
    virtual void actionChange(bool checkDefaults);
    /// Bits per pixel of the display, which decides whether styles other than bsNormal
    /// may be used.
    virtual int displayDepth() const;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    friend class TzkBotonActionLink;

    /// Repaints after a property change: at once, or through the parent's repaint of its
    /// background when the button is transparent.
    void redraw();
    void pressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    QColor faceColor() const;
    /// The face, unless transparent: gradients for bsModern, the face colour otherwise.
    void paintBackground(QPainter& painter, int pressOffset, const QColor& face);
    /// The frame of bsModern, or the bevel of the other styles where it shows.
    void paintBorder(QPainter& painter, const QColor& face);
    /// The text to draw with the blank that keeps it off the glyph.
    QString captionBesideGlyph() const;

    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_allowAllUp = false;
    bool m_autoSize = false;
    QString m_caption;
    QColor m_color;
    bool m_parentColor = true;
    QColor m_colorWhenDown;
    bool m_down = false;
    bool m_flat = false;
    QPixmap m_glyph;
    int m_groupIndex = 0;
    TzkBotonLayout m_layout = blGlyphLeft;
    QColor m_lightColor = QColor(255, 255, 255);
    int m_numGlyphs = 0;
    QColor m_shadowColor = QColor(0, 0, 0);
    TzkBotonStyle m_style = bsNormal;
    bool m_transparent = false;
    bool m_wordWrap = false;
    bool m_mouseOver = false;
    bool m_clicking = false;  // a left press that a release over the button turns into a click
    TzkBotonActionLink* m_actionLink = nullptr;
};

using TzkBotonStyle = TzkBoton::TzkBotonStyle;
using TzkBotonLayout = TzkBoton::TzkBotonLayout;
