/*
 * Builds the settings screen as a scrolling column of rows and replaces the whole column when the
 * settings change. Choice and switch rows show the value they were built with; a click runs a
 * closure that writes GameSettings, directly or after a choice dialog, and the settings
 * notification leads back to rebuild(), which makes new rows from the stored values. Difficulty
 * takes another path: the page holds it, Storage saves it, a change may end a game in progress,
 * and it is the value the page is popped with. Dialogs answer later, so their continuations check
 * that the page still exists.
 */
#include "pages/options_page.h"

#include "texts/texts.h"
#include "engine/game_settings.h"
#include "engine/storage.h"
#include "morvane/label_and_value.h"
#include "morvane/panels.h"
#include "morvane/skin.h"
#include "morvane/table_strings.h"
#include "pages/help.h"
#include "pages/ui/widgets.h"
#include "table/background.h"
#include "table/game_audio.h"

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

namespace dravel {

namespace {

constexpr int kOptionsColumnWidth = 640;

// The right side of a choice row: colour dot, gold value, chevron.
class ValueChip : public QWidget {
public:
    ValueChip(const QString& value, std::optional<QColor> dot) : _value(value), _dot(dot) {
        setFont(morvane::GameSkin::of(this).body(16, 600));
        // The chip lies on top of a ChoiceRow, so mouse events must pass through it for the row to
        // be clicked.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override {
        const int text = QFontMetrics(font()).horizontalAdvance(_value);
        // The dot takes 24 (16 wide plus a gap of 8), then come the text, a gap of 6 and a chevron
        // of 16. A text 50 wide needs 96 with a dot and 72 without. paintEvent() advances by the
        // same amounts, so the two must be changed together.
        return {(_dot ? 24 : 0) + text + 6 + 16, std::max(24, QFontMetrics(font()).height())};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const morvane::GameSkin& skin = morvane::GameSkin::of(this);
        double x = 0;
        const double cy = height() / 2.0;
        if (_dot) {
            p.setPen(QPen(QColor(255, 255, 255, 90), 1.2));
            p.setBrush(*_dot);
            p.drawEllipse(QRectF(x, cy - 8, 16, 16));
            x += 24;
        }
        p.setPen(skin.accent);
        const int text = QFontMetrics(font()).horizontalAdvance(_value);
        p.drawText(QRectF(x, 0, text + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, _value);
        x += text + 6;
        morvane::paintGlyph(p, morvane::Glyph::chevronRight, QRectF(x, cy - 8, 16, 16), skin.mutedText);
    }

private:
    QString _value;
    std::optional<QColor> _dot;
};

// The on/off switch (gold track and white knob when on, dark track and muted knob when off).
class Switch : public QWidget {
public:
    // The switch is a picture of one fixed state and does not toggle itself; a new value is shown
    // by a new Switch made in the next rebuild. The click belongs to the SwitchRow around it.
    explicit Switch(bool on) : _on(on) {
        setFixedSize(48, 28);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const morvane::GameSkin& skin = morvane::GameSkin::of(this);
        const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
        p.setPen(_on ? Qt::NoPen : QPen(skin.borderColor, 1.5));
        p.setBrush(_on ? skin.accent : QColor(0xFF121A16));
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const double knob = _on ? 18 : 14;
        // In the 48 by 28 widget the track runs from x = 1 to 47. Switched on, the knob of 18 is
        // centred at 47 - 3 - 9 = 35; switched off, the smaller knob of 14 is centred at 1 + 5 + 7
        // = 13.
        const double cx = _on ? track.right() - 3 - knob / 2 : track.left() + 5 + knob / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(_on ? QColor(Qt::white) : skin.mutedText);
        p.drawEllipse(QPointF(cx, track.center().y()), knob / 2, knob / 2);
    }

private:
    bool _on;
};

// Shared by both kinds of row. Keyboard focus gets the same tint as hovering, a pressed row twice
// the alpha, and a row at rest paints nothing. The labels are child widgets, so they are drawn
// over the tint.
void paintRowHover(QWidget* row, bool hover, bool down) {
    if (!hover && !down && !row->hasFocus()) return;
    QPainter p(row);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, down ? 22 : 11));
    p.drawRoundedRect(QRectF(row->rect()).adjusted(4, 2, -4, -2), 12, 12);
}

} // namespace

