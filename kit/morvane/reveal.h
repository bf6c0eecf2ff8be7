#pragma once
// Shows its child moved down by (1 − progress) × 16 and faded to `progress`: one stage of a
// staged entrance, driven by whoever owns the clock.

#include <QtWidgets/QWidget>

namespace morvane {

class Reveal : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRise = 16;
    explicit Reveal(QWidget* child, QWidget* parent = nullptr);
    void setProgress(double progress);
    double progress() const { return _progress; }
    QSize sizeHint() const override { return _child->sizeHint(); }
    QSize minimumSizeHint() const override { return _child->minimumSizeHint(); }
    bool hasHeightForWidth() const override { return _child->hasHeightForWidth(); }
    int heightForWidth(int w) const override { return _child->heightForWidth(w); }

protected:
    void resizeEvent(QResizeEvent*) override { _place(); }

private:
    void _place();
    QWidget* _child;
    double _progress = 0;
};

} // namespace morvane
