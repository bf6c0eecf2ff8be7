#pragma once
// Panels: rounded gradient boxes grouped into titled sections, and the settings rows that live in
// them.
//
//   PanelSection("Gameplay", {row, row, row})   header + AppPanel with dividers between rows
//   ApplicationPanel(onAbout)                     the "Application" section with its "About" row

#include "morvane/buttons.h"
#include "morvane/paint.h"

#include <QtCore/QList>
#include <QtCore/QMargins>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <functional>

namespace morvane {

class LabelAndValueLayout;

// A rounded box (radius 18) with a vertical `panelGradient`, a 1.5 `borderColor` border and a
// soft drop shadow; `innerPadding` pads the child inside the box, `outerMargin` surrounds the box.
class AppPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 18;
    AppPanel(QWidget* child, QMargins innerPadding = {}, QMargins outerMargin = {},
             QWidget* parent = nullptr);
    QWidget* child() const { return _child; }
    QRectF boxRect() const;

private:
    QWidget* _frame;   // the box: painted shape, shadow, clip of the child
    QWidget* _child;
    QMargins _outer;
};

// A section title: upper case, accent colour, display font 13 / 900 / spacing 1.4.
class PanelSectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit PanelSectionHeader(const QString& title, QWidget* parent = nullptr);
    QString title() const { return _title; }
    QLabel* label() const { return _label; }
    LabelAndValueLayout* labelAndValueLayout() const { return _layout; }

private:
    QString _title;
    QLabel* _label;
    LabelAndValueLayout* _layout;
};

// A 1-thick line in `borderColor`, indented 18 on both sides.
class PanelDivider : public QWidget {
    Q_OBJECT
public:
    explicit PanelDivider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {36, 1}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

// A header over an AppPanel; either rows separated by dividers or one child.
class PanelSection : public QWidget {
    Q_OBJECT
public:
    PanelSection(const QString& title, const QList<QWidget*>& rows, QWidget* parent = nullptr);
    PanelSection(const QString& title, QWidget* child, QWidget* parent = nullptr);
    PanelSectionHeader* header() const { return _header; }
    AppPanel* panel() const { return _panel; }
    int dividerCount() const;

private:
    void build(const QString& title, QWidget* content);
    PanelSectionHeader* _header = nullptr;
    AppPanel* _panel = nullptr;
};

// A row with a title and a trailing icon that runs an action when tapped; a destructive row is
// drawn in the warning colour.
class SettingsLinkRow : public InkButton {
    Q_OBJECT
public:
    SettingsLinkRow(const QString& title, Glyph trailingIcon, std::function<void()> onTap,
                    bool destructive = false, QWidget* parent = nullptr);
    bool destructive() const { return _destructive; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color() const;
    Glyph _icon;
    bool _destructive;
};

// "Reset settings" with a restore icon, destructive.
class RestoreDefaultsRow : public SettingsLinkRow {
    Q_OBJECT
public:
    explicit RestoreDefaultsRow(std::function<void()> onTap, QWidget* parent = nullptr);
};

// The "Application" section with one "About" row (information icon).
class ApplicationPanel : public PanelSection {
    Q_OBJECT
public:
    explicit ApplicationPanel(std::function<void()> onAbout, QWidget* parent = nullptr);
};

} // namespace morvane
