#pragma once
// Dialogs: one frame (`DialogPanel`) shown over a blurred, desaturated, darkened copy of the
// window (`DialogScrim`), and the ready-made dialogs built on it.
//
// A dialog is an overlay inside the host's window. It is modal: the window underneath gets no
// pointer or keyboard input, Tab cycles through the dialog's own controls, Escape dismisses it
// (like a tap outside the panel), and Enter activates the dialog's default button. Each show*
// function returns a future that is finished, on the interface thread, when the dialog closes.

#include "morvane/buttons.h"
#include "morvane/paint.h"

#include <QtCore/QFuture>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <QtCore/QVariant>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

namespace morvane {

class RaisedButton;

// DialogMessage: centred `mutedText`, body font 15, line height 1.35.
class DialogMessage : public QLabel {
    Q_OBJECT
public:
    explicit DialogMessage(const QString& text, QWidget* parent = nullptr);
    QString message() const { return _message; }

private:
    QString _message;
};

// The dialog box: optional title, content in a vertical scroll view, actions stretched to the
// full width, and an optional close cross over the top right corner.
class DialogPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 420;
    static constexpr int kSideInset = 28;   // from the screen's sides
    static constexpr int kEndInset = 40;    // from its top and bottom
    static constexpr int kOverhang = 8;     // the close cross sits this far outside the box

    DialogPanel(const QString& title, QWidget* content, const QList<QWidget*>& actions,
                std::function<void()> onClose = {}, QWidget* parent = nullptr);

    QString title() const { return _title; }
    QWidget* content() const { return _content; }
    QAbstractButton* closeButton() const { return _closeButton; }
    QWidget* box() const { return _box; }
    // The panel's size to fit a screen area (overhang included).
    QSize sizeFor(const QSize& screen) const;

protected:
    void mousePressEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QString _title;
    QWidget* _box;
    QWidget* _content;
    QAbstractButton* _closeButton = nullptr;
};

// The modal page of a dialog: the processed backdrop with the panel centred on it.
class DialogScrim : public QWidget {
    Q_OBJECT
public:
    // Backdrop filter: Gaussian blur sigma, saturation matrix, then black at this opacity.
    static constexpr double kBlurSigma = 7;
    static constexpr double kDarken = 0.42;

    explicit DialogScrim(QWidget* window);
    ~DialogScrim() override;

    // Places the panel (owned from now on) and takes the keyboard focus.
    void setPanel(DialogPanel* panel);
    DialogPanel* panel() const { return _panel; }
    // The button Enter activates (through its tap guard).
    void setDefaultButton(QAbstractButton* button) { _default = button; }
    QAbstractButton* defaultButton() const { return _default; }
    // Whether a tap outside the panel and Escape close the dialog (with no value).
    void setDismissible(bool dismissible) { _dismissible = dismissible; }

    // Closes with a value (an invalid QVariant is "none"). Later calls are ignored.
    void close(const QVariant& value);
    // Closes with none: the back key or a tap outside.
    void dismiss();
    bool isClosed() const { return _closed; }
    QFuture<QVariant> result() const { return _future; }
    const QImage& backdrop() const { return _backdrop; }

    // The topmost open dialog of a window, or nullptr.
    static DialogScrim* top(QWidget* window);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool event(QEvent*) override;
    bool eventFilter(QObject*, QEvent*) override;
    bool focusNextPrevChild(bool next) override;

private:
    void captureBackdrop();
    void layoutPanel();

    QPointer<QWidget> _window;
    QPointer<QWidget> _previousFocus;
    DialogPanel* _panel = nullptr;
    QPointer<QAbstractButton> _default;
    QImage _backdrop;
    std::shared_ptr<QPromise<QVariant>> _promise;
    QFuture<QVariant> _future;
    bool _dismissible = true;
    bool _closed = false;
    bool _pressOutside = false;
};

// Opens a dialog whose panel the builder makes; the builder gets the scrim to close it with a
// value. The future finishes with that value (invalid when dismissed).
using DialogBuilder = std::function<DialogPanel*(DialogScrim& route)>;
QFuture<QVariant> showSkinnedDialog(QWidget* host, const DialogBuilder& builder);

// Title, message and one "OK" pill that closes it.
QFuture<void> showAppInfo(QWidget* host, const QString& title, const QString& message);
// Title, message, a destructive pill with the confirm label (true) over a "Cancel" text button
// (false). Any other way of closing answers false.
QFuture<bool> showAppConfirm(QWidget* host, const QString& title, const QString& message,
                             const QString& confirmLabel);

struct AppChoiceOption {
    QVariant value;
    QString label;
    QString description;   // optional
    std::optional<QColor> swatch; // optional: a colour disc before the label (a felt, a theme)
};
// One tile per option, a close cross and no actions. A tile closes with its value; the cross, a
// tap outside or Escape close with none (invalid QVariant).
QFuture<QVariant> showAppChoice(QWidget* host, const QString& title,
                                const QList<AppChoiceOption>& options, const QVariant& selected);

// The about panel: icon in a green circle, name, credits, version line, website link, "Got it".
QFuture<void> showAboutGame(QWidget* host, const QImage& icon, const QString& name,
                            std::function<void()> linkAction, const QString& versionLine,
                            const QString& linkText);
// The credits line of the about panel.
inline constexpr char kAboutCredits[] = "© Morvane";

// One option tile of showAppChoice.
class ChoiceTile : public InkButton {
    Q_OBJECT
public:
    ChoiceTile(const AppChoiceOption& option, bool selected, QWidget* parent = nullptr);
    bool selected() const { return _selected; }
    const AppChoiceOption& option() const { return _option; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    AppChoiceOption _option;
    bool _selected;
};

// Whether a change of the rules or the opponents may go ahead.
enum class RunningGame { none, singlePlayer, online };
enum class GameplayChange { proceed, proceedAndEndGame, cancelled, blocked };
// Online: an information dialog, then blocked. No game and no save: proceed at once. Otherwise
// the "End the game in progress?" confirmation: proceedAndEndGame or cancelled.
QFuture<GameplayChange> confirmGameplayChange(QWidget* host, bool hasSave,
                                              RunningGame runningGame);

} // namespace morvane