// ---- ChoiceRow ---------------------------------------------------------------------------------

ChoiceRow::ChoiceRow(const QString& label, const QString& value, std::optional<QColor> dot,
                     std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), _value(value) {
    // The button's own text is not drawn, because paintEvent() is overridden and a separate label
    // shows it. It is still needed: OptionsPage::row() finds a row by this text.
    setText(label);
    setAccessibleName(label + QStringLiteral(": ") + value);
    setCursor(Qt::PointingHandCursor);
    // A mouse click does not give the row focus, so the focus tint of paintRowHover() does not
    // stay behind after a click.
    setFocusPolicy(Qt::TabFocus);
    const morvane::GameSkin& skin = morvane::GameSkin::of(this);
    auto* labelWidget = makeLabel(label, skin.body(16, 500), skin.textColor);
    labelWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
    _layout = new morvane::LabelAndValueLayout(this);
    _layout->setContentsMargins(18, 14, 16, 14);
    _layout->setCrossAxisAlignment(morvane::CrossAxisAlignment::center);
    _layout->setValueAlignment(morvane::ValueAlignment::end);
    _layout->setWidgets(labelWidget, new ValueChip(value, dot));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag the surrounding layout would not ask heightForWidth(), and a label that
    // wraps in a narrow window would not get the extra height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The closure keeps its own copy of the action, which may be empty. The action can cause a
    // rebuild that retires this very row, which is why rebuild() defers the deletion.
    connect(this, &QAbstractButton::clicked, this, [action] { if (action) action(); });
}

int ChoiceRow::heightForWidth(int width) const { return _layout->totalHeightForWidth(width); }
QSize ChoiceRow::sizeHint() const { return _layout->totalSizeHint(); }

void ChoiceRow::paintEvent(QPaintEvent*) { paintRowHover(this, _hover, isDown()); }

// Return and Enter go through click(), so they raise the same signal as the mouse. Other keys keep
// the button's normal handling.
void ChoiceRow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

// ---- SwitchRow ---------------------------------------------------------------------------------

SwitchRow::SwitchRow(const QString& label, const QString& description, bool value,
                     std::function<void(bool)> onChanged, QWidget* parent)
    : QAbstractButton(parent), _value(value) {
    setText(label);
    setAccessibleName(label);
    // The button keeps no checked state of its own; _value is what the row was built with, and the
    // click handler works from that.
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    const morvane::GameSkin& skin = morvane::GameSkin::of(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 12, 16, 12);
    row->setSpacing(14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    _label = makeLabel(label, skin.body(16, 500), skin.textColor);
    _label->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(_label);
    if (!description.isEmpty()) {
        auto* d = makeLabel(description, skin.body(13), skin.mutedText);
        d->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(d);
    }
    row->addLayout(texts, 1);
    _switch = new Switch(value);
    row->addWidget(_switch, 0, Qt::AlignVCenter);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QAbstractButton::clicked, this, [this, onChanged] {
        // Reports the opposite of the value shown, so a row built with true sends false. Neither
        // _value nor the picture changes here: the row is replaced once the setting is stored and
        // the page rebuilds.
        if (onChanged) onChanged(!_value);
    });
}

int SwitchRow::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }
QSize SwitchRow::sizeHint() const { return layout()->totalSizeHint(); }

void SwitchRow::paintEvent(QPaintEvent*) { paintRowHover(this, _hover, isDown()); }

void SwitchRow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

// ---- OptionsPage -------------------------------------------------------------------------------

OptionsPage::OptionsPage(const QVariant& argument, QWidget* parent) : Page(parent) {
    // The argument must hold exactly an AiDifficulty. A missing argument, or a plain integer, has
    // another type and gives normal instead of being converted.
    _difficulty = argument.metaType() == QMetaType::fromType<AiDifficulty>() ? argument.value<AiDifficulty>()
                                                                            : AiDifficulty::normal;
    // Read once when the page opens and passed later to the questions about a game in progress;
    // _endGameAndLeave() resets it after it clears the save.
    _hasSave = Storage::hasGameState(); // _readSave
    _initialised = true;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The bar's back button takes the same route as the Escape key, so both return the chosen
    // difficulty.
    _bar = new TopBar(S::current().settingsTitle(), [this] { handleBack(); });
    outer->addWidget(_bar);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("optionsList"));
    _scroll->setWidgetResizable(true);
    styleScrollArea(_scroll, true);
    outer->addWidget(new FeltBackground(_scroll), 1);
    // The settings signal reports later changes, so the first list has to be built here, after the
    // bar and the scroll area that rebuild() uses exist.
    rebuild();
}

