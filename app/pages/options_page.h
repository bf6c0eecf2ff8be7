#pragma once
// The options page ("/options"): every preference, the computer players' difficulty, reset and
// the about panel. Every change applies and is stored at once; the difficulty and the reset are
// guarded by confirmGameplayChange (refused online, and ending a saved game only after the user
// agrees). The back arrow returns the page's difficulty.

#include "morvane/dialogs.h"
#include "pages/navigator.h"
#include "pages/routes.h"

#include <QtWidgets/QAbstractButton>

#include <functional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QSlider;

namespace morvane {
class LabelAndValueLayout;
}

namespace dravel {

class TopBar;

// A row with a label on the left and the current value in gold on the right (after an optional
// colour dot, before a chevron); a tap anywhere runs the action.
class ChoiceRow : public QAbstractButton {
    Q_OBJECT
public:
    ChoiceRow(const QString& label, const QString& value, std::optional<QColor> dot,
              std::function<void()> action, QWidget* parent = nullptr);
    QString label() const { return text(); }
    QString value() const { return _value; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override { _hover = true; update(); }
    void leaveEvent(QEvent*) override { _hover = false; update(); }
    void keyPressEvent(QKeyEvent*) override;

private:
    QString _value;
    morvane::LabelAndValueLayout* _layout;
    bool _hover = false;
};

// A row with a label (and a description under it) and a switch at the end; a tap on the switch
// or anywhere on the row calls the change action with the negated value.
class SwitchRow : public QAbstractButton {
    Q_OBJECT
public:
    SwitchRow(const QString& label, const QString& description, bool value,
              std::function<void(bool)> onChanged, QWidget* parent = nullptr);
    bool value() const { return _value; }
    QWidget* switchWidget() const { return _switch; }
    QLabel* labelWidget() const { return _label; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override { _hover = true; update(); }
    void leaveEvent(QEvent*) override { _hover = false; update(); }
    void keyPressEvent(QKeyEvent*) override;

private:
    bool _value;
    QLabel* _label;
    QWidget* _switch;
    bool _hover = false;
};

// A row with a label (and a description under it) above a text field; the typed value is applied
// when editing ends (Enter or leaving the field).
class TextFieldRow : public QWidget {
    Q_OBJECT
public:
    TextFieldRow(const QString& label, const QString& description, const QString& value,
                 const QString& placeholder, std::function<void(const QString&)> onChanged,
                 QWidget* parent = nullptr);
    QLineEdit* field() const { return _field; }
    QString label() const { return _label; }

private:
    QString _label;
    QLineEdit* _field;
};

// A row with a label and the value in percent above a slider; the value is applied when the
// slider is let go, or at once for a step made with the keyboard or the wheel.
class SliderRow : public QWidget {
    Q_OBJECT
public:
    SliderRow(const QString& label, int value, std::function<void(int)> onChanged, QWidget* parent = nullptr);
    QSlider* slider() const { return _slider; }
    QString label() const { return _label; }
    QString valueText() const;

private:
    QString _label;
    QSlider* _slider;
    QLabel* _value;
};

class OptionsPage : public Page {
    Q_OBJECT
public:
    // `argument`: the difficulty to show and return (an AiDifficulty; anything else is normal).
    explicit OptionsPage(const QVariant& argument, QWidget* parent = nullptr);

    AiDifficulty difficultyValue() const { return _difficulty; }
    bool hasSave() const { return _hasSave; }
    RunningGame runningGame() const { return MultiplayerSession::runningGame(); }
    QScrollArea* scrollArea() const { return _scroll; }
    // The row with this label, or nullptr.
    QAbstractButton* row(const QString& label) const;

    void handleBack() override;
    void rebuild() override;

    // The difficulty dialog returned `value`.
    void _chooseDifficulty(AiDifficulty value);
    void _reset();

private:
    void _setDifficulty(AiDifficulty value);
    void _endGameAndLeave();
    template <typename E>
    void _showChoice(const QString& title, E current, const QList<morvane::AppChoiceOption>& choices,
                     std::function<void(E)> apply);

    AiDifficulty _difficulty = AiDifficulty::normal;
    bool _hasSave = false;
    bool _initialised = false;
    TopBar* _bar = nullptr;
    QScrollArea* _scroll = nullptr;
};

} // namespace dravel