void OptionsPage::handleBack() {
    // The page that opened this one receives the difficulty through the future of its push, even
    // when nothing was changed. The check matters while the page fades out: it is off the stack by
    // then, and a second back press would otherwise pop the page below.
    if (isCurrent()) navigator()->pop(QVariant::fromValue(_difficulty));
}

// ---- TextFieldRow ------------------------------------------------------------------------------

TextFieldRow::TextFieldRow(const QString& label, const QString& description, const QString& value,
                           const QString& placeholder, std::function<void(const QString&)> onChanged,
                           QWidget* parent)
    : QWidget(parent), _label(label), _field(new QLineEdit(value)) {
    const morvane::GameSkin& skin = morvane::GameSkin::of(this);
    setObjectName(label);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 12, 16, 12);
    col->setSpacing(4);
    col->addWidget(makeLabel(label, skin.body(16), skin.textColor));
    if (!description.isEmpty()) col->addWidget(makeLabel(description, skin.body(13), skin.mutedText));
    _field->setPlaceholderText(placeholder);
    _field->setFont(skin.body(15));
    _field->setStyleSheet(QStringLiteral("QLineEdit{background:rgba(0,0,0,0.25);color:%1;border:1px solid %2;"
                                         "border-radius:10px;padding:7px 10px;}QLineEdit:focus{border-color:%3;}")
                              .arg(skin.accent.name(), skin.borderColor.name(), skin.accentDeep.name()));
    col->addWidget(_field);
    // The signal comes on Return or when the field loses focus, not on each key. Storing every
    // keystroke would rebuild the list and replace the field while the player is typing. The
    // callback is called without a check, so it must not be empty.
    connect(_field, &QLineEdit::editingFinished, this, [this, onChanged = std::move(onChanged)] {
        onChanged(_field->text());
    });
}

// ---- SliderRow ---------------------------------------------------------------------------------

SliderRow::SliderRow(const QString& label, int value, std::function<void(int)> onChanged, QWidget* parent)
    : QWidget(parent), _label(label), _slider(new QSlider(Qt::Horizontal)) {
    const morvane::GameSkin& skin = morvane::GameSkin::of(this);
    setObjectName(label);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 12, 16, 12);
    col->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->addWidget(makeLabel(label, skin.body(16, 500), skin.textColor), 1);
    // Starts empty because the text is read from the slider, which gets its range and value
    // further down.
    _value = makeLabel(QString(), skin.body(16, 600), skin.accent, Qt::AlignRight | Qt::AlignVCenter, false);
    top->addWidget(_value);
    col->addLayout(top);
    // The range has to be set before the value: a new slider ends at 99, so a stored 100 would be
    // cut.
    _slider->setRange(0, 100);
    _slider->setSingleStep(5);
    _slider->setPageStep(10);
    // Set before the signals are connected; otherwise building the row would itself report a
    // change, store it and ask for another rebuild.
    _slider->setValue(value);
    _slider->setAccessibleName(label);
    _slider->setFocusPolicy(Qt::StrongFocus);
    _slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal{height:6px;border-radius:3px;background:#121A16;border:1px solid %1;}"
        "QSlider::sub-page:horizontal{border-radius:3px;background:%2;}"
        "QSlider::handle:horizontal{width:18px;height:18px;margin:-7px 0;border-radius:9px;background:white;}"
        "QSlider::handle:horizontal:focus{border:2px solid %2;}")
                              .arg(skin.borderColor.name(), skin.accent.name()));
    col->addWidget(_slider);
    _value->setText(valueText());
    connect(_slider, &QSlider::valueChanged, this, [this, onChanged](int v) {
        _value->setText(valueText());
        // Arrow keys and clicks in the groove are applied here, as the handle is not held down.
        // During a drag only the label follows, since storing the value would rebuild the list and
        // take the slider away from under the mouse.
        if (!_slider->isSliderDown() && onChanged) onChanged(v); // a drag is applied once, at the end
    });
    // Ends a drag: moving from 30 to 70 updates the label along the way and reports 70 on release.
    connect(_slider, &QSlider::sliderReleased, this, [this, onChanged] {
        if (onChanged) onChanged(_slider->value());
    });
}

// Reads the slider itself, so the label cannot disagree with it. Only %1 is replaced; the last
// percent sign is plain text, joined by a space that does not break, so 40 gives "40 %".
QString SliderRow::valueText() const { return QStringLiteral("%1\u00A0%").arg(_slider->value()); }

// Finds choice and switch rows by their label and returns the first match, or null. Text and
// slider rows are plain widgets and are not found this way. A rebuild replaces the rows, so the
// pointer should not be kept across a settings change.
QAbstractButton* OptionsPage::row(const QString& label) const {
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        if (button->text() == label) return button;
    return nullptr;
}

template <typename E>
void OptionsPage::_showChoice(const QString& title, E current, const QList<morvane::AppChoiceOption>& choices,
                              std::function<void(E)> apply) {
    // The enum travels through the dialog as an int, for the current value as well as for the
    // options made in rebuild(), and is cast back on return. Both sides have to use the same form
    // for the current option to be recognised.
    QPointer<OptionsPage> self(this);
    morvane::showAppChoice(this, title, choices, QVariant::fromValue(static_cast<int>(current)))
        .then(this, [self, apply](const QVariant& chosen) {
            // An invalid answer has to be caught before the conversion, because toInt() would turn
            // it into 0 and that would be applied as a choice.
            if (!self || !chosen.isValid()) return; // closed without a choice: nothing changes
            apply(static_cast<E>(chosen.toInt()));
        });
}

void OptionsPage::rebuild() {
    GameSettings& settings = GameSettings::instance();
    const S s = S::current();
    const morvane::TableStrings& t = morvane::TableStrings::forLocale(S::defaultLocale());
    _bar->setTitle(s.settingsTitle());
    // Taken before the list is replaced, so that changing a setting far down the page does not
    // throw the player back to the top.
    const int scroll = _scroll->verticalScrollBar()->value();

    auto option = [](auto value, const QString& label, const QString& description = {}) {
        return morvane::AppChoiceOption{QVariant::fromValue(static_cast<int>(value)), label, description, {}};
    };
    const QList<morvane::AppChoiceOption> difficulties = {
        option(AiDifficulty::easy, s.difficultyEasy(), s.difficultyEasyDesc()),
        option(AiDifficulty::normal, s.difficultyNormal(), s.difficultyNormalDesc()),
        option(AiDifficulty::hard, s.difficultyHard(), s.difficultyHardDesc()),
        option(AiDifficulty::neural, s.difficultyNeural(), s.difficultyNeuralDesc()),
        option(AiDifficulty::classicDos, s.difficultyClassicDos(), s.difficultyClassicDosDesc())};
    const QList<morvane::AppChoiceOption> firstPlayers = {
        option(FirstDealer::random, s.firstPlayerRandom(), s.firstPlayerRandomDesc()),
        option(FirstDealer::rotate, s.firstPlayerRotate(), s.firstPlayerRotateDesc())};
    const QList<morvane::AppChoiceOption> orders = {option(HandOrder::ascending, s.orderAscending()),
                                                    option(HandOrder::descending, s.orderDescending())};
    // The felts show their colour, not only their name.
    auto felt = [&option](TableFelt value, const QString& label) {
        morvane::AppChoiceOption o = option(value, label);
        o.swatch = QColor::fromRgba(GameSettings::feltColorsOf(value).first);
        return o;
    };
    const QList<morvane::AppChoiceOption> felts = {
        felt(TableFelt::green, s.feltGreen()), felt(TableFelt::blue, s.feltBlue()),
        felt(TableFelt::crimson, s.feltCrimson()), felt(TableFelt::charcoal, s.feltCharcoal())};
    const QList<morvane::AppChoiceOption> speeds = {
        option(AnimationSpeed::slow, s.speedSlow()), option(AnimationSpeed::normal, s.speedNormal()),
        option(AnimationSpeed::fast, s.speedFast()),
        option(AnimationSpeed::instant, s.speedInstant(), s.speedInstantDesc())};
    const QList<morvane::AppChoiceOption> cardSizes = {
        option(CardSize::small, s.cardSizeSmall(), s.cardSizeSmallDesc()),
        option(CardSize::medium, s.cardSizeMedium(), s.cardSizeMediumDesc()),
        option(CardSize::large, s.cardSizeLarge(), s.cardSizeLargeDesc())};
    const QList<morvane::AppChoiceOption> languages = {
        option(AppLanguage::system, s.languageSystem()), option(AppLanguage::english, QStringLiteral("English")),
        option(AppLanguage::russian, QStringLiteral("Русский"))};
    // Gives the text a choice row shows for a stored value, by comparing the integers held in the
    // options. A value that is not among them gives an empty string.
    auto labelOf = [](const QList<morvane::AppChoiceOption>& choices, auto value) {
        for (const auto& c : choices)
            if (c.value.toInt() == static_cast<int>(value)) return c.label;
        return QString();
    };

    // The new list is built completely while the old one is still in place; the exchange happens
    // at the end, after the focus has been noted.
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 8, 0, 24);
    column->setSpacing(0);

    const QString difficultyLabel = s.settingDifficulty();
    // The closures below run long after this function has returned, so they hold copies of the
    // titles and option lists. The current setting is not copied but read again at the click.
    column->addWidget(new morvane::PanelSection(s.sectionGameplay(), QList<QWidget*>{
        new ChoiceRow(difficultyLabel, labelOf(difficulties, _difficulty), std::nullopt, [this, difficultyLabel, difficulties] {
            // Difficulty does not go straight to a setter as the other choices do:
            // _chooseDifficulty() may first have to ask about a game in progress.
            _showChoice<AiDifficulty>(difficultyLabel, _difficulty, difficulties, [this](AiDifficulty v) { _chooseDifficulty(v); });
        }),
        new ChoiceRow(s.settingFirstPlayer(), labelOf(firstPlayers, settings.firstDealer()), std::nullopt,
                      [this, title = s.settingFirstPlayer(), firstPlayers] {
            _showChoice<FirstDealer>(title, GameSettings::instance().firstDealer(), firstPlayers,
                                     [](FirstDealer v) { GameSettings::instance().setFirstDealer(v); });
        }),
        new ChoiceRow(s.settingCardOrder(), labelOf(orders, settings.handOrder()), std::nullopt,
                      [this, title = s.settingCardOrder(), orders] {
            _showChoice<HandOrder>(title, GameSettings::instance().handOrder(), orders,
                                   [](HandOrder v) { GameSettings::instance().setHandOrder(v); });
        }),
        new SwitchRow(s.settingAlternateSuits(), s.settingAlternateSuitsDesc(), settings.alternateSuitColours(),
                      [](bool v) { GameSettings::instance().setAlternateSuitColours(v); }),
        new SwitchRow(s.settingHighlight(), s.settingHighlightDesc(), settings.highlightPlayable(),
                      [](bool v) { GameSettings::instance().setHighlightPlayable(v); }),
        new SwitchRow(s.settingAutoPlay(), s.settingAutoPlayDesc(), settings.autoPlaySingleCard(),
                      [](bool v) { GameSettings::instance().setAutoPlaySingleCard(v); }),
        new SwitchRow(s.settingTutorial(), s.settingTutorialDesc(), settings.tutorialMode(),
                      [](bool v) { GameSettings::instance().setTutorialMode(v); }),
    }));
    column->addWidget(new morvane::PanelSection(s.sectionSoundOnly(), QList<QWidget*>{
        new SwitchRow(s.settingSound(), {}, settings.soundOn(), [](bool v) { GameSettings::instance().setSoundOn(v); }),
        new SliderRow(s.settingVolume(), settings.soundVolume(), [](int v) {
            // The level is stored before the sound is requested, so that the sound can use it.
            GameSettings::instance().setSoundVolume(v);
            GameAudio::instance().move(); // the new level, heard at once
        }),
    }));
    column->addWidget(new morvane::PanelSection(s.sectionAppearance(), QList<QWidget*>{
        new ChoiceRow(s.settingFelt(), labelOf(felts, settings.tableFelt()), QColor::fromRgba(settings.feltColors().first),
                      [this, title = s.settingFelt(), felts] {
            _showChoice<TableFelt>(title, GameSettings::instance().tableFelt(), felts,
                                   [](TableFelt v) { GameSettings::instance().setTableFelt(v); });
        }),
        new ChoiceRow(s.settingCardSize(), labelOf(cardSizes, settings.cardSize()), std::nullopt,
                      [this, title = s.settingCardSize(), cardSizes] {
            _showChoice<CardSize>(title, GameSettings::instance().cardSize(), cardSizes,
                                  [](CardSize v) { GameSettings::instance().setCardSize(v); });
        }),
        new ChoiceRow(s.settingAnimSpeed(), labelOf(speeds, settings.animationSpeed()), std::nullopt,
                      [this, title = s.settingAnimSpeed(), speeds] {
            _showChoice<AnimationSpeed>(title, GameSettings::instance().animationSpeed(), speeds,
                                        [](AnimationSpeed v) { GameSettings::instance().setAnimationSpeed(v); });
        }),
        new ChoiceRow(s.settingLanguage(), labelOf(languages, settings.language()), std::nullopt,
                      [this, title = s.settingLanguage(), languages] {
            _showChoice<AppLanguage>(title, GameSettings::instance().language(), languages,
                                     [](AppLanguage v) { GameSettings::instance().setLanguage(v); });
        }),
    }));
    auto* nameRow = new TextFieldRow(s.settingPlayerName(), s.settingPlayerNameDesc(), settings.playerName(),
                                     s.player1(), [](const QString& v) { GameSettings::instance().setPlayerName(v); });
    // The limit also shortens a longer stored name in the field. The setting keeps the old text
    // until an edit is finished.
    nameRow->field()->setMaxLength(GameSettings::kMaxPlayerName);
    column->addWidget(new morvane::PanelSection(s.sectionGeneral(), QList<QWidget*>{
        nameRow,
        new SwitchRow(s.settingConfirmQuit(), {}, settings.confirmQuit(),
                      [](bool v) { GameSettings::instance().setConfirmQuit(v); }),
        new TextFieldRow(s.settingGameServer(), s.settingGameServerDesc(), settings.serverUrl(),
                         GameSettings::defaultServerUrl(),
                         [](const QString& v) { GameSettings::instance().setServerUrl(v); }),
        new TextFieldRow(s.settingServerCa(), s.settingServerCaDesc(), settings.serverCaFile(), {},
                         [](const QString& v) { GameSettings::instance().setServerCaFile(v); }),
    }));
    // A build without a report address cannot send anything: the switch says so instead of
    // offering a choice that does nothing.
    const bool canReport = crashReportingAvailable();
    // Where reports cannot be sent, the switch is shown off even if the stored setting is on. The
    // stored value itself is left alone.
    auto* crashRow = new SwitchRow(s.settingCrashReports(),
                                   canReport ? s.settingCrashReportsDesc() : s.settingCrashReportsUnavailable(),
                                   canReport && settings.crashReportsOn(),
                                   [](bool v) { GameSettings::instance().setCrashReportsOn(v); });
    crashRow->setObjectName(QStringLiteral("crashReports"));
    if (!canReport) {
        crashRow->setEnabled(false);
        // SwitchRow gives itself a pointing hand, which would suggest that the disabled row can be
        // clicked.
        crashRow->setCursor(Qt::ArrowCursor);
    }
    column->addWidget(new morvane::PanelSection(t.data, QList<QWidget*>{
        crashRow,
        new morvane::RestoreDefaultsRow([this] { _reset(); }),
    }));
    column->addWidget(new morvane::ApplicationPanel([this] { showAbout(this); }));
    // Takes up the height left over in a tall window, so the sections keep their own height and
    // stay at the top.
    column->addStretch(1);

    QWidget* centred = centredColumn(list, kOptionsColumnWidth);

    // The keyboard stays where it was: a setting changed with the keyboard (a volume step, a
    // switch) rebuilds the list under it.
    QString focusedName;
    // The focused widget is about to be replaced, so its accessible name is remembered instead of
    // a pointer. This has to happen before the old list is taken out and hidden, which moves the
    // focus. The volume slider, for example, carries its label as its name, and the new slider
    // carries the same one.
    if (QWidget* old = _scroll->widget(); old && QApplication::focusWidget() && old->isAncestorOf(QApplication::focusWidget()))
        focusedName = QApplication::focusWidget()->accessibleName();

    // The old list goes after the current event (this may run inside one of its rows).
    if (QWidget* old = _scroll->takeWidget()) {
        // takeWidget() hands ownership to this function. Leaving the exchange to setWidget() would
        // delete the old list at once, including a row whose click handler may still be running.
        old->hide();
        old->deleteLater();
    }
    _scroll->setWidget(centred);
    // Must follow setWidget(), which turns background filling on; left on, it would cover the felt
    // behind the list.
    centred->setAutoFillBackground(false);
    // The scroll bar has its range from the new list by now, so the old position can be restored;
    // a position past the end is limited to the end.
    _scroll->verticalScrollBar()->setValue(scroll);
    // The first widget with the remembered name that accepts focus gets it; the policy check
    // passes over widgets of the same name that cannot take focus.
    if (!focusedName.isEmpty())
        for (QWidget* w : centred->findChildren<QWidget*>())
            if (w->accessibleName() == focusedName && w->focusPolicy() != Qt::NoFocus) {
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
}

// The value is assigned before the rebuild because the difficulty row is made from _difficulty.
// The rebuild is called directly, since this value is kept by the page and not read from
// GameSettings.
void OptionsPage::_setDifficulty(AiDifficulty value) {
    _difficulty = value;
    Storage::saveDifficulty(value);
    rebuild();
}

// The save is cleared even if the page has left the navigator meanwhile; only the move to the menu
// needs a mounted page. That move removes this page too, so its pusher receives an invalid value
// and not the difficulty.
void OptionsPage::_endGameAndLeave() {
    Storage::clearGameState();
    if (!isMounted()) return;
    _hasSave = false;
    navigator()->pushAndRemove(routes::menu, {}, Navigator::Remove::clear);
}

void OptionsPage::_chooseDifficulty(AiDifficulty value) {
    // Picking the difficulty already in use must not raise a question about ending the game.
    if (value == _difficulty) return;
    QPointer<OptionsPage> self(this);
    morvane::confirmGameplayChange(this, _hasSave, runningGame())
        .then(this, [self, value](morvane::GameplayChange answer) {
            if (!self) return;
            switch (answer) {
            case morvane::GameplayChange::proceed:
                self->_setDifficulty(value);
                break;
            case morvane::GameplayChange::proceedAndEndGame:
                // The difficulty is saved first, while the page is still on the navigator; leaving
                // then clears the saved game and the whole stack. On a cancelled or blocked answer
                // _difficulty is untouched, so the row still shows the right value.
                self->_setDifficulty(value);
                self->_endGameAndLeave();
                break;
            case morvane::GameplayChange::cancelled:
            case morvane::GameplayChange::blocked:
                break;
            }
        });
}

// Asks up to two questions in a row: whether to reset at all, then what should happen to a game in
// progress. Nothing is written until both are answered, so backing out of either one leaves the
// settings as they were.
void OptionsPage::_reset() {
    const morvane::TableStrings& t = morvane::TableStrings::forLocale(S::defaultLocale());
    QPointer<OptionsPage> self(this);
    morvane::showAppConfirm(this, t.resetSettingsTitle, t.resetSettingsMessage, t.reset)
        .then(this, [self](bool confirmed) {
            if (!confirmed || !self) return;
            morvane::confirmGameplayChange(self, self->_hasSave, self->runningGame())
                .then(self, [self](morvane::GameplayChange answer) {
                    // Both dialogs take time, so the page may have been deleted or removed from
                    // the navigator before this answer arrives; in either case nothing is reset.
                    if (!self || !self->isMounted()) return;
                    if (answer != morvane::GameplayChange::proceed &&
                        answer != morvane::GameplayChange::proceedAndEndGame)
                        return;
                    GameSettings::instance().resetToDefaults();
                    // Set separately because the page keeps its own difficulty, which the reset of
                    // GameSettings does not assign. Leaving comes last, since it unmounts the
                    // page.
                    self->_setDifficulty(AiDifficulty::normal);
                    if (answer == morvane::GameplayChange::proceedAndEndGame) self->_endGameAndLeave();
                });
        });
}

} // namespace dravel
